// Address range lists and their text forms ("0-7FF,800-FFF").
//
// Every operation works on whole nodes: the cost depends on the number of
// nodes and never on the number of addresses they hold, so a range that
// reaches 0xFFFFFFFF or spans four billion addresses is as cheap as a small
// one.
#include "common/address_ranges.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "common/precondition.h"
#include "common/text.h"

namespace tolvex {

namespace {

// Step 3 of range_add: the range goes in as one node, into at most one
// existing node.
void range_add_scan(RangeList& list, std::uint32_t lo, std::uint32_t hi, bool merge, bool& merged) {
  merged = true;
  for (auto it = list.begin(); it != list.end(); ++it) {
    AddressRange& n = *it;
    if (lo >= n.lo) {
      if (hi <= n.hi) return;
      if (lo <= n.hi) {
        n.hi = hi;
        return;
      }
    } else if (hi >= n.lo && hi <= n.hi) {
      n.lo = lo;
      return;
    }
    if (merge && n.hi != max_address && lo == n.hi + 1) {
      n.hi = hi;
      return;
    }
    if (lo <= n.lo) {
      list.insert(it, AddressRange{lo, hi});
      merged = false;
      return;
    }
  }
  list.push_back(AddressRange{lo, hi});
  merged = false;
}

}  // namespace

void range_add(RangeList& list, std::uint32_t lo, std::uint32_t hi, std::uint32_t piece, bool merge) {
  TOLVEX_REQUIRE("lists", hi >= lo, "hi >= lo");
  const std::uint64_t count = std::uint64_t{hi} - lo + 1;
  std::uint64_t size = piece;
  if (size == 0 || size > count) size = count;
  if (!list.empty()) {
    bool merged = false;
    range_add_scan(list, lo, hi, merge, merged);
    return;
  }
  list.push_back(AddressRange{lo, static_cast<std::uint32_t>(lo + size - 1)});
  // The remaining pieces follow the last node: the scan from the first node
  // can only meet that node (every earlier one ends lower), so it either
  // joins it (merge on, which ends the addition) or appends a new node.
  std::uint64_t next = std::uint64_t{lo} + size;
  while (next <= hi) {
    const std::uint64_t last = std::min<std::uint64_t>(next + size - 1, hi);
    AddressRange& back = list.back();
    if (merge && back.hi != max_address && next == std::uint64_t{back.hi} + 1) {
      back.hi = static_cast<std::uint32_t>(last);
      return;
    }
    list.push_back(AddressRange{static_cast<std::uint32_t>(next), static_cast<std::uint32_t>(last)});
    next = last + 1;
  }
}

// The scan of range_add stops at the first node, in list order, that begins
// at or before lo and holds lo (or, with merge, ends at lo - 1); failing
// that at the first node that begins after lo. In a list in ascending lo
// order the nodes that can be that first node are those that end above
// every node before them (the "frontier"): their hi grows along the list,
// so the first candidate is found by hi alone, and the node after lo by lo.
RangeAdder::RangeAdder(const RangeList& list) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].hi < list[i].lo || (i > 0 && list[i].lo <= list[i - 1].lo)) {
      unordered_ = list;
      return;
    }
  }
  for (const AddressRange& n : list) {
    nodes_.emplace_hint(nodes_.end(), n.lo, n.hi);
    if (frontier_.empty() || n.hi > frontier_.rbegin()->first) frontier_.emplace_hint(frontier_.end(), n.hi, n.lo);
  }
}

void RangeAdder::add(std::uint32_t lo, std::uint32_t hi, bool merge) {
  TOLVEX_REQUIRE("lists", hi >= lo, "hi >= lo");
  if (unordered_) {
    range_add(*unordered_, lo, hi, 0, merge);
    return;
  }
  // The lowest hi that stops the scan at a node beginning at or before lo.
  const std::uint32_t reach = (merge && lo != 0) ? lo - 1 : lo;
  const auto first = frontier_.lower_bound(reach);
  if (first != frontier_.end() && first->second <= lo) {
    if (hi <= first->first) return;  // the node holds the range
    extend(first, hi);              // the range overlaps or continues it
    return;
  }
  // Every node beginning at or before lo ends below reach.
  const auto after = nodes_.upper_bound(lo);
  if (after != nodes_.end() && hi >= after->first && hi <= after->second) {
    lower(after, lo);  // the range reaches into the node from below
    return;
  }
  insert(lo, hi, reach);
}

RangeList RangeAdder::list() const {
  if (unordered_) return *unordered_;
  RangeList out;
  out.reserve(nodes_.size());
  for (const auto& [lo, hi] : nodes_) out.push_back(AddressRange{lo, hi});
  return out;
}

void RangeAdder::extend(Nodes::iterator record, std::uint32_t hi) {
  const std::uint32_t lo = record->second, old_hi = record->first;
  nodes_[lo] = hi;
  frontier_.erase(record);
  // Later frontier nodes that end no higher now end below this one.
  frontier_.erase(frontier_.upper_bound(old_hi), frontier_.upper_bound(hi));
  frontier_.emplace(hi, lo);
}

