#include "common/text.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tolvex {
namespace {

// tolower in the C locale the driver runs in is the reference.
TEST(EqualIgnoringCase, FoldsAsTheCLocaleDoes) {
  for (int c = 0; c < 256; ++c) {
    for (int d = 0; d < 256; ++d) {
      const std::string a(1, static_cast<char>(c)), b(1, static_cast<char>(d));
      ASSERT_EQ(equal_ignoring_case(a, b), std::tolower(c) == std::tolower(d)) << c << " " << d;
    }
  }
  EXPECT_TRUE(equal_ignoring_case("dsPIC30F6014", "DSPIC30F6014"));
  EXPECT_FALSE(equal_ignoring_case("FLASH", "FLASH:"));
  EXPECT_TRUE(ends_with_ignoring_case("dsPIC30F6014", "f6014"));
}

// The C library is the reference: the reader must agree with it everywhere.
TEST(HexadecimalValue, ReadsAsStrtoulDoes) {
  const std::string cases[] = {
      "",      "0",        "1A4",      "1a4",     "0x100",  "0X1f",     "0x",         "0xg",
      "100h",  "+7",       "-1",       "-0x10",   "\v\f12", " \t3",     "g12",        "--1",
      "0x0x1", "FFFFFFFF", "100000000", "ffffffffffffffff", "10000000000000000",
      "-10000000000000000", "00000000000000000000000000000001", std::string("12\0" "34", 5),
      "1x10",  "F000000", "F0000000", "F000000000000000", "F0000000000000000", "FFFFFFFFFFFFFFFF0",
  };
  for (const std::string& text : cases)
    EXPECT_EQ(hexadecimal_value(text), std::strtoul(text.c_str(), nullptr, 16)) << "'" << text << "'";
}

TEST(HexadecimalValue, StopsAtTheEndOfTheView) {
  const std::string line = "12 34";
  EXPECT_EQ(hexadecimal_value(std::string_view(line).substr(0, 1)), 1ul);
  EXPECT_EQ(hexadecimal_value(std::string_view(line).substr(0, 0)), 0ul);
}

// printf's %X is the reference.
TEST(AppendHex, WritesAsPrintfDoes) {
  for (const std::uint64_t value : {0ull, 9ull, 0xAull, 0x74ull, 0x1FEull, 0xFFFFull, 0x10000ull, 0xFFFFFFFFull,
                                    0x123456789ABCDEFull, ~0ull}) {
    char expected[32];
    std::snprintf(expected, sizeof expected, "%llX", static_cast<unsigned long long>(value));
    std::string text = "at ";
    append_hex(text, value);
    EXPECT_EQ(text, std::string("at ") + expected);
  }
}

}  // namespace
}  // namespace tolvex
