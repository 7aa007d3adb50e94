// Where a chip keeps its interrupt vectors at the bottom of program memory:
// the reset vector at 0, the vector table from 4, then, on some families,
// reserved words and an alternative table, then user code. The chip file
// gives it (VECTORS, ALTVECTORS, RESERVED, TRAPS, CODESTART); every vector
// is one slot of two addresses.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "common/address_ranges.h"

namespace tolvex {

// Where the alternative vector table lies: at addresses of its own, in
// program memory wherever the linker places it, or nowhere.
enum class AltTable { Fixed, Linker, None };

struct VectorLayout {
  // The vector table, from its first slot to the end of its last (4-7F).
  AddressRange table{0x4, 0x7F};
  AltTable alt = AltTable::Fixed;
  // A fixed alternative table, as `table` (84-FF).
  AddressRange alt_table{0x84, 0xFF};
  // Words that hold no vector: between the tables, or slots of a table that
  // no interrupt uses. Each range is whole slots.
  RangeList reserved = RangeList(1, AddressRange{0x80, 0x83});
  // The slots of the processor's traps, at the start of the table; the
  // start-up module marks them.
  std::optional<AddressRange> traps;
  // The first address of user code: past the tables at fixed addresses.
  std::uint32_t code_start = 0x100;

  bool operator==(const VectorLayout&) const = default;

  unsigned slots() const { return (table.hi - table.lo + 1) / 2; }
  // The last slot of the table.
  std::uint32_t last_vector() const { return table.hi - 1; }
  // The last address of the tables at fixed addresses.
  std::uint32_t fixed_end() const { return alt == AltTable::Fixed ? alt_table.hi : table.hi; }
  // Class ALTVECTOR, and where psect altvectors is placed: the reserved
  // words right before a fixed alternative table, then the table.
  std::uint32_t altvectors_base() const;
  // The last address that names an interrupt function (vector_<a>): the
  // end of the fixed tables, the reserved words between them included.
  std::uint32_t last_named() const { return fixed_end() - 1; }
  bool reserved_at(std::uint32_t address) const;
  bool trap_at(std::uint32_t address) const;
  // The even addresses an interrupt function may take, as ranges from
  // first to last slot: the tables at fixed addresses less the reserved
  // words.
  std::vector<AddressRange> vector_ranges() const;
  // Where -pconst puts the constants: 8 past the start of user code, or 100
  // past it once a fixed alternative table has been reserved.
  std::uint32_t const_base(bool altvectors_reserved) const;
};

// The layouts the VECTORS key names besides a range: "30F" (also a chip
// without the key) and "33F", matched without regard to case.
std::optional<VectorLayout> named_vector_layout(std::string_view name);
const VectorLayout& dspic30f_vectors();

}  // namespace tolvex
