// Where a chip family keeps its interrupt vectors at the bottom of program
// memory: the reset vector at 0, the vector table from 4, two reserved words,
// the alternative table, then user code.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tolvex {

// The layouts the chip file's VECTORS key names; a chip without the key has
// the dsPIC30F one.
enum class VectorFamily { Dspic30F, Dspic33F };

struct VectorLayout {
  std::string_view name;  // the VECTORS value: "30F", "33F"
  std::uint32_t first;    // the first vector of the table
  std::uint32_t last;     // its last vector
  std::uint32_t alt_first;
  std::uint32_t alt_last;
  // Where -pconst puts the constants: without the alternative table, and
  // once it is written.
  std::uint32_t const_base;
  std::uint32_t const_base_altvectors;

  // Class VECTORS: the reset vector and the table.
  std::uint32_t vectors_top() const { return last + 1; }
  // Class ALTVECTOR, and where psect altvectors is placed: the two reserved
  // words right after the table, then the alternative table.
  std::uint32_t altvectors_base() const { return last + 2; }
  std::uint32_t altvectors_top() const { return alt_last + 1; }
};

const VectorLayout& vector_layout(VectorFamily family);
// The family a VECTORS value names (without regard to case), or none.
std::optional<VectorFamily> vector_family_named(std::string_view name);

}  // namespace tolvex
