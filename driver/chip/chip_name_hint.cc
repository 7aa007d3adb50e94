#include "driver/chip/chip_name_hint.h"

#include <algorithm>
#include <cstddef>
#include <numeric>

#include "common/text.h"

namespace tolvex {
namespace {

// The name in lower case without a leading "dsPIC" or "PIC": users write a
// chip as the data sheet does, the file as the part number.
std::string comparable(std::string_view name) {
  std::string s(name);
  std::transform(s.begin(), s.end(), s.begin(), ascii_lower);
  for (std::string_view prefix : {"dspic", "pic"}) {
    if (s.starts_with(prefix)) {
      s.erase(0, prefix.size());
      break;
    }
  }
  return s;
}

// Edits from a to b: characters added, removed or changed, and neighbours
// swapped (the optimal string alignment distance).
std::size_t edit_distance(std::string_view a, std::string_view b) {
  const std::size_t n = b.size();
  std::vector<std::size_t> before(n + 1), previous(n + 1), current(n + 1);
  std::iota(previous.begin(), previous.end(), std::size_t{0});
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (std::size_t j = 1; j <= n; ++j) {
      const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + change});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        current[j] = std::min(current[j], before[j - 2] + 1);
    }
    before.swap(previous);
    previous.swap(current);
  }
  return previous[n];
}

}  // namespace

std::vector<std::string> closest_chip_names(std::string_view name, std::span<const std::string> chips) {
  const std::string wanted = comparable(name);
  if (wanted.empty()) return {};
  std::vector<std::string> keys;
  keys.reserve(chips.size());
  for (const std::string& chip : chips) keys.push_back(comparable(chip));

  // The closeness of each chip, lower is closer; none where it is too far.
  const std::size_t too_far = (wanted.size() + 2) / 3 + 1;
  auto closeness = [&](const std::string& key) -> std::size_t {
    if (key == wanted) return 0;
    if (key.size() > wanted.size() && key.ends_with(wanted)) return 1;
    return 1 + std::min(edit_distance(wanted, key), too_far);
  };
  std::vector<std::size_t> order(chips.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::vector<std::size_t> score(chips.size());
  for (std::size_t i = 0; i < chips.size(); ++i) score[i] = closeness(keys[i]);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return score[a] < score[b]; });

  std::vector<std::string> closest;
  for (std::size_t i : order) {
    if (score[i] > too_far || closest.size() == chip_hint_limit) break;
    if (!closest.empty() && score[i] != score[order.front()]) break;
    closest.push_back(chips[i]);
  }
  return closest;
}

}  // namespace tolvex
