#include "driver/diagnostics/pass_messages.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "passes/passlib.h"
#include "tests/unit/test_support.h"

namespace tolvex {
namespace {

using tolvex::testing::ScopedEnv;

// What a pass's Reporter prints for one message under the environment in
// force: the passes' own code, not a model of it.
std::string pass_prints(passes::Kind kind, const std::string& words, const passes::Position& pos, int number = 320) {
  std::vector<std::string> no_words;
  passes::Reporter reporter("cfe", no_words);
  std::ostringstream caught;
  std::streambuf* const saved = std::cerr.rdbuf(caught.rdbuf());
  errno = ENOENT;  // what %m shows
  reporter.report(number, kind, "%s", {words}, pos, 1);
  std::cerr.rdbuf(saved);
  return caught.str();
}

struct Read {
  std::string shown;
  std::vector<LoggedMessage> found;
};

Read read_all(const std::string& marker, std::string_view text, std::size_t piece = std::string_view::npos) {
  Read r;
  PassOutputReader reader(marker, [&r](LoggedMessage m) { r.found.push_back(std::move(m)); });
  for (std::size_t i = 0; i < text.size(); i += piece) reader.read(text.substr(i, piece), r.shown);
  reader.finish(r.shown);
  return r;
}

// Every format a user can have given the passes, the odd ones among them:
// none (the pass's built-in layout), the IDE modes' formats, groups left
// open or closed twice, a "%" at the very end, %a and %m, an empty one.
const std::vector<const char*> user_formats = {
    nullptr,
    "%{%f:%{%l:%{%c:%}%} %}error: %s [%n]",
    "Error #%n: %f; %l: %s (col %c)",
    "Error[%n] %f %l : %s",
    "%f|%l|%c|%n|%s",
    "%{%f",
    "%{%f:%{%l",
    "%s%",
    "%}%}%s%}",
    "%a: %m %% %q %s",
    "",
    "%s%s",
};

const passes::Kind kinds[] = {passes::Kind::Error, passes::Kind::Warning, passes::Kind::Advisory};

const passes::Position places[] = {
    {},
    {"main.c", 0, 0},
    {"main.c", 12, 0},
    {"dir with blanks/m\xC3\xA4in.c", 12, 7},
};

const char* const words[] = {
    "syntax error: \";\" expected",
    "\"{\" opened on line 3 is not closed",
    "a line\nand another",
    "100% sure, %s stays",
    "",
};

const char* variable_of(passes::Kind kind) {
  return kind == passes::Kind::Advisory  ? "KVC_MSG_FORMAT"
         : kind == passes::Kind::Warning ? "KVC_WARN_FORMAT"
                                         : "KVC_ERR_FORMAT";
}

TEST(PassMessages, TheUserSeesWhatThePassPrintsWithoutFramesForEveryFormatKindPlaceAndWords) {
  const std::string marker = new_pass_message_marker();
  for (const char* format : user_formats) {
    for (const passes::Kind kind : kinds) {
      ScopedEnv user(variable_of(kind), format);
      for (const passes::Position& pos : places) {
        for (const char* w : words) {
          SCOPED_TRACE(std::string("format ") + (format ? format : "(unset)") + ", words " + w + ", file " +
                       pos.file + ":" + std::to_string(pos.line) + ":" + std::to_string(pos.column));
          const std::string expected = pass_prints(kind, w, pos);
          std::string framed;
          {
            FramedPassFormats frames(marker);
            framed = pass_prints(kind, w, pos);
          }
          ASSERT_NE(framed, expected);
          const Read r = read_all(marker, "before\n" + framed + "after\n");
          EXPECT_EQ(r.shown, "before\n" + expected + "after\n");
          ASSERT_EQ(r.found.size(), 1u);
          const LoggedMessage& m = r.found[0];
          EXPECT_EQ(m.number, 320u);
          EXPECT_EQ(m.kind, kind == passes::Kind::Advisory  ? MessageKind::Advisory
                            : kind == passes::Kind::Warning ? MessageKind::Warning
                                                            : MessageKind::Error);
          EXPECT_EQ(m.words, w);
          EXPECT_EQ(m.file, pos.file.empty() ? std::nullopt : std::optional<std::string>(pos.file));
          EXPECT_EQ(m.line, pos.line ? std::optional<unsigned>(pos.line) : std::nullopt);
          EXPECT_EQ(m.column, pos.column ? std::optional<unsigned>(pos.column) : std::nullopt);
          EXPECT_FALSE(m.rule_text);
        }
      }
    }
  }
}

TEST(PassMessages, AFrameReadsTheSameInPiecesOfAnySize) {
  const std::string marker = new_pass_message_marker();
  std::string framed;
  {
    FramedPassFormats frames(marker);
    framed = pass_prints(passes::Kind::Error, "one", {"a.c", 1, 2}) + "plain line\n" +
             pass_prints(passes::Kind::Warning, "two", {"b.c", 3, 0}, 1182);
  }
  const Read whole = read_all(marker, framed);
  ASSERT_EQ(whole.found.size(), 2u);
  for (std::size_t piece : {1u, 2u, 3u, 7u, 30u}) {
    const Read r = read_all(marker, framed, piece);
    EXPECT_EQ(r.shown, whole.shown) << piece;
    ASSERT_EQ(r.found.size(), 2u) << piece;
    EXPECT_EQ(r.found[1].number, 1182u);
    EXPECT_EQ(r.found[1].words, "two");
  }
}

TEST(PassMessages, TextThatIsNoWholeFramePassesAsItIs) {
  const std::string m = "[[tolvex:0123456789abcdef]]";
  const std::vector<std::string> texts = {
      "",
      "no frame at all\n",
      "a marker alone " + m + " in a line\n",
      // Cut short at the end (a pass that died while printing).
      m + "E" + m + "320" + m + "2",
      // A kind, a number, a line or a column that no frame has.
      m + "X" + m + "320" + m + m + m + m + "w" + m + "line" + m + "\n",
      m + "E" + m + "3x0" + m + m + m + m + "w" + m + "line" + m + "\n",
      m + "E" + m + "" + m + m + m + m + "w" + m + "line" + m + "\n",
      m + "E" + m + "320" + m + "0" + m + m + m + "w" + m + "line" + m + "\n",
      m + "E" + m + "320" + m + "1" + m + "-1" + m + m + "w" + m + "line" + m + "\n",
      m + "E" + m + "99999999999" + m + m + m + m + "w" + m + "line" + m + "\n",
      // Another marker: another run's.
      "[[tolvex:fedcba9876543210]]E[[tolvex:fedcba9876543210]]1\n",
  };
  for (const std::string& text : texts) {
    const Read r = read_all(m, text, 5);
    EXPECT_EQ(r.shown, text);
    EXPECT_TRUE(r.found.empty()) << text;
  }
}

TEST(PassMessages, AFrameCutShortBeforeAWholeOneLeavesTheWholeOneRead) {
  const std::string m = "[[tolvex:0123456789abcdef]]";
  const std::string cut = m + "E" + m + "12" + m + "\n";
  const std::string whole = m + "W" + m + "13" + m + "5" + m + "2" + m + "f.c" + m + "w" + m + "shown" + m + "\n";
  const Read r = read_all(m, cut + whole);
  EXPECT_EQ(r.shown, cut + "shown\n");
  ASSERT_EQ(r.found.size(), 1u);
  EXPECT_EQ(r.found[0].number, 13u);
  EXPECT_EQ(r.found[0].file, "f.c");
}

TEST(PassMessages, AFrameThatNeverEndsIsTextOnceItPassesTheLimit) {
  const std::string m = "[[tolvex:0123456789abcdef]]";
  const std::string text = m + "E" + m + std::string(PassOutputReader::frame_limit + 10, 'x') + "\n";
  std::string shown;
  std::size_t found = 0;
  PassOutputReader reader(m, [&found](LoggedMessage) { ++found; });
  for (std::size_t i = 0; i < text.size(); i += 8192) reader.read(std::string_view(text).substr(i, 8192), shown);
  // Everything has been passed on before the end, the frame's start too.
  EXPECT_LT(text.size() - shown.size(), PassOutputReader::frame_limit / 2);
  reader.finish(shown);
  EXPECT_EQ(shown, text);
  EXPECT_EQ(found, 0u);
}

TEST(PassMessages, TheFramesLastWhileTheObjectLivesAndTheVariablesComeBack) {
  ScopedEnv err("KVC_ERR_FORMAT", "%f: %s");
  ScopedEnv warn("KVC_WARN_FORMAT", nullptr);
  ScopedEnv msg("KVC_MSG_FORMAT", "");
  const std::string marker = new_pass_message_marker();
  {
    FramedPassFormats frames(marker);
    EXPECT_EQ(std::string(std::getenv("KVC_ERR_FORMAT")), framed_format(marker, 'E', "%f: %s"));
    ASSERT_NE(std::getenv("KVC_WARN_FORMAT"), nullptr);
    EXPECT_EQ(std::string(std::getenv("KVC_WARN_FORMAT")), framed_format(marker, 'W', pass_builtin_format('W')));
  }
  EXPECT_EQ(std::string(std::getenv("KVC_ERR_FORMAT")), "%f: %s");
  EXPECT_EQ(std::getenv("KVC_WARN_FORMAT"), nullptr);
#ifndef _WIN32
  // An empty variable is one the pass reads (Windows keeps none).
  ASSERT_NE(std::getenv("KVC_MSG_FORMAT"), nullptr);
  EXPECT_EQ(std::string(std::getenv("KVC_MSG_FORMAT")), "");
#endif
}

TEST(PassMessages, MarkersDifferFromRunToRunAndHoldNoFormatCharacter) {
  const std::string a = new_pass_message_marker();
  const std::string b = new_pass_message_marker();
  EXPECT_NE(a, b);
  EXPECT_EQ(a.find('%'), std::string::npos);
  EXPECT_EQ(a.find('\n'), std::string::npos);
  EXPECT_GE(a.size(), 20u);
}

}  // namespace
}  // namespace tolvex
