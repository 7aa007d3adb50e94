#include "driver/core/settings.h"

namespace tolvex {

int c_optimisation_level(Optimisations opt) {
  for (int level = 9; level >= 1; --level) {
    const Optimisations bit = c_level_bit(level);
    if (opt.has_any(bit | Optimisations::from_bits(bit.bits() << 12))) return level;
  }
  return 0;
}

bool assembler_optimisation(Optimisations opt) {
  constexpr std::uint32_t assembler_bits = 0xFF;
  return (opt.bits() & assembler_bits) != 0;
}

}  // namespace tolvex
