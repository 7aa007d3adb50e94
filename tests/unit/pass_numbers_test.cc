// The simulated passes' number and range readers, over every form the driver
// writes into their words ("0%lXh", "0x%X", decimal) and the forms of C and
// assembler text.
#include "passlib.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace passes {
void PrintTo(const AddressSpan& span, std::ostream* out) { *out << std::hex << span.low << "-" << span.high; }
}  // namespace passes

namespace {

using Value = std::optional<std::uint64_t>;

TEST(PassNumbers, ReadsEveryForm) {
  const std::vector<std::pair<std::string, Value>> cases = {
      // The driver's linker words: a leading 0, upper-case digits, h. The
      // leading digit makes "0B..." and "0D..." hexadecimal, not a radix
      // prefix, whenever the h follows.
      {"0BFFh", 0xBFF},
      {"0B00h", 0xB00},
      {"0Bh", 0xB},
      {"0B1h", 0xB1},
      {"0b1h", 0xB1},
      {"0DFFh", 0xDFF},
      {"0D00h", 0xD00},
      {"0Dh", 0xD},
      {"0800h", 0x800},
      {"00h", 0},
      {"0h", 0},
      {"01F00000h", 0x1F00000},
      {"0FFFFFFFFh", 0xFFFFFFFF},
      {"17FFFH", 0x17FFF},
      // C and assembler forms.
      {"0x1F", 0x1F},
      {"0XBFF", 0xBFF},
      {"0xB", 0xB},
      {"0b101", 5},
      {"0B11", 3},
      {"2048", 2048},
      {"0", 0},
      {"017", 15},
      {"10u", 10},
      {"0x10UL", 16},
      {"'a'", 97},
      {"'\\n'", 10},
      // Not numbers: a name that happens to end in h, a bare prefix, digits
      // outside the radix.
      {"", std::nullopt},
      {"beh", std::nullopt},
      {"FFh", std::nullopt},
      {"0x", std::nullopt},
      {"0b", std::nullopt},
      {"0b102", std::nullopt},
      {"0BFF", std::nullopt},
      {"08", std::nullopt},
      {"0x1h", std::nullopt},
      {"h", std::nullopt},
      {"12G", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(passes::parse_number(text), want) << "'" << text << "'";
}

using Ranges = std::optional<std::vector<passes::AddressSpan>>;

TEST(PassNumbers, ReadsClassRanges) {
  const std::vector<std::pair<std::string, Ranges>> cases = {
      {"0800h-0BFFh", std::vector<passes::AddressSpan>{{0x800, 0xBFF}}},
      {"0B00h-0DFFh,0E00h-0EFFh", std::vector<passes::AddressSpan>{{0xB00, 0xDFF}, {0xE00, 0xEFF}}},
      {"0100h-0FFFFh,010000h-017FFFh", std::vector<passes::AddressSpan>{{0x100, 0xFFFF}, {0x10000, 0x17FFF}}},
      {"0x800-0xBFF", std::vector<passes::AddressSpan>{{0x800, 0xBFF}}},
      {"2048-3071", std::vector<passes::AddressSpan>{{2048, 3071}}},
      // LOW-HIGHxCOUNT: COUNT blocks of the range's size, one after another.
      {"0-0FFhx3", std::vector<passes::AddressSpan>{{0, 0xFF}, {0x100, 0x1FF}, {0x200, 0x2FF}}},
      {"0x0-0xFFx2", std::vector<passes::AddressSpan>{{0, 0xFF}, {0x100, 0x1FF}}},
      {"0BFFh-0800h", std::nullopt},
      {"0800h", std::nullopt},
      {"0800h-", std::nullopt},
      {"0-0FFhx0", std::nullopt},
      // A class with no memory.
      {"", std::vector<passes::AddressSpan>{}},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(passes::parse_ranges(text), want) << "'" << text << "'";
}

}  // namespace
