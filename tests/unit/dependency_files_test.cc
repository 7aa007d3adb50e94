// Dependency files: the preprocessor's list as read, and the make rules as
// gcc -MD -MP writes them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/pipeline/dependency_files.h"

namespace tolvex {
namespace {

TEST(MakeQuoted, AsGccQuotes) {
  const std::pair<const char*, const char*> cases[] = {
      {"main.c", "main.c"},
      {"my dir/a b.h", "my\\ dir/a\\ b.h"},
      {"tab\there", "tab\\\there"},
      {"d$x.h", "d$$x.h"},
      {"h#1.h", "h\\#1.h"},
      {"back\\ slash", "back\\\\\\ slash"},   // the backslash before a blank doubled
      {"two\\\\ b", "two\\\\\\\\\\ b"},
      {"c:\\dir\\x y.h", "c:\\dir\\x\\ y.h"},  // other backslashes stay as they are
      {"end\\", "end\\"},
  };
  for (const auto& [name, quoted] : cases) EXPECT_EQ(make_quoted(name), quoted) << name;
}

// Byte for byte what gcc 12 writes for these names with -MD -MP.
TEST(MakeRules, AsGccWritesThem) {
  const std::vector<DependencyRule> rules = {
      {"out dir.o",
       {"m a.c", "/usr/include/stdc-predef.h", "my dir/a b.h", "d$x.h", "h#1.h",
        "averyveryveryveryverylongheadernamethatgoesonandon1.h",
        "averyveryveryveryverylongheadernamethatgoesonandon2.h"}}};
  EXPECT_EQ(make_rules(rules),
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
