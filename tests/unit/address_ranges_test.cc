#include "common/address_ranges.h"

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

// RangeAdder leaves exactly the nodes that one range_add per range leaves,
// on lists as range_add builds them (touching, overlapping and enclosing
// nodes, pieces, the ends of the address space) and on one that is not in
// its order.
TEST(RangeAdder, SameListAsRangeAddOneByOne) {
  std::uint32_t seed = 2024;
  const auto next = [&seed](std::uint32_t limit) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % limit;
  };
  // Small addresses crowd the nodes; now and then one at the top of the space.
  const auto address = [&](std::uint32_t limit) {
    return next(16) == 0 ? max_address - next(8) : next(limit);
  };
  for (int round = 0; round < 3000; ++round) {
    RangeList start;
    const int nodes = static_cast<int>(next(6));
    for (int i = 0; i < nodes; ++i) {
      const std::uint32_t lo = address(96);
      const std::uint32_t hi = lo > max_address - 24 ? max_address : lo + next(24);
      range_add(start, lo, hi, next(4) == 0 ? 4 + next(8) : 0, next(2) == 0);
    }
    if (start.size() > 1 && next(10) == 0) std::swap(start.front(), start.back());
    RangeList one_by_one = start;
    RangeAdder adder(start);
    const int adds = 1 + static_cast<int>(next(12));
    std::string trail;
    for (int i = 0; i < adds; ++i) {
      const std::uint32_t lo = address(128);
      const std::uint32_t hi = lo > max_address - 40 ? max_address - next(2) * (max_address - lo) : lo + next(40);
      const bool merge = next(3) != 0;
      range_add(one_by_one, lo, hi, 0, merge);
      adder.add(lo, hi, merge);
      trail += " " + std::to_string(lo) + "-" + std::to_string(hi) + (merge ? "m" : "");
    }
    ASSERT_EQ(adder.list(), one_by_one) << "round " << round << ":" << trail;
  }
}

TEST(RangeAdder, ManyRangesInAnyOrder) {
  // Ascending, descending and nested: each range added in logarithmic time.
  const std::uint32_t count = 200000;
  RangeAdder ascending({}), descending({}), nested({});
  for (std::uint32_t i = 0; i < count; ++i) {
    ascending.add(4 * i, 4 * i + 1, true);
    descending.add(4 * (count - i), 4 * (count - i) + 1, true);
    nested.add(count - i, count + i, false);
  }
  const RangeList up = ascending.list(), down = descending.list(), in = nested.list();
  ASSERT_EQ(up.size(), count);
  EXPECT_EQ(up.back(), (AddressRange{4 * (count - 1), 4 * (count - 1) + 1}));
  ASSERT_EQ(down.size(), count);
  EXPECT_EQ(down.front(), (AddressRange{4, 5}));
  // Every wider range encloses the node before it and goes in front of it.
  ASSERT_EQ(in.size(), count);
  EXPECT_EQ(in.front(), (AddressRange{1, 2 * count - 1}));
  EXPECT_EQ(in.back(), (AddressRange{count, count}));
}

TEST(RangeAdderDeath, HighBelowLow) {
  RangeAdder adder({});
  EXPECT_DEATH(adder.add(5, 4, false), "lists, line [0-9]+: hi >= lo");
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

bool range_contains(std::uint32_t address, const RangeList& list) {
  for (const AddressRange& n : list)
    if (address >= n.lo && address <= n.hi) return true;
  return false;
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

}  // namespace
}  // namespace tolvex
