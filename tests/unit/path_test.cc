#include "common/path.h"

#include <gtest/gtest.h>

namespace tolvex {
namespace {

constexpr auto W = PathStyle::Windows;
constexpr auto P = PathStyle::Posix;

TEST(PathJoin, DropsOneSeparatorEachSide) {
  EXPECT_EQ(path_join("C:\\", "x", W), "C:\\x");
  EXPECT_EQ(path_join("dir", "\\x", W), "dir\\x");
  EXPECT_EQ(path_join("dir\\\\", "\\\\x", W), "dir\\\\\\x");
  EXPECT_EQ(path_join("dir/", "x", W), "dir/\\x");  // slashes are not separators here
  EXPECT_EQ(path_join("", "x", W), std::nullopt);
  EXPECT_EQ(path_join("/usr/", "/x", P), "/usr/x");
  EXPECT_EQ(path_join("build", "main.obj", P), "build/main.obj");
  EXPECT_EQ(path_join("", "x", P), std::nullopt);
}

TEST(PathNormalise, WindowsRules) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"C:\\a\\.\\b\\..\\c", "C:\\a\\c"},
      {"a\\.\\.\\b", "a\\b"},
      {"x\\..\\y", "\\y"},
      {"C:\\..\\y", "\\y"},
      {"a\\b\\c\\..\\..\\d", "a\\d"},
      {".\\a", ".\\a"},       // a leading ".\" stays
      {"a\\b\\..", "a\\b\\.."},  // a trailing "\.." without separator stays
      {"a/./b", "a/./b"},     // slashes are left alone
  };
  for (const auto& c : cases) {
    std::string s = c.in;
    path_normalise(s, W);
    EXPECT_EQ(s, c.out) << c.in;
  }
}

TEST(PathNormalise, PosixRules) {
  std::string s = "/home/u/./src/../main.c";
  path_normalise(s, P);
  EXPECT_EQ(s, "/home/u/main.c");
}

TEST(PathAbsolute, BothStyles) {
  EXPECT_TRUE(path_is_absolute("C:x", W));
  EXPECT_TRUE(path_is_absolute("\\\\srv\\p", W));
  EXPECT_FALSE(path_is_absolute("\\x", W));
  EXPECT_FALSE(path_is_absolute("x", W));
  EXPECT_EQ(path_absolute("C:\\x\\..\\y", "D:\\cwd", W), "C:\\y");
  EXPECT_EQ(path_absolute("\\\\srv\\p", "D:\\cwd", W), "\\\\srv\\p");
  EXPECT_EQ(path_absolute("\\x", "D:\\cwd", W), "D:\\cwd\\x");
  EXPECT_EQ(path_absolute("src\\..\\m.c", "D:\\cwd", W), "D:\\cwd\\m.c");
  EXPECT_TRUE(path_is_absolute("/x", P));
  EXPECT_FALSE(path_is_absolute("C:x", P));
  EXPECT_EQ(path_absolute("../m.c", "/home/u/src", P), "/home/u/m.c");
  EXPECT_EQ(path_absolute("./a/../m.c", "/w", P), "/w/m.c");
}

TEST(PathSplit, SeparatorOrder) {
  struct Case {
    const char* path;
    const char* base;
    std::optional<std::string> dir;
  } windows[] = {
      {"main.c", "main.c", std::nullopt},
      {"C:\\dir\\file", "file", "C:\\dir"},
      {"C:\\file", "file", "C:"},
      {"C:file", "file", "C"},
      {"C:\\dir/file", "dir/file", "C:"},  // a backslash wins over a later slash
      {"bin/app.hex", "app.hex", "bin"},
  };
  for (const auto& c : windows) {
    EXPECT_EQ(path_basename(c.path, W), c.base) << c.path;
    EXPECT_EQ(path_dirname(c.path, W), c.dir) << c.path;
  }
  EXPECT_EQ(path_basename("a\\b/c", P), "c");
  EXPECT_EQ(path_dirname("a\\b", P), std::nullopt);
  EXPECT_EQ(path_dirname("bin/app.hex", P), "bin");
  EXPECT_EQ(path_dirname("/main.c", P), "/");
}

// Each quoted word must come back unchanged through the Microsoft C
// run-time's command-line parser; this is that parser.
std::string parse_windows_arg(const std::string& s) {
  std::string out;
  bool quoted = false;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = 0;
    while (i < s.size() && s[i] == '\\') ++n, ++i;
    if (i < s.size() && s[i] == '"') {
      out.append(n / 2, '\\');
      if (n % 2) {
        out.push_back('"');
      } else {
        quoted = !quoted;
      }
      ++i;
    } else {
      out.append(n, '\\');
      if (i < s.size()) out.push_back(s[i++]);
    }
  }
  EXPECT_FALSE(quoted);
  return out;
}

TEST(QuoteWindowsArg, SurvivesTheRuntimeParser) {
  const char* words[] = {"plain", "with space", "tab\there", "say \"hi\"",
                         "C:\\dir with space\\", "a\\\\b", "end\\", "", "\\\"", "x\\\"y"};
  for (const char* w : words) {
    const std::string q = quote_windows_arg(w);
    EXPECT_EQ(parse_windows_arg(q), w) << q;
  }
  EXPECT_EQ(quote_windows_arg("plain"), "plain");
  EXPECT_EQ(quote_windows_arg("a b"), "\"a b\"");
  EXPECT_EQ(quote_windows_arg("C:\\my dir\\"), "\"C:\\my dir\\\\\"");
  EXPECT_EQ(quote_windows_arg(""), "\"\"");
}

}  // namespace
}  // namespace tolvex
