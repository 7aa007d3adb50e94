// Small helpers shared by the driver's modules.
#pragma once

#include <optional>
#include <string>

namespace tolvex {

struct Run;

// Deletes a file the driver named itself, unless --nodel is in force or no
// name is given. Failures are not reported.
void remove_file(const Run& run, const std::optional<std::string>& path);

}  // namespace tolvex
