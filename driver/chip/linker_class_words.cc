#include "driver/chip/linker_class_words.h"

#include <algorithm>
#include <cstdio>

namespace tolvex {

namespace {

// The usable ranges with each address once: nodes that overlap are joined
// (range_add joins a new range to one node only, so a class given
// 0-A,14-1E,5-19 holds 0-19 and 14-1E); nodes that only touch stay apart,
// so that pieces stay pieces.
RangeList addresses_once(RangeList ranges) {
  std::stable_sort(ranges.begin(), ranges.end(),
                   [](const AddressRange& a, const AddressRange& b) { return a.lo < b.lo; });
  RangeList joined;
  for (const AddressRange& r : ranges) {
    if (!joined.empty() && r.lo <= joined.back().hi) {
      joined.back().hi = std::max(joined.back().hi, r.hi);
      continue;
    }
    joined.push_back(r);
  }
  return joined;
}

}  // namespace

std::optional<std::string> class_linker_option(const MemoryClass& cls) {
  const RangeList ranges = addresses_once(class_ranges(cls));
  if (ranges.empty()) return std::nullopt;
  char buf[64];
  std::string text = "-A" + cls.name + "=";
  std::snprintf(buf, sizeof buf, "0%lXh-", static_cast<unsigned long>(ranges.front().lo));
  text += buf;
  std::uint32_t start = ranges.front().lo;
  unsigned long count = 0;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    const AddressRange& n = ranges[i];
    const std::uint64_t size = std::uint64_t{n.hi} - n.lo + 1;
    const bool has_next = i + 1 < ranges.size();
    if (has_next) {
      const AddressRange& m = ranges[i + 1];
      if (std::uint64_t{m.hi} - m.lo + 1 == size && n.hi != max_address && m.lo == n.hi + 1) {
        ++count;
        continue;
      }
    }
    if (count != 0) {
      std::snprintf(buf, sizeof buf, "0%lXhx%lu", static_cast<unsigned long>(start + size - 1), count + 1);
      count = 0;
    } else {
      std::snprintf(buf, sizeof buf, "0%lXh", static_cast<unsigned long>(n.hi));
    }
    text += buf;
    if (has_next) {
      std::snprintf(buf, sizeof buf, ",0%lXh-", static_cast<unsigned long>(ranges[i + 1].lo));
      text += buf;
      start = ranges[i + 1].lo;
    }
  }
  return text;
}

std::vector<std::string> space_linker_options(const MemorySpace& space) {
  std::vector<std::string> words;
  for (const MemoryClass& cls : space.classes) {
    if (std::optional<std::string> option = class_linker_option(cls)) words.push_back(std::move(*option));
  }
  return words;
}

}  // namespace tolvex