void RangeAdder::lower(Nodes::iterator node, std::uint32_t lo) {
  // The node keeps its place and its hi, and so its place in the frontier.
  const auto in_frontier = frontier_.find(node->second);
  if (in_frontier != frontier_.end() && in_frontier->second == node->first) in_frontier->second = lo;
  auto handle = nodes_.extract(node);
  handle.key() = lo;
  nodes_.insert(std::move(handle));
}

void RangeAdder::insert(std::uint32_t lo, std::uint32_t hi, std::uint32_t reach) {
  nodes_.emplace(lo, hi);
  // Every node before the new one ends below reach: the new node ends above
  // them all, and the frontier nodes after it that end no higher drop out.
  frontier_.erase(frontier_.lower_bound(reach), frontier_.upper_bound(hi));
  frontier_.emplace(hi, lo);
}

namespace {

// The exclusion list as sorted, disjoint, non-touching intervals.
std::vector<AddressRange> merged_intervals(const RangeList& list) {
  std::vector<AddressRange> v(list.begin(), list.end());
  std::sort(v.begin(), v.end(), [](const AddressRange& a, const AddressRange& b) { return a.lo < b.lo; });
  std::vector<AddressRange> out;
  for (const AddressRange& r : v) {
    if (!out.empty() && (out.back().hi == max_address || r.lo <= out.back().hi + 1)) {
      out.back().hi = std::max(out.back().hi, r.hi);
    } else {
      out.push_back(r);
    }
  }
  return out;
}

// The result of range_subtract while it is built. Adding one free address a
// with range_add (a, a, 0, merge) touches the first node, in list order,
// that holds a or (with merge) ends at a - 1; without one it inserts a..a
// in lo order. The nodes that can ever be that first node are those whose
// hi exceeds the hi of every node before them (the "frontier"): their hi
// grows along the list, so the first candidate is found by hi alone.
class SubtractBuilder {
 public:
  // Adds the addresses s..e in order; the first with `merge`, the rest with
  // merge on, exactly as the address walk adds them.
  void add_run(std::uint32_t s, std::uint32_t e, bool merge) {
    std::uint32_t a = s;
    for (;;) {
      const std::uint32_t threshold = (merge && a != 0) ? a - 1 : a;
      auto f = frontier_.lower_bound(threshold);  // first frontier node with hi >= threshold
      if (f != frontier_.end() && f->second <= a) {
        const std::uint32_t node_lo = f->second;
        const std::uint32_t node_hi = f->first;
        if (node_hi >= a) {
          // a lies in the node: nothing to add up to its end.
          if (node_hi >= e) return;
          a = node_hi + 1;
          merge = true;
          continue;
        }
        // a continues the node: it takes every address up to e.
        extend(node_lo, node_hi, e);
        return;
      }
      insert(a, e, threshold);
      return;
    }
  }

  RangeList result() const {
    RangeList out;
    out.reserve(nodes_.size());
    for (const auto& [lo, hi] : nodes_) out.push_back(AddressRange{lo, hi});
    return out;
  }

 private:
  void extend(std::uint32_t lo, std::uint32_t old_hi, std::uint32_t new_hi) {
    nodes_[lo] = new_hi;
    frontier_.erase(old_hi);
    // Later frontier nodes that end no higher are now covered by this one.
    frontier_.erase(frontier_.upper_bound(old_hi), frontier_.upper_bound(new_hi));
    frontier_.emplace(new_hi, lo);
  }

  void insert(std::uint32_t lo, std::uint32_t hi, std::uint32_t threshold) {
    nodes_.emplace(lo, hi);
    // Every node before it ends below the threshold; the frontier nodes
    // from the threshold on lie after it and those ending by hi are covered.
    frontier_.erase(frontier_.lower_bound(threshold), frontier_.upper_bound(hi));
    frontier_.emplace(hi, lo);
  }

  std::map<std::uint32_t, std::uint32_t> nodes_;     // lo -> hi, in list order
  std::map<std::uint32_t, std::uint32_t> frontier_;  // hi -> lo
};

}  // namespace

RangeList range_subtract(const RangeList& include, const RangeList& exclude) {
  if (exclude.empty()) return include;
  const std::vector<AddressRange> ex = merged_intervals(exclude);
  SubtractBuilder builder;
  for (const AddressRange& n : include) {
    // First exclusion interval that ends at or after n.lo.
    auto it = std::lower_bound(ex.begin(), ex.end(), n.lo,
                               [](const AddressRange& r, std::uint32_t v) { return r.hi < v; });
    std::uint64_t a = n.lo;  // next address to look at
    while (a <= n.hi) {
      if (it != ex.end() && it->lo <= a) {
        // a is excluded: skip to the end of the exclusion.
        a = std::uint64_t{it->hi} + 1;
        ++it;
        continue;
      }
      std::uint64_t run_end = n.hi;
      if (it != ex.end() && it->lo <= n.hi) run_end = std::uint64_t{it->lo} - 1;
      builder.add_run(static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(run_end), a != n.lo);
      a = run_end + 1;
    }
  }
  return builder.result();
}

