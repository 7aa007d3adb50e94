// The chips a name that is in no section of the chip file may have meant,
// for the hint after an unknown --chip.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolvex {

// At most this many names are suggested.
inline constexpr std::size_t chip_hint_limit = 8;

// The names among `chips` (section names, in file order) closest to `name`,
// compared without regard to case and to a "dsPIC" or "PIC" before either:
// those equal to it; else those that end in it (a tail that names more than
// one chip); else those fewest edits away (an edit adds, removes or changes
// a character, or swaps two neighbours), when that is at most a third of
// the name's length, rounded up. Each as the file writes it, closest first
// and in file order among equals; none when nothing is that close.
std::vector<std::string> closest_chip_names(std::string_view name, std::span<const std::string> chips);

}  // namespace tolvex
