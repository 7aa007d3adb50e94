// File names in the simulated passes' text: the quoted form of line markers
// and the assembler's file directive, read back whole whatever bytes the
// name holds.
#include "passlib.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST(PassNames, QuotedNamesReadBackWhole) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"main.c", "\"main.c\""},
      {"dir x/bad name.c", "\"dir x/bad name.c\""},
      {"say \"hi\".c", "\"say \\\"hi\\\".c\""},
      {"C:\\src\\main.c", "\"C:\\\\src\\\\main.c\""},
      {"#1 $HOME 100%d;x.c", "\"#1 $HOME 100%d;x.c\""},
      {"caf\xc3\xa9.c", "\"caf\xc3\xa9.c\""},
      {"caf\xe9.c", "\"caf\xe9.c\""},
      {"tab\there\nnew\x7f", "\"tab\\011here\\012new\\177\""},
      {"\\", "\"\\\\\""},
      {"", "\"\""},
  };
  for (const auto& [name, quoted] : cases) {
    EXPECT_EQ(passes::quote_name(name), quoted) << name;
    std::size_t pos = 0;
    EXPECT_EQ(passes::read_quoted_name(quoted + " 2", pos), name) << quoted;
    EXPECT_EQ(pos, quoted.size()) << quoted;
  }
}

TEST(PassNames, ReadsWhatOtherToolsWrite) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"\"a\\qb\"", "aqb"},        // an unknown escape stands for its character
      {"\"\\101\\0619\"", "A19"},  // at most three octal digits
      {"\"open", std::nullopt},
      {"\"ends in \\\"", std::nullopt},
      {"unquoted", std::nullopt},
  };
  for (const auto& [text, want] : cases) {
    std::size_t pos = 0;
    EXPECT_EQ(passes::read_quoted_name(text, pos), want) << text;
  }
}

TEST(PassNames, LineMarkers) {
  struct Case {
    std::string text;
    std::optional<int> line;
    std::optional<std::string> file;
  };
  const std::vector<Case> cases = {
      {"# 1 \"main.c\"", 1, "main.c"},
      {"# 12 \"dir x/say \\\"hi\\\".c\" 2", 12, "dir x/say \"hi\".c"},
      {"  #  7 \"a b.h\"", 7, "a b.h"},
      {"#\t3\t\"t.c\"", 3, "t.c"},
      {"# 40", 40, std::nullopt},
      {"#pragma x", std::nullopt, std::nullopt},
      {"#line 4 \"x.c\"", std::nullopt, std::nullopt},
      {"# 4x \"x.c\"", std::nullopt, std::nullopt},
      {"# 4\"x.c\"", std::nullopt, std::nullopt},
      {"# 4 \"x.c", std::nullopt, std::nullopt},
      {"# 4 x.c", std::nullopt, std::nullopt},
      {"int x; # 1 \"a\"", std::nullopt, std::nullopt},
      {"# 99999999999 \"big.c\"", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto marker = passes::line_marker(c.text);
    ASSERT_EQ(marker.has_value(), c.line.has_value()) << c.text;
    if (!marker) continue;
    EXPECT_EQ(marker->line, *c.line) << c.text;
    EXPECT_EQ(marker->file, c.file) << c.text;
  }
}

}  // namespace
