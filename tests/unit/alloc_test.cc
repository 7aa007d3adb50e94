#include "driver/core/alloc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace tolvex {
namespace {

TEST(Alloc, EveryFormSharesOneHeap) {
  // stable_sort takes its buffer through the non-throwing new; the sanitizer
  // build reports a mismatch if that form and delete disagree.
  std::vector<std::string> words = {"b", "a", "c", "a"};
  std::stable_sort(words.begin(), words.end());
  EXPECT_EQ(words, (std::vector<std::string>{"a", "a", "b", "c"}));
  std::unique_ptr<int> zero(new (std::nothrow) int(0));
  ASSERT_TRUE(zero);
  void* empty = ::operator new(0);  // never an empty block
  EXPECT_NE(empty, nullptr);
  ::operator delete(empty);
}

}  // namespace
}  // namespace tolvex
