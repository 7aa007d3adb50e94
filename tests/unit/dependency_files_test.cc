// Dependency files: the preprocessor's list as read, and the make rules as
// gcc -MD -MP writes them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/pipeline/dependency_files.h"
#include "tests/unit/make_reading.h"

namespace tolvex {
namespace {

TEST(MakeQuoted, AsGccQuotes) {
  const std::pair<const char*, const char*> cases[] = {
      {"main.c", "main.c"},
      {"my dir/a b.h", "my\\ dir/a\\ b.h"},
      {"d$x.h", "d$$x.h"},
      {"h#1.h", "h\\#1.h"},
      {"back\\ slash", "back\\\\\\ slash"},   // the backslash before a blank doubled
      {"two\\\\ b", "two\\\\\\\\\\ b"},
  };
  for (const auto& [name, quoted] : cases) EXPECT_EQ(make_quoted(name), quoted) << name;
  // Other backslashes stay as they are, and on Windows so does a drive's
  // colon.
  EXPECT_EQ(make_quoted("c:\\dir\\x y.h", PathStyle::Windows), "c:\\dir\\x\\ y.h");
}

// Where gcc's form does not read back: make takes a colon for the rule's
// (a header "col:on.h" stops the next make with "multiple target
// patterns"), and halves the backslashes before "#" too.
TEST(MakeQuoted, ColonsAndBackslashesBeforeHash) {
  const std::pair<const char*, const char*> cases[] = {
      {"col:on.h", "col\\:on.h"},
      {"c:/dir/x.h", "c\\:/dir/x.h"},  // no drive on POSIX
      {"x.h:", "x.h\\:"},
      {"a\\:b", "a\\\\\\:b"},
      {"a\\#b", "a\\\\\\#b"},
      {"a\\\\#b", "a\\\\\\\\\\#b"},
      {"\\$x", "\\$$x"},  // no backslash quotes a "$"
  };
  for (const auto& [name, quoted] : cases) EXPECT_EQ(make_quoted(name, PathStyle::Posix), quoted) << name;
  EXPECT_EQ(make_quoted("c:\\dir:x", PathStyle::Windows), "c:\\dir\\:x");
  EXPECT_EQ(make_quoted("ab:\\x", PathStyle::Windows), "ab\\:\\x");
}

// Names make reads as something else however they are written.
TEST(MakeQuoted, NamesMakeCannotReadBack) {
  const std::string refused[] = {
      "",          "tab\there",  "line\nend.h", "cr\r.h",    std::string("nul\0.h", 5),
      "eq=ual.h",  "pe%rc.h",    "se;mi.h",     "pi|pe.h",    "st*ar.h",
      "qu?est.h",  "br[ack].h",  "end\\",       "dir\\x\\",  "~user.h",
      "~",         "lib(x.obj)", "a(b)",        ".PHONY",     ".POSIX",
      ".SUFFIXES", ".DELETE_ON_ERROR", "./.PHONY", "./~user.h", ".//", "end ", " ",
  };
  for (const std::string& name : refused) EXPECT_EQ(make_quoted(name), std::nullopt) << name;
  const char* taken[] = {"pa(ren).h", "dir (x86)/in.h", "(x)", "a~b.h", ".hidden.h", ".Phony", "x)", "br]ack.h", "quo\"te'.h", "."};
  for (const char* name : taken) EXPECT_NE(make_quoted(name), std::nullopt) << name;
  EXPECT_EQ(make_rules({{"t.obj", {"t.c", "ok.h", "eq=ual.h"}}}), std::nullopt);
  EXPECT_EQ(make_rules({{"eq=ual.obj", {"t.c"}}}), std::nullopt);
  EXPECT_EQ(name_make_cannot_read({{"t.obj", {"t.c", "ok.h", "pe%c.h", "x;y.h"}}}), "pe%c.h");
  EXPECT_EQ(name_make_cannot_read({{"t.obj", {"t.c", "ok.h"}}}), std::nullopt);
  // A "(" before a later name that ends in ")": a group of archive members
  // to make ("pa(ren).h x)" reads as pa(ren).h) and pa(x)).
  EXPECT_EQ(name_make_cannot_read({{"t.obj", {"t.c", "pa(ren).h", "ok.h", "x)"}}}), "pa(ren).h");
  EXPECT_EQ(name_make_cannot_read({{"t.obj", {"t.c", "x)", "pa(ren).h"}}}), std::nullopt);
  EXPECT_EQ(name_make_cannot_read({{"t.obj", {"t.c", "pa(ren).h"}}, {"u.obj", {"u.c", "x)"}}}), std::nullopt);
}

// Every name that is taken reads back, in make's reading of an empty rule
// for it, as the name make gives the file.
TEST(MakeQuoted, ReadsBackAsTheSameName) {
  const char* names[] = {"main.c",   "my dir/a b.h", "d$x.h",   "h#1.h",    "back\\ slash", "two\\\\ b",
                         "col:on.h", "x.h:",         ":x",      "a\\:b",    "a\\#b",        "a\\\\#b",
                         "\\$x",     "$$",           "(x)",     "x)",       "a~b.h",        ".hidden.h",
                         "#",        "a  b",         "./x.h",   ".//x.h",   "quo\"te'.h",   "\xC3\xA9.h"};
  for (const char* name : names) {
    const auto quoted = make_quoted(name, PathStyle::Posix);
    ASSERT_TRUE(quoted) << name;
    const auto read = testing::read_make_rules(*quoted + ":\n");
    ASSERT_TRUE(read) << *quoted;
    EXPECT_EQ(*read, (std::vector<testing::MakeRule>{{{testing::make_file_name(name)}, {}}})) << *quoted;
  }
}

// Byte for byte what gcc 12 writes for these names with -MD -MP.
TEST(MakeRules, AsGccWritesThem) {
  const std::vector<DependencyRule> rules = {
      {"out dir.o",
       {"m a.c", "/usr/include/stdc-predef.h", "my dir/a b.h", "d$x.h", "h#1.h",
        "averyveryveryveryverylongheadernamethatgoesonandon1.h",
        "averyveryveryveryverylongheadernamethatgoesonandon2.h"}}};
  EXPECT_EQ(make_rules(rules, PathStyle::Posix),
            "out\\ dir.o: m\\ a.c /usr/include/stdc-predef.h my\\ dir/a\\ b.h d$$x.h \\\n"
            " h\\#1.h averyveryveryveryverylongheadernamethatgoesonandon1.h \\\n"
            " averyveryveryveryverylongheadernamethatgoesonandon2.h\n"
            "/usr/include/stdc-predef.h:\n"
            "my\\ dir/a\\ b.h:\n"
            "d$$x.h:\n"
            "h\\#1.h:\n"
            "averyveryveryveryverylongheadernamethatgoesonandon1.h:\n"
            "averyveryveryveryverylongheadernamethatgoesonandon2.h:\n");
}

TEST(MakeRules, SeveralObjectsShareTheEmptyRules) {
  EXPECT_EQ(make_rules({{"a.obj", {"a.c", "x.h", "y.h"}}, {"b.obj", {"b.c", "y.h"}}, {"c.obj", {"c.as"}}}),
            "a.obj: a.c x.h y.h\n"
            "b.obj: b.c y.h\n"
            "c.obj: c.as\n"
            "x.h:\n"
            "y.h:\n");
  // A name longer than a line stands alone on its continuation line.
  const std::string long_name(100, 'h');
  EXPECT_EQ(make_rules({{"t.obj", {"t.c", long_name}}}), "t.obj: t.c \\\n " + long_name + "\n" + long_name + ":\n");
}

TEST(DependencyList, WholeListsOnly) {
  using Names = std::vector<std::string>;
  EXPECT_EQ(parse_dependency_list("main.c\ncounter.h\n/inst/include/dspic.h\n", "main.c"),
            (Names{"main.c", "counter.h", "/inst/include/dspic.h"}));
  EXPECT_EQ(parse_dependency_list("my dir/a b.c\r\nx y.h\r\n", "my dir/a b.c"), (Names{"my dir/a b.c", "x y.h"}));
  EXPECT_EQ(parse_dependency_list("main.c\n", "main.c"), Names{"main.c"});
  const char* broken[] = {
      "",                       // nothing written
      "main.c\ncounter.h",      // cut short
      "main.c\n\ncounter.h\n",  // an empty name
      "other.c\ncounter.h\n",   // another source's
      "counter.h\nmain.c\n",
  };
  for (const char* text : broken) EXPECT_FALSE(parse_dependency_list(text, "main.c").has_value()) << text;
  EXPECT_FALSE(parse_dependency_list(std::string("main.c\nx\0y.h\n", 12), "main.c").has_value());
}

}  // namespace
}  // namespace tolvex
