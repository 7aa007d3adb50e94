// The interrupt vector layouts of the chip families, as their data sheets
// give them. dsPIC30F: table 4..7E, reserved 80..82, alternative table
// 84..FE, user code from 100. dsPIC33F: table 4..FE, reserved 100..102,
// alternative table 104..1FE, user code from 200.
#include "driver/chip/vector_layout.h"

#include "common/text.h"

namespace tolvex {

namespace {

// The constants keep the same distances past the alternative table on every
// family: 8 without it, 100 once it is written.
constexpr VectorLayout layouts[] = {
    {"30F", 0x4, 0x7E, 0x84, 0xFE, 0x108, 0x200},
    {"33F", 0x4, 0xFE, 0x104, 0x1FE, 0x208, 0x300},
};

}  // namespace

const VectorLayout& vector_layout(VectorFamily family) { return layouts[static_cast<int>(family)]; }

std::optional<VectorFamily> vector_family_named(std::string_view name) {
  for (const VectorFamily family : {VectorFamily::Dspic30F, VectorFamily::Dspic33F}) {
    if (equal_ignoring_case(name, vector_layout(family).name)) return family;
  }
  return std::nullopt;
}

}  // namespace tolvex
