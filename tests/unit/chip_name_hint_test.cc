#include "driver/chip/chip_name_hint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvex {
namespace {

using Names = std::vector<std::string>;

const Names chips = {"30F3014", "30F6010", "30F6011", "30F6012", "30F6013", "30F6014", "30F6014A",
                     "30F6015", "33FJ256GP710", "33EP512MU810", "24FJ1024GB610", "dsPIC33FJ64GP206"};

TEST(ClosestChipNames, Cases) {
  struct Case {
    const char* name;
    Names closest;
  };
  const Case cases[] = {
      // The data sheet's name of a chip the file writes as its part number.
      {"dsPIC30F6014", {"30F6014"}},
      {"DSPIC30F6014A", {"30F6014A"}},
      {"pic24fj1024gb610", {"24FJ1024GB610"}},
      {"dspic33ep512mu810", {"33EP512MU810"}},
      // ... and the other way round.
      {"33FJ64GP206", {"dsPIC33FJ64GP206"}},
      // A tail that ends more than one name (or one, after a prefix).
      {"14", {"30F3014", "30F6014"}},
      {"dsPIC6014A", {"30F6014A"}},
      // A character missing, one too many, one wrong, two swapped.
      {"30F601", {"30F6010", "30F6011", "30F6012", "30F6013", "30F6014", "30F6015"}},
      {"30F60144", {"30F6014", "30F6014A"}},
      {"30F6O14", {"30F6014"}},
      {"30F6041", {"30F6011", "30F6014"}},
      {"33FJ256GP701", {"33FJ256GP710"}},
      {"24fj1024gb61", {"24FJ1024GB610"}},
      // Nothing within a third of the name's length.
      {"30F6", {}},
      {"XYZ", {}},
      {"18F4550", {}},
      {"", {}},
      {"dsPIC", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(closest_chip_names(c.name, chips), c.closest);
  }
}

TEST(ClosestChipNames, AtMostTheLimitInFileOrder) {
  Names many;
  for (int i = 0; i < 20; ++i) many.push_back("30F60" + std::to_string(10 + i));
  const Names closest = closest_chip_names("30F60", many);
  ASSERT_EQ(closest.size(), chip_hint_limit);
  EXPECT_EQ(closest.front(), "30F6010");
  EXPECT_EQ(closest.back(), "30F6017");
}

}  // namespace
}  // namespace tolvex
