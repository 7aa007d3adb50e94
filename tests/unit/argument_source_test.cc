// Argument words from command files and standard input.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver/options/argument_source.h"
#include "driver/core/run.h"
#include "driver/core/run_end.h"
#include "driver/core/state.h"
#include "common/osdep.h"

namespace {

using Words = std::vector<std::string>;

std::string fixture(const char* name) {
  return std::string(TOLVEX_SOURCE_DIR) + "/tests/unit/fixtures/options/" + name;
}

class GetargsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    run.diag.set_message_output([this](std::string_view line) { messages.emplace_back(line); });
    ASSERT_TRUE(run.diag.open_catalogue(fixture("messages.txt")));
  }

  Words read(const std::string& text, bool terminal = false) {
    tolvex::FilePtr in(std::tmpfile());
    std::fwrite(text.data(), 1, text.size(), in.get());
    std::rewind(in.get());
    return tolvex::getargs(run, in.get(), terminal, "TOLVEX");
  }

  // The status the run ended with, or -1 when it went on.
  int settle_status(Words words) {
    try {
      result = tolvex::settle_arguments(run, std::move(words), "TOLVEX");
      return -1;
    } catch (const tolvex::RunEnd& end) {
      return end.status;
    }
  }

  std::vector<std::string> messages;
  Words result;
  tolvex::Run run;
};

TEST_F(GetargsTest, QuotesAndSeparators) {
  struct Case {
    std::string text;
    Words words;
  };
  const Case cases[] = {
      {"-D\"a b\" 'x.c'\n", {"", "-Da b", "x.c"}},
      {"  a\tb\n\nc  ", {"", "a", "b", "c"}},
      {"ab\"c d\"e", {"", "abc de"}},
      {"\"it's\" 'say \"hi\"'", {"", "it's", "say \"hi\""}},
      {"'' x", {"", "", "x"}},
      {"'a b\nc", {"", "a b\nc"}},  // an open quote runs to the end
      {"a\\\nb", {"", "a\\", "b"}},  // no continuation outside a terminal
      {"", {""}},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.text), c.words) << c.text;
  EXPECT_TRUE(messages.empty());
}

TEST_F(GetargsTest, LongWordIsCutWithOneMessage) {
  const Words words = read(std::string(300, 'a') + " " + std::string(255, 'b') + " c");
  ASSERT_EQ(words.size(), 4u);
  EXPECT_EQ(words[1], std::string(255, 'a'));
  EXPECT_EQ(words[2], std::string(255, 'b'));
  EXPECT_EQ(words[3], "c");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("(917) ", 0), 0u);
}

TEST_F(GetargsTest, TerminalReadsOneLineWithContinuation) {
  ::testing::internal::CaptureStderr();
  const Words words = read("a 'b\\\nc' d\\\ne\nf g\n", true);
  const std::string prompts = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(words, (Words{"", "a", "bc", "de"}));
  EXPECT_EQ(prompts, "TOLVEX> TOLVEX> TOLVEX> ");
}

TEST_F(GetargsTest, DosLineEndsAreLineEnds) {
  EXPECT_EQ(read("--output=intel\r\nz.c\r\n"), (Words{"", "--output=intel", "z.c"}));
}

TEST_F(GetargsTest, CommandFileReplacesEveryWord) {
  EXPECT_EQ(settle_status({"tolvex", "-V", "@" + fixture("cmds.txt"), "w.c", "@nosuchfile"}), -1);
  // The "@" word inside the file is an ordinary word.
  const Words expected = {"", "-Da b", "x.c", "--chip=30F6014", "@other.txt", "-Ipath with space", "y.c"};
  EXPECT_EQ(result, expected);
  // Warning 932 names the command line's words that count for nothing.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("(932) only the words of the command file " + fixture("cmds.txt") +
                                  " are used; these words of the command line are left out: -V w.c @nosuchfile",
                              0),
            0u)
      << messages[0];
}

TEST_F(GetargsTest, DroppedWordsAreNamedAsTheShellReadsThem) {
  EXPECT_EQ(settle_status({"tolvex", "@" + fixture("cmds.txt"), "-DMSG=a b", "it's.c"}), -1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("left out: " + tolvex::quote_for_shell("-DMSG=a b") + " " +
                             tolvex::quote_for_shell("it's.c") + " (warning)"),
            std::string::npos)
      << messages[0];
  // The command file alone: nothing is left out, and nothing is said.
  messages.clear();
  EXPECT_EQ(settle_status({"tolvex", "@" + fixture("cmds.txt")}), -1);
  EXPECT_TRUE(messages.empty());
}

TEST_F(GetargsTest, CommandLineWithoutAtSignStays) {
  const Words words = {"tolvex", "-V", "a@b.c"};
  EXPECT_EQ(settle_status(words), -1);
  EXPECT_EQ(result, words);
}

TEST_F(GetargsTest, AtSignAloneEndsTheRun) {
  EXPECT_EQ(settle_status({"tolvex", "x.c", "@"}), 1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("(931) ", 0), 0u);
}

TEST_F(GetargsTest, MissingCommandFileEndsTheRun) {
  for (const std::string& name : {std::string("/no/such/cmds"), std::string(TOLVEX_SOURCE_DIR)}) {
    messages.clear();
    EXPECT_EQ(settle_status({"tolvex", "@" + name}), 1) << name;
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("(141) ", 0), 0u);
    EXPECT_NE(messages[0].find("command"), std::string::npos);
    EXPECT_NE(messages[0].find(name), std::string::npos);
  }
}

}  // namespace
