// The message formats the passes use: kept in the run and put into the
// environment (KVC_ERR_FORMAT, KVC_WARN_FORMAT, KVC_MSG_FORMAT), so that
// every pass started later inherits them.
#pragma once

#include <string>

namespace tolvex {

struct Run;

void export_pass_formats(Run& run, const std::string& error, const std::string& warning,
                         const std::string& advisory);
// export_pass_formats with the korvide IDE's formats of the link passes
// (no column).
void export_korvide_formats(Run& run);
// export_pass_formats with gcc's layout: "FILE:LINE:COLUMN: error: TEXT [N]"
// (warning:, note:), leaving out the positions a message lacks.
void export_gcc_formats(Run& run);

}  // namespace tolvex