RangeList range_intersect(const RangeList& first, const RangeList& second) {
  RangeList result;
  for (const AddressRange& x : first) {
    for (const AddressRange& y : second) {
      if ((y.lo >= x.lo && y.lo <= x.hi) || (x.lo >= y.lo && x.lo <= y.hi)) {
        range_add(result, std::max(x.lo, y.lo), std::min(x.hi, y.hi), 0, false);
      }
    }
  }
  return result;
}

std::uint64_t range_count(const RangeList& list) {
  std::uint64_t total = 0;
  for (const AddressRange& n : list) total += std::uint64_t{n.hi} - n.lo + 1;
  return total;
}

// ---- text forms ----

namespace {

// A table: a chip file's listing reads every chip's ranges.
bool is_range_separator(char c) {
  static constexpr auto separators = [] {
    std::array<bool, 256> table{};
    for (const unsigned char s : {'=', ' ', '\t', '\n', ',', '-'}) table[s] = true;
    return table;
  }();
  return separators[static_cast<unsigned char>(c)];
}

int hex_value(char c) { return hex_digit_value(c); }

// White space as isspace takes it in the C locale the driver runs in,
// without a call for each character.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Reads a number the way %lx does at the start of `text`: white space, an
// optional 0x prefix, hexadecimal digits up to the first other character.
// Numbers beyond 32 bits do not read. `number` and `end` are where the
// number (its prefix included) begins and ends.
std::optional<std::uint32_t> read_hex(std::string_view text, std::size_t& number, std::size_t& end) {
  std::size_t i = 0;
  while (i < text.size() && is_space(text[i])) ++i;
  number = i;
  if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
      hex_value(text[i + 2]) >= 0)
    i += 2;
  if (i >= text.size() || hex_value(text[i]) < 0) return std::nullopt;
  std::uint64_t value = 0;
  for (int digit = 0; i < text.size() && (digit = hex_value(text[i])) >= 0; ++i) {
    value = value * 16 + static_cast<std::uint64_t>(digit);
    if (value > max_address) return std::nullopt;
  }
  end = i;
  return static_cast<std::uint32_t>(value);
}

std::size_t skip_separators(std::string_view text, std::size_t i) {
  while (i < text.size() && is_range_separator(text[i])) ++i;
  return i;
}

std::size_t skip_word(std::string_view text, std::size_t i) {
  while (i < text.size() && !is_range_separator(text[i])) ++i;
  return i;
}

}  // namespace

bool parse_range(std::optional<std::string_view>& cursor, std::optional<AddressRange>& range) {
  range.reset();
  if (!cursor) return true;
  const std::string_view text = *cursor;
  const std::size_t first = skip_separators(text, 0);
  if (first >= text.size()) {
    cursor.reset();
    return true;
  }
  // A word goes on past its number, which holds no separator: it is looked
  // through from the number's end when the number begins the word.
  std::size_t number = 0, end = 0;
  const std::optional<std::uint32_t> lo = read_hex(text, number, end);
  if (!lo) return false;
  const std::size_t second = skip_separators(text, skip_word(text, number == first ? end : first));
  if (second >= text.size()) return false;
  const std::optional<std::uint32_t> hi = read_hex(text.substr(second), number, end);
  if (!hi || *lo > *hi) return false;
  const std::size_t third = skip_separators(text, skip_word(text, number == 0 ? second + end : second));
  if (third < text.size()) {
    cursor = text.substr(third);
  } else {
    cursor.reset();
  }
  range = AddressRange{*lo, *hi};
  return true;
}

bool parse_range_list(std::string_view text,
                      const std::function<void(std::uint32_t, std::uint32_t)>& add,
                      const std::function<void(std::uint32_t, std::uint32_t)>& remove) {
  bool adding = true;
  std::size_t i = 0;
  const auto number = [&](std::uint32_t& out) {
    const std::size_t start = i;
    std::uint64_t value = 0;
    while (i < text.size() && hex_value(text[i]) >= 0) {
      value = value * 16 + static_cast<std::uint64_t>(hex_value(text[i]));
      if (value > max_address) return false;
      ++i;
    }
    out = static_cast<std::uint32_t>(value);
    return i > start;
  };
  if (text.empty()) return false;
  for (;;) {
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      adding = text[i] == '+';
      ++i;
    }
    std::uint32_t lo = 0, hi = 0;
    if (!number(lo)) return false;
    if (i >= text.size() || text[i] != '-') return false;
    ++i;
    if (!number(hi)) return false;
    if (i < text.size() && text[i] != ',') return false;
    if (lo > hi) return false;
    if (adding) {
      if (add) add(lo, hi);
    } else if (remove) {
      remove(lo, hi);
    }
    if (i >= text.size()) return true;
    ++i;  // the ","
    if (i >= text.size()) return false;
  }
}

}  // namespace tolvex
