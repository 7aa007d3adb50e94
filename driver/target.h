// The dsPIC memory layout: spaces and classes of the target, the fixed
// regions, the debugger's reservations and the linker's class and psect
// options.
#pragma once

#include <cstdint>

#include "common/lists.h"
#include "driver/chipinfo.h"

namespace tolvex {

struct Run;
class ArgList;

struct TargetState {
  MemorySpace* config_space = nullptr;
  MemorySpace* eeprom_space = nullptr;
  MemorySpace* mapped_space = nullptr;
  MemorySpace* vectors_space = nullptr;
  MemorySpace* altvectors_space = nullptr;
  RangeList icd2_ram;
  RangeList icd2_rom;
  bool altvectors_used = false;  // set when a vector table is written
};

void config_space_init(Run& run);
void chip_range_to_layout(Run& run, ChipRecord& chip, MemoryKey key, std::uint32_t lo, std::uint32_t hi);
void target_layout(Run& run);
void reserve_altvectors(Run& run);
void layout_linker_options(Run& run, ArgList& args);
void describe_psects(Run& run);

}  // namespace tolvex
