#include "common/line_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace tolvex {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::tmpfile(), &std::fclose);
  std::fwrite(text.data(), 1, text.size(), f.get());
  std::rewind(f.get());
  LineReader reader(f.get());
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.next(line)) lines.emplace_back(line);
  return lines;
}

std::vector<std::string> lines_in_memory(const std::string& text) {
  LineReader reader{std::string_view(text)};
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.next(line)) lines.emplace_back(line);
  return lines;
}

TEST(LineReader, LinesWithTheirEnds) {
  const std::string long_line = std::string(200 * 1024, 'x') + "\n";  // longer than a block
  const std::string nul_line("a\0b\n", 4);
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"one\ntwo\n", {"one\n", "two\n"}},
      {"no end", {"no end"}},
      {"\n\n", {"\n", "\n"}},
      {"cr lf\r\nlast", {"cr lf\r\n", "last"}},
      {nul_line + "next\n", {nul_line, "next\n"}},
      {"a\n" + long_line + "b", {"a\n", long_line, "b"}},
      {long_line + long_line, {long_line, long_line}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lines_of(c.text), c.lines) << c.text.substr(0, 20);
    EXPECT_EQ(lines_in_memory(c.text), c.lines) << c.text.substr(0, 20);
  }
}

TEST(LineReader, ManyLinesAcrossBlocks) {
  std::string text;
  std::vector<std::string> expected;
  for (int i = 0; i < 30000; ++i) {
    expected.push_back(std::to_string(i) + std::string(static_cast<std::size_t>(i % 7), ' ') + "\n");
    text += expected.back();
  }
  EXPECT_EQ(lines_of(text), expected);
}

}  // namespace
}  // namespace tolvex
