// The linker's class words (-ACLASS=LOW-HIGH,...) of the target memory.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/target_memory.h"

namespace tolvex {

// The -A option of a class, naming each usable address once; none without
// usable ranges.
std::optional<std::string> class_linker_option(const MemoryClass& cls);
// One -A option per class of the space, in order.
std::vector<std::string> space_linker_options(const MemorySpace& space);

}  // namespace tolvex
