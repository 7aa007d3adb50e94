// Memory spaces, classes and psect records of target memory, and the
// linker's class options made from them.
#include "common/target_memory.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "common/precondition.h"
#include "common/text.h"

namespace tolvex {

// ---- name tables ----

namespace {

// A name's hash, eight characters at a time: the names of a large map are
// short, and most of what a general hash spends on them is its set-up. Each
// step and the end mix every bit into the low ones, which are all a table
// looks at.
std::size_t name_hash(std::string_view name) {
  std::uint64_t h = 0x9E3779B97F4A7C15u ^ name.size();
  const char* p = name.data();
  std::size_t n = name.size();
  const auto mix = [&h](std::uint64_t w) {
    h = (h ^ w) * 0xBF58476D1CE4E5B9u;
    h ^= h >> 31;
  };
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    mix(w);
  }
  if (n != 0) {
    std::uint64_t w = 0;
    for (std::size_t i = 0; i < n; ++i) w |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
    mix(w);
  }
  h = (h ^ (h >> 32)) * 0xD6E8FEB86659FD93u;
  return static_cast<std::size_t>(h ^ (h >> 32));
}

// The number of `name` in the table, or none. name_at(i) gives the name
// numbered i; `work` counts the names and slots looked at.
template <class NameAt>
std::optional<std::size_t> table_find(const NameTable& table, std::string_view name, std::size_t hash,
                                      const NameAt& name_at, std::uint64_t& work) {
  const auto low = static_cast<std::uint32_t>(hash);
  if (table.slots.empty()) {
    for (std::size_t i = 0; i < table.count; ++i) {
      ++work;
      if (table.few_hashes[i] == low && name_at(i) == name) return i;
    }
    return std::nullopt;
  }
  const std::size_t mask = table.slots.size() - 1;
  for (std::size_t i = low & mask;; i = (i + 1) & mask) {
    ++work;
    const NameTable::Slot& slot = table.slots[i];
    if (slot.number == 0) return std::nullopt;
    if (slot.hash == low && name_at(slot.number - 1) == name) return slot.number - 1;
  }
}

// Asks the processor to bring the slot where a search for the hash starts
// into its cache; no effect on the table.
void table_prefetch(const NameTable& table, std::size_t hash) {
  if (table.slots.empty()) return;
  __builtin_prefetch(&table.slots[static_cast<std::uint32_t>(hash) & (table.slots.size() - 1)]);
}

void table_place(NameTable& table, NameTable::Slot slot) {
  const std::size_t mask = table.slots.size() - 1;
  // The low bits of the hash are all a slot's place depends on.
  std::size_t i = slot.hash & mask;
  while (table.slots[i].number != 0) i = (i + 1) & mask;
  table.slots[i] = slot;
}

// Adds a name the table does not hold yet; it gets the next number.
void table_add(NameTable& table, std::size_t hash) {
  const auto low = static_cast<std::uint32_t>(hash);
  if (table.slots.empty() && table.count < NameTable::few) {
    table.few_hashes[table.count++] = low;
    return;
  }
  if (4 * (table.count + 1) > 3 * table.slots.size()) {
    std::vector<NameTable::Slot> old = std::move(table.slots);
    if (old.empty()) {
      for (std::size_t i = 0; i < table.count; ++i)
        old.push_back(NameTable::Slot{static_cast<std::uint32_t>(i + 1), table.few_hashes[i]});
    }
    table.slots.assign(std::max<std::size_t>(4 * NameTable::few, 2 * old.size()), NameTable::Slot{});
    for (const NameTable::Slot& slot : old)
      if (slot.number != 0) table_place(table, slot);
  }
  table_place(table, NameTable::Slot{static_cast<std::uint32_t>(++table.count), low});
}

}  // namespace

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

namespace {

// The number of the first class named `name` in the index, or none.
std::optional<std::size_t> class_number(const ClassIndex& index, std::string_view name, std::size_t hash) {
  std::uint64_t work = 0;  // only the psect index is held to its cost
  const auto name_at = [&index](std::size_t i) -> std::string_view { return index.first[i]->name; };
  return table_find(index.by_name, name, hash, name_at, work);
}

ClassIndex& class_index(MemorySpace& space) {
  ClassIndex& index = space.class_index;
  if (index.indexed != space.classes.size()) {
    index = ClassIndex();
    for (MemoryClass& cls : space.classes) {
      const std::size_t hash = name_hash(cls.name);
      if (class_number(index, cls.name, hash)) continue;
      index.first.push_back(&cls);
      table_add(index.by_name, hash);
    }
    index.indexed = space.classes.size();
  }
  return index;
}

MemoryClass* class_in(MemorySpace& space, std::string_view name, std::size_t hash) {
  ClassIndex& index = class_index(space);
  const std::optional<std::size_t> found = class_number(index, name, hash);
  return found ? index.first[*found] : nullptr;
}

}  // namespace

