// Comparison of names that ignore ASCII case: file extensions, chip and key
// names, configuration keys.
#pragma once

#include <algorithm>
#include <cctype>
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

}  // namespace tolvex
