#include "driver/util.h"

#include <cstdio>

#include "driver/run.h"

namespace tolvex {

void remove_file(const Run& run, const std::optional<std::string>& path) {
  if (run.settings.nodel || !path || path->empty()) return;
  std::remove(path->c_str());
}

}  // namespace tolvex
