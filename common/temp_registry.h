// The registry of temporary names, shared by the platform files: every name
// make_temp_name hands out is removed at process end, --nodel or not.
#pragma once

#include <string>
#include <vector>

namespace tolvex {

void register_temp_name(const std::string& name);
// Names another owner has removed already, which process end need not try
// again.
void forget_temp_names(const std::vector<std::string>& names);

}  // namespace tolvex
