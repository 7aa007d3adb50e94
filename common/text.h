// Small text helpers shared by the readers: comparison of names that ignore
// ASCII case (file extensions, chip and key names, configuration keys) and
// the decimal value of a number word.
#pragma once

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <string_view>

namespace tolvex {

inline bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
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

}  // namespace tolvex
