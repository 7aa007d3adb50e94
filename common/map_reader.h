// The linker map reader and the usage reports printed from it.
#pragma once

#include <cstdio>
#include <string>

#include "common/target_memory.h"
#include "common/message_sink.h"

namespace tolvex {

struct Unit {
  const char* name;
  unsigned size;  // in address units
};
extern const Unit unit_table[4];  // unit, bit, byte, word
// The row's name, plural unless count is 1. An index outside the table
// counts as row 0 ("unit").
std::string unit_name(int index, unsigned long count);
// Size of a unit in address units; 1 for an index outside the table.
unsigned unit_size(int index);

// Reads the psect section of an open linker map and records every
// well-formed psect line in the classes of `spaces` (unknown classes go to
// the "OTHER" space). Malformed lines are reported as message 162 followed
// by a level-0 warning; reading never stops the run.
void read_map_file(std::FILE* map, SpaceChain& spaces, MessageSink& messages);
void print_psect_map(std::FILE* out, SpaceChain& spaces);
void print_memory_map(std::FILE* out, SpaceChain& spaces);
// Copies the hex merger's log from its first " Legend:" line on.
void print_hex_map(std::FILE* out, std::FILE* log);

}  // namespace tolvex