namespace {

// Appends a class of a name the space's (current) index does not hold.
MemoryClass& add_class(MemorySpace& space, std::string_view name, std::size_t hash, int unit) {
  MemoryClass& cls = space.classes.emplace_back();
  cls.name = std::string(name);
  cls.unit = unit;
  ClassIndex& index = space.class_index;
  index.first.push_back(&cls);
  table_add(index.by_name, hash);
  index.indexed = space.classes.size();
  return cls;
}

}  // namespace

MemoryClass& space_class(MemorySpace& space, std::string_view name, int unit) {
  const std::size_t hash = name_hash(name);
  if (MemoryClass* cls = class_in(space, name, hash)) return *cls;
  return add_class(space, name, hash, unit);
}

MemoryClass& space_add_class(MemorySpace& space, std::string_view name, int unit) {
  class_index(space);  // brought up to date before the new class is added to it
  return add_class(space, name, name_hash(name), unit);
}

MemoryClass* find_class(SpaceChain& chain, std::string_view name, const MemorySpace* from) {
  const std::size_t hash = name_hash(name);
  for (auto it = chain_from(chain, from); it != chain.end(); ++it) {
    if (MemoryClass* cls = class_in(*it, name, hash)) return cls;
  }
  return nullptr;
}

void class_add_range(MemoryClass& cls, int which, std::uint32_t lo, std::uint32_t hi, std::uint32_t piece) {
  if (which == 0) {
    range_add(cls.include, lo, hi, piece, piece == 0);
  } else if (which == 1) {
    TOLVEX_REQUIRE("lists", cls.exclude != nullptr, "cp");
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
    TOLVEX_REQUIRE("lists", other.exclude != nullptr, "cp");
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

std::uint64_t class_available(const MemoryClass& cls) {
  // Nothing to take away: the count needs no copy of the ranges.
  if (!cls.exclude || cls.exclude->empty()) return range_count(cls.include);
  return range_count(class_ranges(cls));
}

std::uint64_t space_available(const MemorySpace& space) {
  std::uint64_t total = 0;
  for (const MemoryClass& cls : space.classes) total += class_available(cls);
  return total;
}

// ---- psect records ----

namespace {

using Number = PsectIndex::Number;
using Node = PsectIndex::Node;

// A name's stem: the name without its trailing decimal digits, unless the
// character before them is "_".
std::string_view psect_stem(std::string_view name) {
  std::size_t end = name.size();
  while (end > 0 && std::isdigit(static_cast<unsigned char>(name[end - 1]))) --end;
  if (end < name.size() && end > 0 && name[end - 1] == '_') return name;
  return name.substr(0, end);
}

// The name of a record the index holds: it has one.
std::string_view name_of(const PsectList& psects, Number record) { return *psects.at(record).name(); }

// The child of `parent` whose branch begins with c, or 0.
std::uint32_t child_with(PsectIndex& index, const Node& parent, char c) {
  for (std::uint32_t child = parent.child; child != 0; child = index.tree[child].sibling) {
    ++index.work;
    if (index.tree[child].lead == c) return child;
  }
  return 0;
}

std::uint32_t new_node(PsectIndex& index, Number first, std::size_t depth, char lead) {
  index.tree.push_back(Node{first, depth, 0, 0, lead});
  return static_cast<std::uint32_t>(index.tree.size() - 1);
}

void add_child(PsectIndex& index, std::uint32_t parent, std::uint32_t child) {
  index.tree[child].sibling = index.tree[parent].child;
  index.tree[parent].child = child;
}

// Adds the name of `record`, which comes after every record already in the
// tree: the nodes it passes keep their earlier first records, and only
// where it leaves the tree is a node added (a branch split there when the
// name leaves it half way).
void tree_add(PsectIndex& index, const PsectList& psects, Number record) {
  const std::string_view name = name_of(psects, record);
  if (index.tree.empty()) new_node(index, record, 0, 0);
  std::uint32_t at = 0;
  std::size_t depth = 0;
  for (;;) {
    if (depth == name.size()) return;
    const std::uint32_t child = child_with(index, index.tree[at], name[depth]);
    if (child == 0) {
      add_child(index, at, new_node(index, record, name.size(), name[depth]));
      return;
    }
    const std::string_view branch = name_of(psects, index.tree[child].first);
    const std::size_t branch_end = index.tree[child].depth;
    std::size_t k = depth + 1;
    while (k < branch_end && k < name.size() && name[k] == branch[k]) {
      ++index.work;
      ++k;
    }
    if (k == branch_end) {
      at = child;
      depth = k;
      continue;
    }
    if (k == name.size()) return;  // the name ends inside the branch
    // Split the branch at k: the lower part moves to a node of its own and
    // the child's place holds the part both names share.
    const std::uint32_t lower = new_node(index, index.tree[child].first, branch_end, branch[k]);
    Node& shared = index.tree[child];
    index.tree[lower].child = shared.child;
    shared.depth = k;
    shared.child = lower;
    add_child(index, child, new_node(index, record, name.size(), name[k]));
    return;
  }
}

std::size_t counted_hash(PsectIndex& index, std::string_view name) {
  index.work += name.size();
  return name_hash(name);
}

std::optional<Number> first_named(PsectIndex& index, const PsectList& psects, std::string_view name,
                                  std::size_t hash) {
  const auto name_at = [&](std::size_t i) { return name_of(psects, index.names[i]); };
  const std::optional<std::size_t> found = table_find(index.by_name, name, hash, name_at, index.work);
  if (!found) return std::nullopt;
  return index.names[*found];
}

// Makes `record` the first of its name, a name not indexed yet.
void add_name(PsectIndex& index, Number record, std::size_t hash) {
  if (index.names.empty()) index.names.reserve(NameTable::few);
  index.names.push_back(record);
  table_add(index.by_name, hash);
}

void index_rebuild(const MemoryClass& cls) {
  PsectIndex& index = cls.psect_index.get();
  const std::uint64_t work = index.work;
  index = PsectIndex();
  index.work = work;
  for (auto it = cls.psects.cbegin(); it != cls.psects.cend(); ++it) {
    if (it->contents()) index.any_contents = true;
    if (const std::optional<std::string_view> name = it->name()) {
      const std::size_t hash = counted_hash(index, *name);
      if (!first_named(index, cls.psects, *name, hash)) add_name(index, it.number(), hash);
    } else if (!index.first_unnamed) {
      index.first_unnamed = it.number();
    }
  }
  index.indexed = cls.psects.size();
}

void index_current(const MemoryClass& cls) {
  const PsectIndex* index = cls.psect_index.find();
  if (!index || index->indexed != cls.psects.size()) index_rebuild(cls);
}

// The first record whose name begins with `stem`.
std::optional<Number> first_with_stem(const MemoryClass& cls, std::string_view stem) {
  PsectIndex& index = cls.psect_index.get();
  for (; index.in_tree < index.names.size(); ++index.in_tree) tree_add(index, cls.psects, index.names[index.in_tree]);
  if (index.tree.empty()) return std::nullopt;
  std::uint32_t at = 0;
  std::size_t depth = 0;
  for (;;) {
    if (depth == stem.size()) return index.tree[at].first;
    const std::uint32_t child = child_with(index, index.tree[at], stem[depth]);
    if (child == 0) return std::nullopt;
    const std::string_view branch = name_of(cls.psects, index.tree[child].first);
    const std::size_t branch_end = index.tree[child].depth;
    for (++depth; depth < branch_end && depth < stem.size(); ++depth) {
      ++index.work;
      if (stem[depth] != branch[depth]) return std::nullopt;
    }
    if (depth == stem.size()) return index.tree[child].first;
    at = child;
  }
}

}  // namespace

namespace {

// class_record_psect on an indexed class, with the name's hash worked out
// beforehand (any value when there is no name).
void record_psect(MemoryClass& cls, std::optional<std::string_view> name, std::size_t hash, int unit,
                  std::optional<std::string_view> contents, std::uint32_t link, std::uint32_t load,
                  std::uint32_t length) {
  PsectIndex& index = cls.psect_index.get();
  PsectList& psects = cls.psects;

  if (psects.empty()) {
    const Number number = psects.add_last();
    PsectRecord& r = psects.at(number);
    if (name) psects.set_name(r, *name);
    r.unit = static_cast<std::uint8_t>(unit);
    if (contents) psects.set_contents(r, *contents);
    r.length = length;
    r.link_addr = link;
    r.load_addr = load;
    // The index described no records: the first is added to it as
    // index_rebuild would add it (a new class takes no rebuild).
    if (name) {
      index.work += name->size();
      add_name(index, number, hash);
    } else {
      index.first_unnamed = number;
    }
    index.any_contents = r.contents().has_value();
    index.indexed = 1;
    return;
  }

  // The first record of that name, else the last record.
  Number at = psects.last();
  bool same_name = false;
  if (name) {
    index.work += name->size();
    if (const std::optional<Number> first = first_named(index, psects, *name, hash)) {
      at = *first;
      same_name = true;
    }
  } else if (index.first_unnamed) {
    at = *index.first_unnamed;
    same_name = true;
  }

  if (!same_name || (length != 0 && psects.at(at).length != 0)) {
    const Number made = psects.add_after(at);
    at = made;
    PsectRecord& r = psects.at(made);
    if (!contents && name && index.any_contents) {
      if (const std::optional<Number> from = first_with_stem(cls, psect_stem(*name));
          from && psects.at(*from).contents())
        PsectList::share_contents(r, psects.at(*from));
    }
    // A record keeps the name it is made with: the index reads it.
    if (name) psects.set_name(r, *name);
    if (!same_name) {
      if (name)
        add_name(index, made, hash);
      else
        index.first_unnamed = made;
    }
    index.indexed = psects.size();
  }

  PsectRecord& r = psects.at(at);
  if (r.unit == 0) r.unit = static_cast<std::uint8_t>(unit);
  if (contents) psects.set_contents(r, *contents);
  if (r.contents()) index.any_contents = true;
  if (length != 0) {
    r.length = length;
    r.link_addr = link;
    r.load_addr = load;
  }
}

}  // namespace

void class_record_psect(MemoryClass* cls, std::optional<std::string_view> name, int unit,
                        std::optional<std::string_view> contents, std::uint32_t link,
                        std::uint32_t load, std::uint32_t length) {
  if (!cls) return;
  index_current(*cls);
  record_psect(*cls, name, name ? name_hash(*name) : 0, unit, contents, link, load, length);
}

void class_record_psects(MemoryClass* cls, int unit, std::span<const PsectLine> lines) {
  if (!cls) return;
  index_current(*cls);
  std::size_t characters = 0;
  for (const PsectLine& line : lines) characters += line.name.size();
  cls->psects.reserve(lines.size(), characters);
  // Where a name would be in the index is, in a large class, a place in
  // memory that no recent record was near: asking for the places of a
  // group of names before the first is needed lets the cache misses overlap
  // instead of each waiting for the one before. The hint changes nothing else.
  constexpr std::size_t group = 32;
  std::array<std::size_t, group> hashes;
  for (std::size_t start = 0; start < lines.size(); start += group) {
    const std::span<const PsectLine> part = lines.subspan(start, std::min(group, lines.size() - start));
    for (std::size_t i = 0; i < part.size(); ++i) {
      hashes[i] = name_hash(part[i].name);
      table_prefetch(cls->psect_index.get().by_name, hashes[i]);
    }
    for (std::size_t i = 0; i < part.size(); ++i)
      record_psect(*cls, part[i].name, hashes[i], unit, std::nullopt, part[i].link, part[i].load, part[i].length);
  }
  // A small class without contents texts gives its index back: remaking it
  // costs little, and a map of many small classes would otherwise keep one
  // for each of them.
  if (const PsectIndex* index = cls->psect_index.find();
      index && cls->psects.size() <= NameTable::few && !index->any_contents)
    cls->psect_index.drop();
}

std::optional<std::string> contents_text(const PsectRecord& record) {
  if (const std::optional<std::string_view> text = record.contents()) return std::string(*text);
  return std::nullopt;
}

std::uint64_t class_used(const MemoryClass& cls) {
  std::uint64_t total = 0;
  for (const PsectRecord& r : cls.psects) total += r.length;
  return total;
}

void class_sort_psects(MemoryClass& cls, int key) {
  if (key < 1 || key > 3) return;
  const PsectList& psects = cls.psects;
  const auto before = [key, &psects](Number a_number, Number b_number) {
    const PsectRecord& a = psects.at(a_number);
    const PsectRecord& b = psects.at(b_number);
    switch (key) {
      case 1:
        return a.link_addr < b.link_addr;
      case 2:
        return a.load_addr < b.load_addr;
      default:
        return a.length < b.length;
    }
  };
  // Records in order already (a report printed twice) keep their index.
  // Often only a few records at the end are out of order (the contents
  // texts recorded after the map): those are sorted on their own and merged
  // in, which keeps the order stable as merging puts the earlier records
  // first among equals.
  std::vector<Number> order = psects.order();
  const auto unsorted = std::is_sorted_until(order.begin(), order.end(), before);
  if (unsorted == order.end()) return;
  std::stable_sort(unsorted, order.end(), before);
  std::inplace_merge(order.begin(), unsorted, order.end(), before);
  cls.psects.set_order(order);
  // The next lookup rebuilds the index for the new order.
  if (PsectIndex* index = cls.psect_index.find()) index->indexed = static_cast<std::size_t>(-1);
}

double percent_of(double part, double whole) {
  if (whole == 0) return 0;
  return part / whole * 100.0;
}

// ---- linker options ----

// ---- units ----

const Unit unit_table[4] = {{"unit", 1}, {"bit", 1}, {"byte", 1}, {"word", 2}};

namespace {

const Unit& unit_row(int index) {
  if (index < 0 || index >= static_cast<int>(std::size(unit_table))) return unit_table[0];
  return unit_table[index];
}

}  // namespace

std::string unit_name(int index, unsigned long count) {
  std::string name = unit_row(index).name;
  if (count != 1) name += 's';
  return name;
}

}  // namespace tolvex
