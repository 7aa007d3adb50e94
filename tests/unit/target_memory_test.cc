#include "common/target_memory.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tolvex {
namespace {

RangeList list_of(std::initializer_list<AddressRange> nodes) { return RangeList(nodes); }

TEST(RangeAdd, MergeRules) {
  struct Case {
    const char* what;
    RangeList start;
    AddressRange add;
    std::uint32_t piece;
    bool merge;
    RangeList expect;
  };
  const Case cases[] = {
      {"continues a node", {{0, 0xF}}, {0x10, 0x1F}, 0, true, {{0, 0x1F}}},
      {"continuation without merge is a node", {{0, 0xF}}, {0x10, 0x1F}, 0, false, {{0, 0xF}, {0x10, 0x1F}}},
      {"covered", {{0, 0xF}}, {5, 8}, 0, true, {{0, 0xF}}},
      {"ends just before a node", {{4, 7}}, {0, 3}, 0, true, {{0, 3}, {4, 7}}},
      {"joins one node only", {{0, 0x10}, {0x20, 0x30}}, {5, 0x25}, 0, true, {{0, 0x25}, {0x20, 0x30}}},
      {"extends a node downwards", {{0x10, 0x20}}, {8, 0x18}, 0, false, {{8, 0x20}}},
      {"encloses a node", {{0x10, 0x20}}, {8, 0x28}, 0, false, {{8, 0x28}, {0x10, 0x20}}},
      {"at the end", {{0, 0xF}}, {0x40, 0x4F}, 0, true, {{0, 0xF}, {0x40, 0x4F}}},
      {"pieces into an empty list", {}, {0, 0x2FFFF}, 0x10000, false,
       {{0, 0xFFFF}, {0x10000, 0x1FFFF}, {0x20000, 0x2FFFF}}},
      {"short last piece", {}, {0, 0x17FFF}, 0x10000, false, {{0, 0xFFFF}, {0x10000, 0x17FFF}}},
      {"piece larger than the range", {}, {0, 0xFF}, 0x10000, false, {{0, 0xFF}}},
      {"pieces into a list with nodes go in whole", {{0, 0xF}}, {0x100, 0x2FFFF}, 0x10000, false,
       {{0, 0xF}, {0x100, 0x2FFFF}}},
      {"merged piece ends the addition", {}, {0, 0x2FFFF}, 0x10000, true, {{0, 0x1FFFF}}},
      {"top of the address space", {{0, 0xF}}, {0xFFFFFFF0, 0xFFFFFFFF}, 0, true,
       {{0, 0xF}, {0xFFFFFFF0, 0xFFFFFFFF}}},
      {"nothing continues 0xFFFFFFFF", {{0xFFFFFFF0, 0xFFFFFFFF}}, {0, 3}, 0, true,
       {{0, 3}, {0xFFFFFFF0, 0xFFFFFFFF}}},
  };
  for (const Case& c : cases) {
    RangeList list = c.start;
    range_add(list, c.add.lo, c.add.hi, c.piece, c.merge);
    EXPECT_EQ(list, c.expect) << c.what;
  }
}

TEST(RangeAdd, WholeAddressSpaceInPieces) {
  RangeList list;
  range_add(list, 0, 0xFFFFFFFF, 0x10000, false);
  ASSERT_EQ(list.size(), 0x10000u);
  EXPECT_EQ(list.back(), (AddressRange{0xFFFF0000, 0xFFFFFFFF}));
  EXPECT_EQ(range_count(list), 0x100000000ull);
}

TEST(RangeAddDeath, HighBelowLow) {
  RangeList list;
  EXPECT_DEATH(range_add(list, 5, 4, 0, false), "lists, line [0-9]+: hi >= lo");
}

TEST(RangeSubtract, NodeStructure) {
  struct Case {
    const char* what;
    RangeList include, exclude, expect;
  };
  const Case cases[] = {
      {"touching pieces stay apart", {{0, 0xFFFF}, {0x10000, 0x1FFFF}}, {{0, 0xFF}},
       {{0x100, 0xFFFF}, {0x10000, 0x1FFFF}}},
      {"a hole", {{0, 0xF}}, {{4, 7}}, {{0, 3}, {8, 0xF}}},
      {"no exclusion copies", {{0, 0xF}, {4, 5}}, {}, {{0, 0xF}, {4, 5}}},
      {"overlapping include nodes join", {{0, 0x20}, {0x10, 0x40}}, {{0x30, 0x30}}, {{0, 0x2F}, {0x31, 0x40}}},
      {"a later node continued after a gap", {{0, 0x20}, {0x10, 0x40}}, {{0x18, 0x1F}},
       {{0, 0x17}, {0x20, 0x40}}},
      {"enclosed node", {{0, 0x40}, {0x10, 0x20}}, {{0x50, 0x60}}, {{0, 0x40}}},
      {"all excluded", {{0x10, 0x20}}, {{0, 0xFF}}, {}},
      {"excluded from both ends", {{0x10, 0x20}}, {{0x10, 0x11}, {0x1F, 0x30}}, {{0x12, 0x1E}}},
      {"include not in order", {{0x100, 0x1FF}, {0, 0xFF}}, {{0x80, 0x17F}}, {{0, 0x7F}, {0x180, 0x1FF}}},
      {"unordered touching nodes", {{0x100, 0x1FF}, {0, 0xFF}}, {{0x300, 0x3FF}}, {{0, 0xFF}, {0x100, 0x1FF}}},
      {"earlier node reaches into a later one", {{0, 0xF}, {0x10, 0x1F}, {0x8, 0x14}}, {{0x2, 0x2}, {0x18, 0x18}},
       {{0, 1}, {3, 0x14}, {0x10, 0x17}, {0x19, 0x1F}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(range_subtract(c.include, c.exclude), c.expect) << c.what;
  }
}

// The walk the result must equal, address by address, for small inputs.
RangeList subtract_by_address(const RangeList& include, const RangeList& exclude) {
  if (exclude.empty()) return include;
  RangeList result;
  for (const AddressRange& n : include) {
    for (std::uint64_t a = n.lo; a <= n.hi; ++a) {
      const auto addr = static_cast<std::uint32_t>(a);
      if (!range_contains(addr, exclude)) range_add(result, addr, addr, 0, addr != n.lo);
    }
  }
  return result;
}

TEST(RangeSubtract, SameListAsTheAddressWalk) {
  std::uint32_t seed = 12345;
  const auto next = [&seed](std::uint32_t limit) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % limit;
  };
  for (int round = 0; round < 400; ++round) {
    RangeList include, exclude;
    const int nodes = 1 + static_cast<int>(next(5));
    for (int i = 0; i < nodes; ++i) {
      const std::uint32_t lo = next(64);
      range_add(include, lo, lo + next(24), next(3) == 0 ? 4 + next(8) : 0, next(2) == 0);
    }
    if (next(6) == 0) std::swap(include.front(), include.back());
    const int holes = static_cast<int>(next(4));
    for (int i = 0; i < holes; ++i) {
      const std::uint32_t lo = next(80);
      range_add(exclude, lo, lo + next(10), 0, true);
    }
    ASSERT_EQ(range_subtract(include, exclude), subtract_by_address(include, exclude)) << "round " << round;
  }
}

TEST(RangeSubtract, HugeRangesCostNoMoreThanSmallOnes) {
  // Done address by address this would take billions of steps.
  const RangeList whole = list_of({{0, 0xFFFFFFFE}});
  EXPECT_EQ(range_subtract(whole, list_of({{0, 0xFF}})), list_of({{0x100, 0xFFFFFFFE}}));
  EXPECT_EQ(range_subtract(whole, list_of({{0x10, 0x1F}, {0xFFFFFF00, 0xFFFFFFFF}})),
            list_of({{0, 0xF}, {0x20, 0xFFFFFEFF}}));
  EXPECT_EQ(range_subtract(list_of({{0, 0xFFFFFFFF}}), list_of({{5, 5}})), list_of({{0, 4}, {6, 0xFFFFFFFF}}));
  EXPECT_EQ(range_subtract(list_of({{0xFFFFFFF0, 0xFFFFFFFF}}), list_of({{0, 0}})),
            list_of({{0xFFFFFFF0, 0xFFFFFFFF}}));

  RangeList pieces;
  range_add(pieces, 0, 0xFFFFFFFF, 0x10000, false);
  const RangeList rest = range_subtract(pieces, list_of({{0, 0x7F}}));
  ASSERT_EQ(rest.size(), 0x10000u);
  EXPECT_EQ(rest.front(), (AddressRange{0x80, 0xFFFF}));
  EXPECT_EQ(rest.back(), (AddressRange{0xFFFF0000, 0xFFFFFFFF}));
}

TEST(RangeIntersect, PairsOfNodes) {
  EXPECT_EQ(range_intersect(list_of({{0, 0xFFFF}}), list_of({{0, 0xFFFF}, {0x10000, 0x17FFF}})),
            list_of({{0, 0xFFFF}}));
  EXPECT_EQ(range_intersect(list_of({{0, 0xFFFF}}), list_of({{0x100, 0x7FFF}})), list_of({{0x100, 0x7FFF}}));
  EXPECT_EQ(range_intersect(list_of({{0, 0x1F}}), list_of({{0x10, 0x2F}, {0x18, 0x40}})),
            list_of({{0x10, 0x1F}}));
  EXPECT_TRUE(range_intersect(list_of({{0, 0xF}}), list_of({{0x10, 0x1F}})).empty());
}

TEST(ParseRange, Values) {
  struct Case {
    const char* text;
    bool ok;
    std::vector<AddressRange> ranges;  // read before the end or the failure
  };
  const Case cases[] = {
      {"0-7FF,800-FFF", true, {{0, 0x7FF}, {0x800, 0xFFF}}},
      {"0,7FF", true, {{0, 0x7FF}}},
      {"0 7ff", true, {{0, 0x7FF}}},
      {"0x100-0x1FF", true, {{0x100, 0x1FF}}},
      {"100h-200h", true, {{0x100, 0x200}}},
      {"  10-20", true, {{0x10, 0x20}}},
      {"800-7FF", false, {}},
      {",100-200", false, {}},
      {"100", false, {}},
      {"zz-100", false, {}},
      {"0-FFFFFFFF", true, {{0, 0xFFFFFFFF}}},
      {"0-100000000", false, {}},
      {"0-F,20-1F", false, {{0, 0xF}}},
      {"", true, {}},
      {",,", true, {}},
  };
  for (const Case& c : cases) {
    std::optional<std::string_view> cursor = std::string_view(c.text);
    std::vector<AddressRange> got;
    bool ok = true;
    for (int guard = 0; guard < 10; ++guard) {
      std::optional<AddressRange> range;
      const auto before = cursor;
      if (!parse_range(cursor, range)) {
        ok = false;
        EXPECT_EQ(cursor, before) << c.text << ": the cursor stays on failure";
        break;
      }
      if (!range) break;
      got.push_back(*range);
    }
    EXPECT_EQ(ok, c.ok) << c.text;
    EXPECT_EQ(got, c.ranges) << c.text;
  }
}

TEST(ParseRangeList, SignsAndFailures) {
  struct Case {
    const char* text;
    bool ok;
    std::vector<std::pair<char, AddressRange>> calls;
  };
  const Case cases[] = {
      {"-1000-1FFF,2000-2FFF,+3000-3FFF", true,
       {{'-', {0x1000, 0x1FFF}}, {'-', {0x2000, 0x2FFF}}, {'+', {0x3000, 0x3FFF}}}},
      {"0-FF", true, {{'+', {0, 0xFF}}}},
      {"0x100-0x1FF", false, {}},
      {"100 - 1FF", false, {}},
      {"", false, {}},
      {"0-FF,", false, {{'+', {0, 0xFF}}}},
      {"0-FF,200-1FF", false, {{'+', {0, 0xFF}}}},
      {"-", false, {}},
      {"10-", false, {}},
      {"1-100000000", false, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<char, AddressRange>> calls;
    const bool ok = parse_range_list(
        c.text, [&](std::uint32_t lo, std::uint32_t hi) { calls.push_back({'+', {lo, hi}}); },
        [&](std::uint32_t lo, std::uint32_t hi) { calls.push_back({'-', {lo, hi}}); });
    EXPECT_EQ(ok, c.ok) << c.text;
    EXPECT_EQ(calls, c.calls) << c.text;
  }
}

MemoryClass class_with(const char* name, RangeList include, RangeList exclude = {}) {
  MemoryClass cls;
  cls.name = name;
  cls.include = std::move(include);
  *cls.exclude = std::move(exclude);
  return cls;
}

TEST(ClassLinkerOption, GroupsAndSingleRanges) {
  RangeList code;
  range_add(code, 0, 0x2FFFF, 0x10000, false);
  EXPECT_EQ(class_linker_option(class_with("CODE", code, {{0, 0xFF}})), "-ACODE=0100h-0FFFFh,010000h-01FFFFhx2");
  EXPECT_EQ(class_linker_option(class_with("CODE", code)), "-ACODE=00h-0FFFFhx3");
  EXPECT_EQ(class_linker_option(class_with("VECTORS", {{0, 0x7F}})), "-AVECTORS=00h-07Fh");
  EXPECT_EQ(class_linker_option(class_with("X", {{0, 0xF}, {0x20, 0x2F}, {0x30, 0x3F}, {0x50, 0x50}})),
            "-AX=00h-0Fh,020h-02Fhx2,050h-050h");
  // Equal sizes that do not touch are separate groups.
  EXPECT_EQ(class_linker_option(class_with("X", {{0, 0xF}, {0x11, 0x20}})), "-AX=00h-0Fh,011h-020h");
  EXPECT_EQ(class_linker_option(class_with("TOP", {{0xFFFFFF00, 0xFFFFFFFF}})), "-ATOP=0FFFFFF00h-0FFFFFFFFh");
  EXPECT_EQ(class_linker_option(class_with("NONE", {{0, 0xF}}, {{0, 0xF}})), std::nullopt);
  EXPECT_EQ(class_linker_option(class_with("EMPTY", {})), std::nullopt);
}

TEST(ClassRanges, BaseTopAvailable) {
  const MemoryClass empty = class_with("E", {});
  EXPECT_EQ(class_base(empty), 0xFFFFFFFFu);
  EXPECT_EQ(class_top(empty), 0u);
  EXPECT_EQ(class_available(empty), 0u);
  const MemoryClass x = class_with("XDATA", {{0x800, 0x17FF}}, {{0x800, 0x84F}});
  EXPECT_EQ(class_base(x), 0x850u);
  EXPECT_EQ(class_top(x), 0x17FFu);
  EXPECT_EQ(class_available(x), 0x17FFu - 0x850 + 1);
  EXPECT_EQ(class_available(class_with("ALL", {{0, 0xFFFFFFFF}})), 0x100000000ull);
}

TEST(Classes, RestrictSharesTheExclusionList) {
  SpaceChain chain;
  MemorySpace& code = space_new(chain, "code", "Program space", 3);
  MemoryClass& flash = space_class(code, "CODE", 3);
  class_add_range(flash, 0, 0, 0x17FFF, 0x10000);
  MemoryClass& near = space_class(code, "NEARCODE", 3);
  class_add_range(near, 0, 0, 0xFFFF, 0);
  class_add_range(flash, 1, 0, 0x7F, 0);
  class_restrict(near, flash, true);
  EXPECT_EQ(class_linker_option(near), "-ANEARCODE=080h-0FFFFh");
  class_add_range(flash, 1, 0x80, 0xFF, 0);
  EXPECT_EQ(class_linker_option(near), "-ANEARCODE=0100h-0FFFFh");
  EXPECT_EQ(class_linker_option(flash), "-ACODE=0100h-0FFFFh,010000h-017FFFh");
  EXPECT_EQ(&space_class(code, "CODE", 0), &flash);
  EXPECT_EQ(flash.unit, 3);
  // Clearing one class leaves the other's exclusions alone.
  class_clear_ranges(near);
  EXPECT_EQ(class_linker_option(flash), "-ACODE=0100h-0FFFFh,010000h-017FFFh");
}

TEST(Classes, FindAcrossSpaces) {
  SpaceChain chain;
  MemorySpace& code = space_new(chain, "code", "Program space", 3);
  MemorySpace& data = space_new(chain, "data", "Data space", 2);
  MemorySpace& mapped = space_new(chain, "data", "Mapped data", 2);
  MemoryClass& xdata = space_class(data, "XDATA", 2);
  MemoryClass& mconst = space_class(mapped, "MCONST", 2);
  EXPECT_EQ(find_class(chain, "MCONST", &code), &mconst);
  EXPECT_EQ(find_class(chain, "XDATA", &mapped), nullptr);
  EXPECT_EQ(find_class(chain, "XDATA"), &xdata);
  EXPECT_EQ(find_class(chain, "xdata"), nullptr);
  EXPECT_EQ(find_space(chain, "DATA"), &data);
  EXPECT_EQ(find_space(chain, "data", &mapped), &mapped);
  EXPECT_EQ(find_space(chain, "none"), nullptr);
}

std::vector<std::string> names_of(const MemoryClass& cls) {
  std::vector<std::string> out;
  for (const PsectRecord& r : cls.psects) out.push_back(r.name.value_or("<none>"));
  return out;
}

TEST(RecordPsect, AddingAndFilling) {
  MemoryClass cls = class_with("CODE", {});
  class_record_psect(&cls, "text", 3, std::nullopt, 0, 0, 0);
  class_record_psect(&cls, "text", 0, std::nullopt, 0x100, 0x100, 0x1A4);
  ASSERT_EQ(cls.psects.size(), 1u);
  EXPECT_EQ(cls.psects.front().length, 0x1A4u);
  EXPECT_EQ(cls.psects.front().link_addr, 0x100u);
  class_record_psect(&cls, "init", 3, std::nullopt, 0x300, 0x300, 8);
  class_record_psect(&cls, "text", 0, std::nullopt, 0x400, 0x400, 0x20);
  EXPECT_EQ(names_of(cls), (std::vector<std::string>{"text", "text", "init"}));
  EXPECT_EQ(std::next(cls.psects.begin())->length, 0x20u);
  // An update without a length fills the first record and keeps its map values.
  class_record_psect(&cls, "text", 3, "Program and library code", 0, 0, 0);
  EXPECT_EQ(cls.psects.front().contents, "Program and library code");
  EXPECT_EQ(cls.psects.front().length, 0x1A4u);
  EXPECT_EQ(class_used(cls), 0x1A4u + 8 + 0x20);
  class_record_psect(nullptr, "text", 3, std::nullopt, 0, 0, 0);
}

TEST(RecordPsect, ContentsFromTheStem) {
  MemoryClass cls = class_with("CODE", {});
  class_record_psect(&cls, "text", 3, "Program and library code", 0, 0, 0);
  class_record_psect(&cls, "vector_1", 3, "Vector one", 0, 0, 0);
  class_record_psect(&cls, "text3", 0, std::nullopt, 0x200, 0x200, 0x10);
  class_record_psect(&cls, "vector_12", 0, std::nullopt, 0, 0, 4);
  class_record_psect(&cls, "bss", 0, std::nullopt, 0, 0, 4);
  auto it = cls.psects.begin();
  EXPECT_EQ(it->contents, "Program and library code");
  EXPECT_EQ((++it)->contents, "Vector one");
  EXPECT_EQ((++it)->contents, "Program and library code");
  EXPECT_EQ((++it)->contents, std::nullopt);  // vector_12 keeps its digits
  EXPECT_EQ((++it)->contents, std::nullopt);
  EXPECT_EQ(psect_contents_for(cls, "text12"), "Program and library code");
  EXPECT_EQ(psect_contents_for(cls, "data"), std::nullopt);
}

TEST(RecordPsect, StemAskedBeforeItsFirstRecord) {
  MemoryClass cls = class_with("CODE", {});
  class_record_psect(&cls, "bss", 2, std::nullopt, 0, 0, 0);
  EXPECT_EQ(psect_contents_for(cls, "text1"), std::nullopt);
  class_record_psect(&cls, "text", 3, "code", 0, 0, 0);
  EXPECT_EQ(psect_contents_for(cls, "text1"), "code");
  class_record_psect(&cls, "text1", 0, std::nullopt, 0, 0, 2);
  EXPECT_EQ(cls.psects.back().contents, "code");
}

TEST(RecordPsect, ManyRecordsAndSorting) {
  MemoryClass cls = class_with("CODE", {});
  for (std::uint32_t i = 0; i < 2000; ++i) {
    class_record_psect(&cls, "fn_" + std::to_string(i), 3, std::nullopt, 2000 - i, 2000 - i, 2);
  }
  ASSERT_EQ(cls.psects.size(), 2000u);
  class_sort_psects(cls, 1);
  EXPECT_EQ(cls.psects.front().name, "fn_1999");
  class_record_psect(&cls, "fn_0", 0, "last", 0, 0, 0);
  EXPECT_EQ(cls.psects.back().contents, "last");
  // A copy has records of its own.
  MemoryClass copy = cls;
  class_record_psect(&copy, "fn_0", 0, "copied", 0, 0, 0);
  EXPECT_EQ(cls.psects.back().contents, "last");
  EXPECT_EQ(copy.psects.back().contents, "copied");
}

TEST(RecordPsect, SortIsStable) {
  MemoryClass cls = class_with("DATA", {});
  class_record_psect(&cls, "a", 2, std::nullopt, 0x20, 0x10, 4);
  class_record_psect(&cls, "b", 2, std::nullopt, 0x10, 0x10, 4);
  class_record_psect(&cls, "c", 2, std::nullopt, 0x10, 0x30, 2);
  class_sort_psects(cls, 1);
  EXPECT_EQ(names_of(cls), (std::vector<std::string>{"b", "c", "a"}));
  class_sort_psects(cls, 2);
  EXPECT_EQ(names_of(cls), (std::vector<std::string>{"b", "a", "c"}));
  class_sort_psects(cls, 3);
  EXPECT_EQ(names_of(cls), (std::vector<std::string>{"c", "b", "a"}));
  class_sort_psects(cls, 9);
  EXPECT_EQ(names_of(cls), (std::vector<std::string>{"c", "b", "a"}));
}

TEST(Spaces, LinkerOptionsAndAvailable) {
  SpaceChain chain;
  MemorySpace& vec = space_new(chain, "vectors", "Interrupt Vectors", 3);
  class_add_range(space_class(vec, "VECTORS", 3), 0, 0, 0x7F, 0);
  space_class(vec, "EMPTY", 3);
  class_add_range(space_class(vec, "MORE", 3), 0, 0x80, 0xFF, 0);
  EXPECT_EQ(space_linker_options(vec), (std::vector<std::string>{"-AVECTORS=00h-07Fh", "-AMORE=080h-0FFh"}));
  EXPECT_EQ(space_available(vec), 0x100u);
  EXPECT_DOUBLE_EQ(percent_of(1, 4), 25.0);
  EXPECT_DOUBLE_EQ(percent_of(1, 0), 0.0);
}

}  // namespace
}  // namespace tolvex
