// The memory space, class and psect records of target memory.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/address_ranges.h"
#include "common/psect_list.h"

namespace tolvex {

// The units in which classes and psects count.
struct Unit {
  const char* name;
  unsigned size;  // in address units
};
extern const Unit unit_table[4];  // unit, bit, byte, word
// The row's name, plural unless count is 1. An index outside the table
// counts as row 0 ("unit").
std::string unit_name(int index, unsigned long count);
// Size of a unit in address units; 1 for an index outside the table.
inline unsigned unit_size(int index) {
  return index >= 0 && index < static_cast<int>(std::size(unit_table)) ? unit_table[index].size : 1;
}

// Distinct names held elsewhere, numbered from 0 in the order they were
// added and found by their hash. The first few are compared one by one with
// the low bits of their hashes; past those, in open addressing: a power of
// two of slots, at most half of them used, each holding a name's number
// plus 1 (0 for an empty slot) and the low bits of its hash.
struct NameTable {
  static constexpr std::size_t few = 16;
  struct Slot {
    std::uint32_t number = 0;
    std::uint32_t hash = 0;
  };
  std::size_t count = 0;
  std::array<std::uint32_t, few> few_hashes{};
  std::vector<Slot> slots;
};

// The record's contents text, if it has one.
std::optional<std::string> contents_text(const PsectRecord& record);

// Lookup aids of class_record_psect, so that it never rescans the class's
// records and each record costs about the length of the name it is given.
// They are rebuilt whenever they no longer describe the records (a copied
// class starts without them, a sorted one drops them, a small one may give
// them back). A record keeps its name once it has one.
struct PsectIndex {
  using Number = std::uint32_t;  // a record's number in its list
  // One branch of the prefix tree. The node stands for the first `depth`
  // characters of the name of record `first`, the first record whose name
  // begins with them; `lead` is the character that leads to it from its
  // parent.
  struct Node {
    Number first = 0;
    std::size_t depth = 0;
    std::uint32_t child = 0;    // first child; 0 for none (node 0 is the root)
    std::uint32_t sibling = 0;  // next child of the same parent
    char lead = 0;
  };

  std::vector<Number> names;  // the first record of each name, in list order
  NameTable by_name;          // their names
  std::optional<Number> first_unnamed;
  // Whether any record has a contents text; until one has, no stem is worth
  // looking up.
  bool any_contents = false;
  // The prefix tree over the first `in_tree` names, grown only when a name's
  // stem is asked for.
  std::vector<Node> tree;
  std::size_t in_tree = 0;
  std::size_t indexed = static_cast<std::size_t>(-1);  // records described
  // Characters read and branches followed by lookups: what the tests bound
  // to show that the cost grows with the names' length and no faster.
  std::uint64_t work = 0;

  PsectIndex() = default;
  PsectIndex(const PsectIndex&) {}
  PsectIndex& operator=(const PsectIndex&) {
    *this = PsectIndex();
    return *this;
  }
  PsectIndex(PsectIndex&&) = default;
  PsectIndex& operator=(PsectIndex&&) = default;
};

// A class's PsectIndex, made when a lookup needs it. A copy starts without
// one.
class PsectIndexCache {
 public:
  PsectIndexCache() = default;
  PsectIndexCache(const PsectIndexCache&) {}
  PsectIndexCache& operator=(const PsectIndexCache&) {
    index_.reset();
    return *this;
  }
  PsectIndexCache(PsectIndexCache&&) = default;
  PsectIndexCache& operator=(PsectIndexCache&&) = default;

  // The index, made empty (describing no records) if there was none.
  PsectIndex& get() {
    if (!index_) index_ = std::make_unique<PsectIndex>();
    return *index_;
  }
  // The index if there is one.
  PsectIndex* find() const { return index_.get(); }
  void drop() { index_.reset(); }

 private:
  std::unique_ptr<PsectIndex> index_;
};

struct MemoryClass {
  std::string name;
  int unit = 0;
  PsectList psects;
  RangeList include;
  // Shared with another class after class_restrict(..., share = true).
  std::shared_ptr<RangeList> exclude = std::make_shared<RangeList>();
  mutable PsectIndexCache psect_index;
};

// The first class of each name in a space, so that finding a class does not
// scan the space. Rebuilt whenever it no longer describes the classes (a
// copied space starts without it). A class keeps its name.
struct ClassIndex {
  std::vector<MemoryClass*> first;  // the first class of each name
  NameTable by_name;                // their names
  std::size_t indexed = static_cast<std::size_t>(-1);  // classes described

  ClassIndex() = default;
  ClassIndex(const ClassIndex&) {}
  ClassIndex& operator=(const ClassIndex&) {
    *this = ClassIndex();
    return *this;
  }
  ClassIndex(ClassIndex&&) = default;
  ClassIndex& operator=(ClassIndex&&) = default;
};

struct MemorySpace {
  std::string name;
  std::string description;
  std::list<MemoryClass> classes;  // in order of creation
  int unit = 0;
  ClassIndex class_index;
};

// The chain of memory spaces of a run; spaces are only ever appended and
// their addresses stay valid.
using SpaceChain = std::list<MemorySpace>;

MemorySpace& space_new(SpaceChain& chain, std::string_view name, std::string_view description, int unit);
// First space from `from` on (the whole chain when null) whose name equals
// `name` ignoring case.
MemorySpace* find_space(SpaceChain& chain, std::string_view name, const MemorySpace* from = nullptr);
// The class of that name in the space, or a new one appended.
MemoryClass& space_class(MemorySpace& space, std::string_view name, int unit);
// A new class appended to the space without a look for one of that name:
// for a caller that has found none (find_class), as the space must have none.
MemoryClass& space_add_class(MemorySpace& space, std::string_view name, int unit);
// First class named exactly `name`, in `from` and every later space (the
// whole chain when from is null).
MemoryClass* find_class(SpaceChain& chain, std::string_view name, const MemorySpace* from = nullptr);
inline const MemoryClass* find_class(const SpaceChain& chain, std::string_view name,
                                     const MemorySpace* from = nullptr) {
  return find_class(const_cast<SpaceChain&>(chain), name, from);
}

void class_add_range(MemoryClass& cls, int which, std::uint32_t lo, std::uint32_t hi, std::uint32_t piece);
void class_clear_ranges(MemoryClass& cls);
void class_restrict(MemoryClass& cls, MemoryClass& other, bool share);
RangeList class_ranges(const MemoryClass& cls);
std::uint32_t class_base(const MemoryClass& cls);  // 0xFFFFFFFF when empty
std::uint32_t class_top(const MemoryClass& cls);   // 0 when empty
std::uint64_t class_available(const MemoryClass& cls);
std::uint64_t space_available(const MemorySpace& space);

void class_record_psect(MemoryClass* cls, std::optional<std::string_view> name, int unit,
                        std::optional<std::string_view> contents, std::uint32_t link,
                        std::uint32_t load, std::uint32_t length);
// A psect line of a linker map: what the map reader records.
struct PsectLine {
  std::string_view name;
  std::uint32_t link = 0;
  std::uint32_t load = 0;
  std::uint32_t length = 0;
};
// class_record_psect(cls, line.name, unit, none, line.link, line.load,
// line.length) for each line in order, with the same result, but quicker
// over many lines of a large class.
void class_record_psects(MemoryClass* cls, int unit, std::span<const PsectLine> lines);
std::uint64_t class_used(const MemoryClass& cls);
void class_sort_psects(MemoryClass& cls, int key);  // 1 link, 2 load, 3 length; stable
double percent_of(double part, double whole);

}  // namespace tolvex
