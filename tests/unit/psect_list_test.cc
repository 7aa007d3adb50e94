#include "common/psect_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tolvex {
namespace {

// The names in list order, "-" for a record without one.
std::vector<std::string> names(const PsectList& list) {
  std::vector<std::string> out;
  for (const PsectRecord& r : list) out.emplace_back(r.name().value_or("-"));
  return out;
}

std::uint32_t add(PsectList& list, const std::string& name, std::uint32_t after = PsectList::none) {
  const std::uint32_t n = after == PsectList::none ? list.add_last() : list.add_after(after);
  list.set_name(list.at(n), name);
  list.at(n).length = n;
  return n;
}

TEST(PsectList, RecordsKeepTheirNumbersNamesAndOrder) {
  PsectList list;
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.begin(), list.end());
  // Enough records and characters that the block and the name pieces grow
  // many times over, with records put after earlier ones as well.
  std::vector<std::string> expected;
  const std::uint32_t a = add(list, "a");
  add(list, "c");
  add(list, "b", a);
  expected = {"a", "b", "c"};
  for (int i = 0; i < 3000; ++i) {
    const std::string name = "name_" + std::to_string(i) + std::string(static_cast<std::size_t>(i % 300), 'x');
    add(list, name);
    expected.push_back(name);
  }
  // Names about as long as a record's count of characters can hold, and
  // longer, which keep their size beside their characters.
  for (const std::size_t size : {65534u, 65535u, 65536u, 1000000u}) {
    const std::string name(size, static_cast<char>('a' + size % 26));
    add(list, name);
    expected.push_back(name);
  }
  add(list, "", 2);  // after "b", without characters but with a name
  expected.insert(expected.begin() + 2, "");
  const std::uint32_t unnamed = list.add_after(a);
  expected.insert(expected.begin() + 1, "-");
  EXPECT_EQ(names(list), expected);
  EXPECT_EQ(list.size(), expected.size());
  EXPECT_EQ(list.at(2).name(), "b");
  EXPECT_EQ(list.at(2).length, 2u);
  EXPECT_EQ(list.at(unnamed).name(), std::nullopt);
  EXPECT_EQ(list.back().name(), expected.back());

  // A new order, and the order of the numbers again.
  std::vector<std::uint32_t> order = list.order();
  std::reverse(order.begin(), order.end());
  list.set_order(order);
  EXPECT_EQ(list.front().name(), expected.back());
  EXPECT_EQ(list.back().name(), "a");
  std::vector<std::uint32_t> numbered(list.size());
  for (std::uint32_t i = 0; i < numbered.size(); ++i) numbered[i] = i;
  list.set_order(numbered);
  EXPECT_EQ(list.front().name(), "a");
  EXPECT_EQ(list.at(list.next(0)).name(), "c");
  EXPECT_EQ(list.next(list.last()), PsectList::none);
}

TEST(PsectList, CopiesOutliveTheOriginalAndMovesLeaveItEmpty) {
  auto list = std::make_unique<PsectList>();
  add(*list, "first");
  list->set_contents(list->at(0), "text");
  add(*list, "second");
  PsectList::share_contents(list->at(1), list->at(0));
  PsectList copy = *list;
  // The copy's own records go into characters of its own.
  add(copy, "third");
  add(*list, "other");
  list.reset();
  EXPECT_EQ(names(copy), (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_EQ(copy.at(1).contents(), "text");
  EXPECT_EQ(copy.at(2).contents(), std::nullopt);

  PsectList moved = std::move(copy);
  // What is left is empty and usable.
  EXPECT_TRUE(copy.empty());
  EXPECT_EQ(copy.begin(), copy.end());
  add(copy, "again");
  EXPECT_EQ(names(copy), std::vector<std::string>{"again"});
  EXPECT_EQ(names(moved), (std::vector<std::string>{"first", "second", "third"}));
}

TEST(PsectList, ReservedRoomMovesNothing) {
  PsectList list;
  add(list, "x");
  list.reserve(100, 1000);
  const PsectRecord* first = &list.at(0);
  for (int i = 0; i < 100; ++i) add(list, std::string(10, static_cast<char>('a' + i % 26)));
  EXPECT_EQ(first, &list.at(0));
  EXPECT_EQ(list.size(), 101u);
}

}  // namespace
}  // namespace tolvex
