// Small text helpers shared by the readers: comparison of names that ignore
// ASCII case (file extensions, chip and key names, configuration keys) and
// the decimal and hexadecimal values of a number word.
#pragma once

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace tolvex {

// A letter A to Z as its lower case, anything else as it is: what tolower
// does in the C locale the driver runs in, without a call per character.
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Names are mostly written in one case: equal characters are taken as they
// are, without lowering.
inline bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return x == y || ascii_lower(x) == ascii_lower(y);
         });
}

inline bool ends_with_ignoring_case(std::string_view text, std::string_view tail) {
  return tail.size() <= text.size() && equal_ignoring_case(text.substr(text.size() - tail.size()), tail);
}

// The decimal value of a text as atoi reads it (leading white space, a sign,
// the digits up to the first other character), held within 32 bits: a
// number too large for them saturates instead of wrapping.
inline std::int32_t decimal_int(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long n = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    n = n * 10 + (text[i] - '0');
    if (n > static_cast<long long>(INT_MAX) + 1) n = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) n = -n;
  return static_cast<std::int32_t>(std::clamp<long long>(n, INT_MIN, INT_MAX));
}

// A character's value as a hexadecimal digit, -1 for any other character.
// A table: the readers of maps and chip files read many numbers.
inline int hex_digit_value(char c) {
  static constexpr auto values = [] {
    std::array<signed char, 256> digits{};
    digits.fill(-1);
    for (int i = 0; i < 10; ++i) digits['0' + i] = static_cast<signed char>(i);
    for (int i = 0; i < 6; ++i) digits['a' + i] = digits['A' + i] = static_cast<signed char>(10 + i);
    return digits;
  }();
  return values[static_cast<unsigned char>(c)];
}

// The value of a text as strtoul(text, nullptr, 16) reads it: leading white
// space, a sign, an optional "0x", the hexadecimal digits up to the first
// other character; no digits read as 0 and a negative number wraps. A number
// too large for unsigned long is left to strtoul itself, as C libraries
// differ in what they make of a negative one.
inline unsigned long hexadecimal_value(std::string_view text) {
  const auto digit = [](char c) { return hex_digit_value(c); };
  std::size_t i = 0;
  bool negative = false;
  // A text that begins with a digit other than 0 has no blank, sign or "0x"
  // to pass (most numbers of a map).
  if (text.empty() || text[0] == '0' || digit(text[0]) < 0) {
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') && digit(text[i + 2]) >= 0)
      i += 2;
  }
  unsigned long n = 0;
  // So many digits cannot overflow: they need no test (a map's numbers are
  // many).
  constexpr std::size_t safe_digits = sizeof(unsigned long) * 2 - 1;
  int d = 0;
  for (const std::size_t safe_end = std::min(text.size(), i + safe_digits); i < safe_end && (d = digit(text[i])) >= 0;
       ++i)
    n = n * 16 + static_cast<unsigned long>(d);
  for (; i < text.size() && (d = digit(text[i])) >= 0; ++i) {
    if (n > (ULONG_MAX - static_cast<unsigned long>(d)) / 16) return std::strtoul(std::string(text).c_str(), nullptr, 16);
    n = n * 16 + static_cast<unsigned long>(d);
  }
  return negative ? 0 - n : n;
}

// Appends a value in upper-case hexadecimal, as printf's %X writes it.
inline void append_hex(std::string& out, std::uint64_t value) {
  char digits[16];
  char* end = digits + sizeof digits;
  char* p = end;
  do {
    *--p = "0123456789ABCDEF"[value & 0xF];
    value >>= 4;
  } while (value != 0);
  out.append(p, end);
}

}  // namespace tolvex
