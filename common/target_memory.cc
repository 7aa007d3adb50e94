// Range lists, memory spaces, classes and psect records.
//
// Every operation works on whole nodes: the cost depends on the number of
// nodes and never on the number of addresses they hold, so a range that
// reaches 0xFFFFFFFF or spans four billion addresses is as cheap as a small
// one.
#include "common/target_memory.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "common/text.h"

namespace tolvex {

namespace {

// Preconditions of this module are programming errors: stop with the module,
// the line and the failed condition, in every build.
[[noreturn]] void lists_assert_failed(const char* condition, int line) {
  std::fprintf(stderr, "Assertion failed: lists, line %d: %s\n", line, condition);
  std::fflush(stderr);
  std::abort();
}

#define LISTS_CHECK(cond, text)                     \
  do {                                              \
    if (!(cond)) lists_assert_failed(text, __LINE__); \
  } while (false)

constexpr std::uint32_t max_address = 0xFFFFFFFFu;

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
  LISTS_CHECK(hi >= lo, "hi >= lo");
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

bool range_contains(std::uint32_t address, const RangeList& list) {
  for (const AddressRange& n : list) {
    if (address >= n.lo && address <= n.hi) return true;
  }
  return false;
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

// ---- spaces and classes ----

MemorySpace& space_new(SpaceChain& chain, std::string_view name, std::string_view description, int unit) {
  MemorySpace& space = chain.emplace_back();
  space.name = std::string(name);
  space.description = std::string(description);
  space.unit = unit;
  return space;
}

namespace {

SpaceChain::iterator chain_from(SpaceChain& chain, const MemorySpace* from) {
  if (!from) return chain.begin();
  for (auto it = chain.begin(); it != chain.end(); ++it) {
    if (&*it == from) return it;
  }
  return chain.end();
}

}  // namespace

MemorySpace* find_space(SpaceChain& chain, std::string_view name, const MemorySpace* from) {
  for (auto it = chain_from(chain, from); it != chain.end(); ++it) {
    if (equal_ignoring_case(it->name, name)) return &*it;
  }
  return nullptr;
}

MemoryClass& space_class(MemorySpace& space, std::string_view name, int unit) {
  for (MemoryClass& cls : space.classes) {
    if (cls.name == name) return cls;
  }
  MemoryClass& cls = space.classes.emplace_back();
  cls.name = std::string(name);
  cls.unit = unit;
  return cls;
}

MemoryClass* find_class(SpaceChain& chain, std::string_view name, const MemorySpace* from) {
  for (auto it = chain_from(chain, from); it != chain.end(); ++it) {
    for (MemoryClass& cls : it->classes) {
      if (cls.name == name) return &cls;
    }
  }
  return nullptr;
}

void class_add_range(MemoryClass& cls, int which, std::uint32_t lo, std::uint32_t hi, std::uint32_t piece) {
  if (which == 0) {
    range_add(cls.include, lo, hi, piece, piece == 0);
  } else if (which == 1) {
    LISTS_CHECK(cls.exclude != nullptr, "cp");
    range_add(*cls.exclude, lo, hi, piece, piece == 0);
  }
}

void class_clear_ranges(MemoryClass& cls) {
  cls.include.clear();
  // A shared exclusion list still serves the other class: this one starts a
  // list of its own instead of emptying that one.
  cls.exclude = std::make_shared<RangeList>();
}

void class_restrict(MemoryClass& cls, MemoryClass& other, bool share) {
  if (cls.include.empty() || other.include.empty()) return;
  cls.include = range_intersect(cls.include, other.include);
  if (share) {
    LISTS_CHECK(other.exclude != nullptr, "cp");
    cls.exclude = other.exclude;
  }
}

RangeList class_ranges(const MemoryClass& cls) {
  static const RangeList none;
  return range_subtract(cls.include, cls.exclude ? *cls.exclude : none);
}

std::uint32_t class_base(const MemoryClass& cls) {
  const RangeList ranges = class_ranges(cls);
  std::uint32_t base = max_address;
  for (const AddressRange& n : ranges) base = std::min(base, n.lo);
  return base;
}

std::uint32_t class_top(const MemoryClass& cls) {
  const RangeList ranges = class_ranges(cls);
  std::uint32_t top = 0;
  for (const AddressRange& n : ranges) top = std::max(top, n.hi);
  return top;
}

std::uint64_t class_available(const MemoryClass& cls) { return range_count(class_ranges(cls)); }

std::uint64_t space_available(const MemorySpace& space) {
  std::uint64_t total = 0;
  for (const MemoryClass& cls : space.classes) total += class_available(cls);
  return total;
}

// ---- psect records ----

namespace {

using PsectIter = std::list<PsectRecord>::iterator;
using PsectConstIter = PsectIndex::Iter;

// A name's stem: the name without its trailing decimal digits, unless the
// character before them is "_".
std::string_view psect_stem(std::string_view name) {
  std::size_t end = name.size();
  while (end > 0 && std::isdigit(static_cast<unsigned char>(name[end - 1]))) --end;
  if (end < name.size() && end > 0 && name[end - 1] == '_') return name;
  return name.substr(0, end);
}

void index_new_name(PsectIndex& index, PsectConstIter record) {
  const std::string& name = *record->name;
  index.first_by_name.emplace(name, PsectIndex::First{record, index.next_order++});
  // A new name always joins after every earlier first record, so it only
  // answers stems that had no answer yet.
  for (std::size_t len = 0; len <= name.size(); ++len) {
    auto it = index.by_stem.find(std::string_view(name).substr(0, len));
    if (it != index.by_stem.end() && !it->second) it->second = record;
  }
}

void index_rebuild(const MemoryClass& cls) {
  PsectIndex& index = cls.psect_index;
  index = PsectIndex();
  for (auto it = cls.psects.cbegin(); it != cls.psects.cend(); ++it) {
    if (it->name) {
      if (!index.first_by_name.count(*it->name)) index_new_name(index, it);
    } else if (!index.first_unnamed) {
      index.first_unnamed = it;
    }
  }
  index.indexed = cls.psects.size();
}

void index_current(const MemoryClass& cls) {
  if (cls.psect_index.indexed != cls.psects.size()) index_rebuild(cls);
}

std::optional<PsectConstIter> first_with_stem(const MemoryClass& cls, std::string_view stem) {
  PsectIndex& index = cls.psect_index;
  auto cached = index.by_stem.find(stem);
  if (cached != index.by_stem.end()) return cached->second;
  std::optional<PsectConstIter> best;
  std::uint64_t best_order = 0;
  for (auto it = index.first_by_name.lower_bound(stem);
       it != index.first_by_name.end() && std::string_view(it->first).substr(0, stem.size()) == stem; ++it) {
    if (!best || it->second.order < best_order) {
      best = it->second.record;
      best_order = it->second.order;
    }
  }
  index.by_stem.emplace(std::string(stem), best);
  return best;
}

}  // namespace

std::optional<std::string> psect_contents_for(const MemoryClass& cls, std::string_view name) {
  index_current(cls);
  const std::optional<PsectConstIter> r = first_with_stem(cls, psect_stem(name));
  if (!r) return std::nullopt;
  return (*r)->contents;
}

void class_record_psect(MemoryClass* cls, std::optional<std::string_view> name, int unit,
                        std::optional<std::string_view> contents, std::uint32_t link,
                        std::uint32_t load, std::uint32_t length) {
  if (!cls) return;
  index_current(*cls);
  PsectIndex& index = cls->psect_index;
  const auto to_string = [](std::optional<std::string_view> v) -> std::optional<std::string> {
    if (!v) return std::nullopt;
    return std::string(*v);
  };

  if (cls->psects.empty()) {
    PsectRecord& r = cls->psects.emplace_back();
    r.name = to_string(name);
    r.unit = static_cast<std::uint8_t>(unit);
    r.contents = to_string(contents);
    r.length = length;
    r.link_addr = link;
    r.load_addr = load;
    index_rebuild(*cls);
    return;
  }

  // The first record of that name, else the last record.
  PsectIter r = std::prev(cls->psects.end());
  bool same_name = false;
  if (name) {
    auto it = index.first_by_name.find(*name);
    if (it != index.first_by_name.end()) {
      r = cls->psects.erase(it->second.record, it->second.record);  // a mutable iterator
      same_name = true;
    }
  } else if (index.first_unnamed) {
    r = cls->psects.erase(*index.first_unnamed, *index.first_unnamed);
    same_name = true;
  }

  if (!same_name || (length != 0 && r->length != 0)) {
    r = cls->psects.insert(std::next(r), PsectRecord{});
    if (!contents && name) {
      if (const std::optional<PsectConstIter> from = first_with_stem(*cls, psect_stem(*name)); from && (*from)->contents)
        r->contents = (*from)->contents;
    }
    if (!same_name) {
      if (name) {
        r->name = std::string(*name);
        index_new_name(index, r);
      } else {
        index.first_unnamed = r;
      }
    }
    index.indexed = cls->psects.size();
  }

  if (name) r->name = std::string(*name);
  if (r->unit == 0) r->unit = static_cast<std::uint8_t>(unit);
  if (contents) r->contents = std::string(*contents);
  if (length != 0) {
    r->length = length;
    r->link_addr = link;
    r->load_addr = load;
  }
}

std::uint64_t class_used(const MemoryClass& cls) {
  std::uint64_t total = 0;
  for (const PsectRecord& r : cls.psects) total += r.length;
  return total;
}

void class_sort_psects(MemoryClass& cls, int key) {
  if (key < 1 || key > 3) return;
  cls.psects.sort([key](const PsectRecord& a, const PsectRecord& b) {
    switch (key) {
      case 1:
        return a.link_addr < b.link_addr;
      case 2:
        return a.load_addr < b.load_addr;
      default:
        return a.length < b.length;
    }
  });
  index_rebuild(cls);
}

double percent_of(double part, double whole) {
  if (whole == 0) return 0;
  return part / whole * 100.0;
}

// ---- text forms ----

namespace {

bool is_range_separator(char c) {
  return c == '=' || c == ' ' || c == '\t' || c == '\n' || c == ',' || c == '-';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a number the way %lx does at the start of `text`: white space, an
// optional 0x prefix, hexadecimal digits up to the first other character.
// Numbers beyond 32 bits do not read.
std::optional<std::uint32_t> read_hex(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
      hex_value(text[i + 2]) >= 0)
    i += 2;
  if (i >= text.size() || hex_value(text[i]) < 0) return std::nullopt;
  std::uint64_t value = 0;
  for (; i < text.size() && hex_value(text[i]) >= 0; ++i) {
    value = value * 16 + static_cast<std::uint64_t>(hex_value(text[i]));
    if (value > max_address) return std::nullopt;
  }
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
  const std::optional<std::uint32_t> lo = read_hex(text);
  if (!lo) return false;
  const std::size_t second = skip_separators(text, skip_word(text, first));
  if (second >= text.size()) return false;
  const std::optional<std::uint32_t> hi = read_hex(text.substr(second));
  if (!hi || *lo > *hi) return false;
  const std::size_t third = skip_separators(text, skip_word(text, second));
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

// ---- linker options ----

std::optional<std::string> class_linker_option(const MemoryClass& cls) {
  const RangeList ranges = class_ranges(cls);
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
