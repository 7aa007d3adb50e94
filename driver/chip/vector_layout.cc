// The interrupt vector layouts and what follows from them. The two named
// layouts are those of the data sheets: dsPIC30F: table 4-7F, reserved words
// 80-83, alternative table 84-FF, user code from 100; dsPIC33F (also PIC24H
// and the older PIC24FJ): table 4-FF, reserved words 100-103, alternative
// table 104-1FF, user code from 200.
#include "driver/chip/vector_layout.h"

#include <algorithm>

#include "common/text.h"

namespace tolvex {

namespace {

VectorLayout fixed_tables(AddressRange table, AddressRange reserved, AddressRange alt, std::uint32_t code_start) {
  VectorLayout layout;
  layout.table = table;
  layout.alt = AltTable::Fixed;
  layout.alt_table = alt;
  layout.reserved = {reserved};
  layout.code_start = code_start;
  return layout;
}

struct NamedLayout {
  std::string_view name;
  VectorLayout layout;
};

const NamedLayout named_layouts[] = {
    {"30F", fixed_tables({0x4, 0x7F}, {0x80, 0x83}, {0x84, 0xFF}, 0x100)},
    {"33F", fixed_tables({0x4, 0xFF}, {0x100, 0x103}, {0x104, 0x1FF}, 0x200)},
};

}  // namespace

std::uint32_t VectorLayout::altvectors_base() const {
  for (const AddressRange& r : reserved)
    if (r.lo == table.hi + 1 && r.hi + 1 == alt_table.lo) return r.lo;
  return alt_table.lo;
}

bool VectorLayout::reserved_at(std::uint32_t address) const {
  return std::any_of(reserved.begin(), reserved.end(),
                     [address](const AddressRange& r) { return r.lo <= address && address <= r.hi; });
}

bool VectorLayout::trap_at(std::uint32_t address) const {
  return traps && traps->lo <= address && address <= traps->hi;
}

std::vector<AddressRange> VectorLayout::vector_ranges() const {
  std::vector<AddressRange> ranges;
  const auto add_table = [&](AddressRange t) {
    std::optional<AddressRange> run;
    for (std::uint32_t a = t.lo; a < t.hi; a += 2) {
      if (reserved_at(a)) {
        if (run) ranges.push_back(*run);
        run.reset();
        continue;
      }
      if (run)
        run->hi = a;
      else
        run = AddressRange{a, a};
    }
    if (run) ranges.push_back(*run);
  };
  add_table(table);
  if (alt == AltTable::Fixed) add_table(alt_table);
  return ranges;
}

std::uint32_t VectorLayout::const_base(bool altvectors_reserved) const {
  return code_start + (alt == AltTable::Fixed && altvectors_reserved ? 0x100 : 0x8);
}

std::optional<VectorLayout> named_vector_layout(std::string_view name) {
  for (const NamedLayout& n : named_layouts)
    if (equal_ignoring_case(name, n.name)) return n.layout;
  return std::nullopt;
}

const VectorLayout& dspic30f_vectors() { return named_layouts[0].layout; }

}  // namespace tolvex
