// The dsPIC memory layout: spaces and classes of the target, the fixed
// regions, the debugger's reservations and the linker's class and psect
// options.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/target_memory.h"
#include "driver/chip/chip_file.h"

namespace tolvex {

struct Run;
class Command;

struct TargetState {
  MemorySpace* config_space = nullptr;
  MemorySpace* eeprom_space = nullptr;
  MemorySpace* mapped_space = nullptr;
  MemorySpace* vectors_space = nullptr;
  MemorySpace* altvectors_space = nullptr;
  // The chip file's ranges as they are read, each with the list it goes
  // to, until place_chip_ranges puts them in: one range_add each would scan
  // lists as long as the section's ranges.
  struct ReadRange {
    RangeList* list;
    AddressRange range;
    std::uint32_t piece;  // FLASH: cut into pieces of this size
  };
  std::vector<ReadRange> chip_ranges;
  // The include lists of the classes that FLASH, XDATA, YDATA and EEPROM
  // ranges go to, by MemoryKey, once their first range has found them.
  std::array<RangeList*, MemoryKeyCount> chip_class_lists{};
  RangeList icd2_ram;
  RangeList icd2_rom;
  // The chip's configuration words (CONFIG); none: the fixed range.
  RangeList config;
  bool altvectors_used = false;  // set when a vector table is written
  // The ranges of --rom and --ram in command-line order, until
  // target_layout puts them into their classes.
  struct OptionRange {
    MemoryClass* cls;
    bool exclude;  // into the class's exclude list, else its include list
    AddressRange range;
  };
  std::vector<OptionRange> option_ranges;
};

// The selected chip's family: its vector layout and page registers; a
// dsPIC30F's without a chip.
const ChipFamily& selected_family(const Run& run);
inline const VectorLayout& selected_vector_layout(const Run& run) { return selected_family(run).vectors; }

void config_space_init(Run& run);
// Takes one range of the chip file; its class is made at once, the range
// goes into it with place_chip_ranges.
void chip_range_to_layout(Run& run, ChipRecord& chip, MemoryKey key, std::uint32_t lo, std::uint32_t hi);
// Puts the chip file's ranges read so far into their lists, leaving exactly
// the nodes that one class_add_range (range_add for the debugger's lists)
// per range, in the order read, would leave. target_layout does it first.
void place_chip_ranges(Run& run);
// Puts the --rom and --ram ranges into their classes, then adds the fixed
// regions and the debugger's reservations.
void target_layout(Run& run);
void reserve_altvectors(Run& run);
// The linker's class and psect words of the fixed regions and the layout.
void layout_linker_options(const Run& run, Command& args);
void describe_psects(Run& run);
// The class a --rom or --ram range changes: CODE or XDATA.
enum class RangeTarget { Rom, Ram };

// --rom / --ram: a "<+|->lo-hi<,...>" text whose ranges are added to or
// taken out of CODE or XDATA; a text that does not parse is message 923.
void memory_range_option(Run& run, RangeTarget target, const std::string& text);
// One range of --rom (CODE) or --ram (XDATA): added to the class's include
// list, or to its exclude list, when target_layout runs; any other target
// changes nothing. The class is made now if it does not exist.
void option_range_add(Run& run, RangeTarget target, std::uint32_t lo, std::uint32_t hi);
void option_range_remove(Run& run, RangeTarget target, std::uint32_t lo, std::uint32_t hi);

}  // namespace tolvex
