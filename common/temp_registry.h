// The registry of temporary names, shared by the platform files: every name
// make_temp_name hands out is removed at process end, --nodel or not.
#pragma once

#include <string>

namespace tolvex {

void register_temp_name(const std::string& name);

}  // namespace tolvex
