// The linker map reader and the usage reports printed from it.
#pragma once

#include <cstdio>
#include <string>

#include "common/lists.h"
#include "common/message.h"

namespace tolvex {

struct Unit {
  const char* name;
  unsigned size;  // in address units
};
extern const Unit unit_table[4];  // unit, bit, byte, word
std::string unit_name(int index, unsigned long count);

void read_map_file(std::FILE* map, SpaceChain& spaces, MessageSink& messages);
void print_psect_map(std::FILE* out, SpaceChain& spaces);
void print_memory_map(std::FILE* out, SpaceChain& spaces);
void print_hex_map(std::FILE* out, std::FILE* log);

}  // namespace tolvex
