// Small helpers shared by the driver's modules.
#pragma once

#include <optional>
#include <string>

namespace tolvex {

struct Run;

// Deletes a file the driver named itself, unless --nodel is in force or no
// name is given. Failures are not reported.
void remove_file(const Run& run, const std::optional<std::string>& path);

// The message formats the passes use: kept in the run and put into the
// environment (KVC_ERR_FORMAT, KVC_WARN_FORMAT, KVC_MSG_FORMAT) so that every
// pass started later inherits them.
void export_pass_formats(Run& run, const std::string& error, const std::string& warning,
                         const std::string& advisory);
// export_pass_formats with the korvide IDE's formats (no column).
void export_korvide_formats(Run& run);

}  // namespace tolvex
