// The usage reports printed from the memory spaces: psect, memory and
// hex-file maps.
#pragma once

#include <cstdio>

#include "common/target_memory.h"

namespace tolvex {

void print_psect_map(std::FILE* out, SpaceChain& spaces);
void print_memory_map(std::FILE* out, SpaceChain& spaces);
// Copies the hex merger's log from its first " Legend:" line on.
void print_hex_map(std::FILE* out, std::FILE* log);

}  // namespace tolvex
