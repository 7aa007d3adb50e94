#include "common/temp_registry.h"

#include <cstdio>
#include <cstdlib>
#include <unordered_set>
#include <vector>

#include "common/osdep.h"

namespace tolvex {
namespace {

// Names made by make_temp_name, oldest first. Process-wide by nature: the
// files must go at process end however the run ended.
std::vector<std::string>& temp_registry() {
  static std::vector<std::string> names;
  return names;
}

}  // namespace

void register_temp_name(const std::string& name) {
  // The registry is built before the exit handler is installed, so it is
  // still alive when the handler runs at process end.
  auto& registry = temp_registry();
  static const bool removal_installed = std::atexit(remove_temp_names) == 0;
  (void)removal_installed;
  registry.push_back(name);
}

void forget_temp_names(const std::vector<std::string>& names) {
  if (names.empty()) return;
  const std::unordered_set<std::string> gone(names.begin(), names.end());
  auto& registry = temp_registry();
  std::erase_if(registry, [&gone](const std::string& name) { return gone.count(name) != 0; });
}

void remove_temp_names() {
  auto& registry = temp_registry();
  for (auto it = registry.rbegin(); it != registry.rend(); ++it) std::remove(it->c_str());
  registry.clear();
}

}  // namespace tolvex
