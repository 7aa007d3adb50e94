#include "driver/diagnostics/diagnostics.h"
#include "driver/diagnostics/message_format.h"

#include <gtest/gtest.h>

#include "tests/unit/test_support.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/core/run.h"
#include "driver/core/run_end.h"

namespace tolvex {
namespace {

using tolvex::testing::valid_utf8;

namespace fs = std::filesystem;

std::string fixture(const char* name) {
  return std::string(TOLVEX_SOURCE_DIR) + "/tests/unit/fixtures/catalogue/" + name;
}

// A Diagnostics whose lines are collected instead of written.
struct Collected {
  Diagnostics diag;
  std::vector<std::string> lines;
  Collected() {
    diag.set_message_output([this](std::string_view line) { lines.emplace_back(line); });
  }
  // Opens a catalogue and loads it, dropping the load's own reports.
  void use(const char* name) {
    ASSERT_TRUE(diag.open_catalogue(fixture(name)));
    diag.lookup(0);
    lines.clear();
  }
};

// The status of the RunEnd that `f` throws; -1 when it returns.
template <class F>
int end_status(F&& f) {
  try {
    f();
  } catch (const RunEnd& end) {
    return end.status;
  }
  return -1;
}

using tolvex::testing::ScopedEnv;

TEST(Catalogue, MalformedLinesAreReportedWithTheirLineNumbers) {
  Collected c;
  const std::string path = fixture("malformed.txt");
  ASSERT_TRUE(c.diag.open_catalogue(path));
  EXPECT_TRUE(c.lines.empty()) << "the file is read by the first lookup, not by opening it";
  ASSERT_NE(c.diag.lookup(168), nullptr);
  std::vector<std::string> expected;
  // 3: above 10000, 4: negative, 5: kind letter, 6: one field, 7 and 8: no
  // text, 9: empty, 12: the rest of the 300-character line 11.
  for (unsigned line : {3u, 4u, 5u, 6u, 7u, 8u, 9u, 12u})
    expected.push_back("Malformed error information on line " + std::to_string(line) + ", in file " + path + "\n");
  EXPECT_EQ(c.lines, expected);
  EXPECT_EQ(c.diag.error_count(), 0u);
}

TEST(Catalogue, KindsLevelsAndTexts) {
  Collected c;
  c.use("malformed.txt");
  struct Case {
    unsigned number;
    MessageKind kind;
    int level;
    std::string text;
  };
  const Case cases[] = {
      {168, MessageKind::Error, 0, "later line replaces %s"},  // the later line wins
      {200, MessageKind::None, 0, "kind letter not known"},     // stored despite its report
      {204, MessageKind::Warning, 3, "a level-3 warning"},
      {205, MessageKind::Error, 0, std::string(249, 'a')},  // 255 characters of line 11
      {206, MessageKind::Warning, -1, "tab separated, level -1"},
      {207, MessageKind::Warning, 0, " two blanks: one belongs to the text"},
      {10000, MessageKind::Advisory, 0, "the highest number"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.number);
    const MessageEntry* e = c.diag.lookup(k.number);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, k.kind);
    EXPECT_EQ(e->number, k.number);
    if (k.kind == MessageKind::Warning) {
      EXPECT_EQ(e->level, k.level);
    }
    EXPECT_EQ(e->text, k.text);
  }
  for (unsigned missing : {201u, 202u, 203u, 12000u, 5u}) EXPECT_EQ(c.diag.lookup(missing), nullptr) << missing;
  EXPECT_TRUE(c.lines.empty()) << "a loaded catalogue is not read again";
}

TEST(Catalogue, OpenKeepsTheLoadedCatalogueWhenTheFileIsMissing) {
  Collected c;
  c.use("malformed.txt");
  EXPECT_FALSE(c.diag.open_catalogue(fixture("no-such-file.txt")));
  ASSERT_NE(c.diag.lookup(204), nullptr);
  EXPECT_EQ(c.diag.lookup(204)->level, 3);
}

// The driver asks for its catalogue at start, after --lang and once the
// configuration is required; the same file is opened and read only once.
TEST(Catalogue, OpeningTheSameFileAgainKeepsIt) {
  Collected c;
  const std::string path = fixture("malformed.txt");
  ASSERT_TRUE(c.diag.open_catalogue(path));
  ASSERT_TRUE(c.diag.open_catalogue(path));
  ASSERT_NE(c.diag.lookup(204), nullptr);
  const std::size_t reports = c.lines.size();
  EXPECT_GT(reports, 0u);
  ASSERT_TRUE(c.diag.open_catalogue(path));
  ASSERT_TRUE(c.diag.open_catalogue(std::nullopt));  // keeps the path
  ASSERT_NE(c.diag.lookup(204), nullptr);
  EXPECT_EQ(c.lines.size(), reports) << "the malformed lines are reported once";
  // Another file is read, and the first one again after it.
  ASSERT_TRUE(c.diag.open_catalogue(fixture("english.txt")));
  ASSERT_NE(c.diag.lookup(300), nullptr);
  EXPECT_EQ(c.diag.lookup(204), nullptr);
  ASSERT_TRUE(c.diag.open_catalogue(path));
  ASSERT_NE(c.diag.lookup(204), nullptr);
  EXPECT_EQ(c.lines.size(), 2 * reports);
  // A file that fails to open leaves the loaded one in use, but is no
  // catalogue of its own.
  EXPECT_FALSE(c.diag.open_catalogue(fixture("no-such-file.txt")));
  EXPECT_FALSE(c.diag.open_catalogue(fixture("no-such-file.txt")));
  ASSERT_NE(c.diag.lookup(204), nullptr);
}

TEST(Catalogue, DirectoryIsNoCatalogue) {
  Collected c;
  c.use("malformed.txt");
  EXPECT_FALSE(c.diag.open_catalogue(fixture("")));
  ASSERT_NE(c.diag.lookup(204), nullptr);
}

TEST(Catalogue, NullPathTakesKvcErrFile) {
  Collected c;
  {
    ScopedEnv env("KVC_ERR_FILE", nullptr);
    EXPECT_FALSE(c.diag.open_catalogue(std::nullopt));  // no path at all yet
  }
  ScopedEnv env("KVC_ERR_FILE", fixture("english.txt").c_str());
  ASSERT_TRUE(c.diag.open_catalogue(std::nullopt));
  EXPECT_EQ(c.diag.catalogue_path(), fixture("english.txt"));
  ASSERT_NE(c.diag.lookup(300), nullptr);
}

TEST(Alert, BuiltInLayout) {
  Collected c;
  c.use("malformed.txt");
  EXPECT_EQ(c.diag.alert(168, "-Z"), 1);
  EXPECT_EQ(c.diag.alert(204), 1);
  EXPECT_EQ(c.diag.alert(10000), 1);
  EXPECT_EQ(c.diag.alert(200), 1);
  c.diag.set_message_position({"main.c", 12u, std::nullopt, std::nullopt});
  EXPECT_EQ(c.diag.alert(204), 1);
  EXPECT_EQ(c.lines, (std::vector<std::string>{
                         "(168) later line replaces -Z\n",
                         "(204) a level-3 warning (warning)\n",
                         "the highest number\n",
                         "(200) kind letter not known (warning)\n",
                         "main.c: 12: (204) a level-3 warning (warning)\n",
                     }));
  EXPECT_EQ(c.diag.error_count(), 1u);
  EXPECT_EQ(c.diag.warning_count(), 2u);  // None is never counted
  EXPECT_TRUE(c.diag.errors_reported());
}

TEST(Alert, WarningThreshold) {
  Collected c;
  c.use("malformed.txt");
  EXPECT_EQ(c.diag.alert(206), 0);  // level -1 under the start threshold 0
  EXPECT_TRUE(c.lines.empty());
  EXPECT_EQ(c.diag.warning_count(), 0u);
  EXPECT_EQ(c.diag.set_warning_threshold(-1), 0);
  EXPECT_EQ(c.diag.alert(206), 1);
  EXPECT_EQ(c.lines, std::vector<std::string>{"(206) tab separated, level -1 (warning)\n"});
  EXPECT_EQ(c.diag.warning_count(), 1u);

  c.lines.clear();
  c.diag.set_warning_threshold(9);
  EXPECT_EQ(c.diag.alert(204), 0);
  EXPECT_EQ(c.diag.alert(200), 1);  // an unknown kind is never suppressed
  EXPECT_EQ(c.diag.alert(168, "x"), 1);
  EXPECT_EQ(c.lines.size(), 2u);
}

TEST(Alert, MissingNumberIsCountedAsAnError) {
  Collected c;
  c.use("malformed.txt");
  EXPECT_EQ(c.diag.alert(999, "ignored"), 1);
  EXPECT_EQ(c.lines,
            std::vector<std::string>{"error/warning (999) generated, but no description available\n"});
  EXPECT_EQ(c.diag.error_count(), 1u);
}

TEST(Alert, NoCatalogueAtAll) {
  Collected c;
  EXPECT_EQ(c.diag.alert(168, "x"), 1);
  EXPECT_EQ(c.lines,
            std::vector<std::string>{"error/warning (168) generated, but no description available\n"});
}

// Every message of the driver's own without an entry (no catalogue yet, one
// that predates it, or French and English that both do): shown with its
// built-in words and counted by its built-in kind; an entry the catalogue
// has wins.
TEST(Alert, BuiltInTextsStandInForMissingEntries) {
  const fs::path dir = fs::path(::testing::TempDir()) / "builtin-texts";
  fs::create_directories(dir);
  const std::string own = (dir / "own.txt").string();
  std::ofstream(own) << "944 E the catalogue's own words\n";
  enum class Catalogues { None, English, FrenchAndEnglish };
  for (Catalogues cats : {Catalogues::None, Catalogues::English, Catalogues::FrenchAndEnglish}) {
    for (const MessageInfo& info : message_table) {
      if (!info.built_in.present()) continue;
      const unsigned number = message_number(info.id);
      SCOPED_TRACE(number);
      Collected c;
      if (cats == Catalogues::English) c.use("english.txt");
      if (cats == Catalogues::FrenchAndEnglish) {
        c.use("french.txt");
        c.diag.set_english_catalogue(fixture("english.txt"));
      }
      const MsgArgs values(info.values.size(), MsgArg(std::string("v")));
      const int status = end_status([&] { c.diag.report(number, values); });
      const BuiltInText& b = info.built_in;
      std::string line = b.kind == MessageKind::Advisory ? "" : "(" + std::to_string(number) + ") ";
      line += format_message_text(b.text, values, "");
      if (b.kind == MessageKind::Warning) line += " (warning)";
      EXPECT_EQ(c.lines, std::vector<std::string>{line + "\n"});
      EXPECT_EQ(status, b.kind == MessageKind::Fatal ? 1 : -1);
      EXPECT_EQ(c.diag.error_count(), b.kind == MessageKind::Error ? 1u : 0u);
      EXPECT_EQ(c.diag.warning_count(), b.kind == MessageKind::Warning ? 1u : 0u);
    }
  }
  Collected c;
  ASSERT_TRUE(c.diag.open_catalogue(own));
  c.diag.alert(Msg::GccOptimisationWord, "-O2", "2.hex");
  EXPECT_EQ(c.lines, std::vector<std::string>{"(944) the catalogue's own words\n"});
  EXPECT_EQ(c.diag.error_count(), 1u);
}

TEST(Alert, EnglishFallbackThenBackToFrench) {
  Collected c;
  ASSERT_TRUE(c.diag.open_catalogue(fixture("french.txt")));
  c.diag.set_english_catalogue(fixture("english.txt"));
  EXPECT_EQ(c.diag.alert(300, "x"), 1);
  EXPECT_EQ(c.diag.alert(301), 1);
  EXPECT_EQ(c.diag.alert(302, 7), 1);
  EXPECT_EQ(c.diag.alert(303), 1);
  EXPECT_EQ(c.diag.alert(999), 1);
  EXPECT_EQ(c.diag.alert(300, "y"), 1);
  const std::string oops = "Malformed error information on line 3, in file " + fixture("french.txt") + "\n";
  EXPECT_EQ(c.lines, (std::vector<std::string>{
                         oops,  // reported once, although English was consulted in between
                         "(300) only in English: x\n",
                         "(301) texte français de 301\n",
                         "(302) English warning 7 (warning)\n",
                         "avis français\n",
                         "error/warning (999) generated, but no description available (even tried English)\n",
                         "(300) only in English: y\n",
                     }));
  EXPECT_EQ(c.diag.catalogue_path(), fixture("french.txt"));
  EXPECT_EQ(c.diag.error_count(), 4u);
  EXPECT_EQ(c.diag.warning_count(), 1u);
}

TEST(Alert, FatalEndsTheRunAfterItsLine) {
  Collected c;
  c.use("english.txt");
  EXPECT_EQ(end_status([&] { c.diag.alert(304, "now"); }), 1);
  EXPECT_EQ(c.lines, std::vector<std::string>{"(304) fatal English text now\n"});
  c.lines.clear();
  EXPECT_EQ(end_status([&] { c.diag.alert_text("F", "own fatal %s", "text"); }), 1);
  EXPECT_EQ(c.lines, std::vector<std::string>{"(0) own fatal text\n"});
}

TEST(Alert, ErrorLimitOne) {
  Collected c;
  c.use("malformed.txt");
  EXPECT_EQ(c.diag.set_error_limit(1), 20);
  EXPECT_EQ(c.diag.alert(168, "first"), 1);
  EXPECT_EQ(end_status([&] { c.diag.alert(168, "second"); }), 1);
  EXPECT_EQ(c.lines, (std::vector<std::string>{
                         "(168) later line replaces first\n",
                         "(168) later line replaces second\n",
                         "too many errors (2)\n",
                     }));
}

TEST(Alert, DefaultLimitEndsAtTheTwentyFirstError) {
  Collected c;
  c.use("malformed.txt");
  for (int i = 0; i < 20; ++i) ASSERT_EQ(c.diag.alert(168, i), 1);
  EXPECT_EQ(end_status([&] { c.diag.alert(168, 20); }), 1);
  ASSERT_EQ(c.lines.size(), 22u);
  EXPECT_EQ(c.lines[20], "(168) later line replaces 20\n");
  EXPECT_EQ(c.lines[21], "too many errors (21)\n");
}

TEST(AlertText, KindsAndTheLimitBeforeShowing) {
  Collected c;
  EXPECT_EQ(c.diag.alert_text("0", "malformed mapfile while generating summary: no name at position %u", 2u), 1);
  EXPECT_EQ(c.diag.alert_text("-1", "quiet %s", "x"), 0);
  EXPECT_EQ(c.diag.alert_text("?", "odd kind"), 1);
  EXPECT_EQ(c.diag.alert_numbered(42, "m", "advice %d", 5), 1);
  EXPECT_EQ(c.lines, (std::vector<std::string>{
                         "(0) malformed mapfile while generating summary: no name at position 2 (warning)\n",
                         "(0) odd kind (warning)\n",
                         "advice 5\n",
                     }));
  c.lines.clear();
  c.diag.set_error_limit(1);
  EXPECT_EQ(c.diag.alert_text("e", "counted"), 1);
  EXPECT_EQ(end_status([&] { c.diag.alert_text("E", "never shown"); }), 1);
  EXPECT_EQ(c.lines, (std::vector<std::string>{"(0) counted\n", "too many errors (2)\n"}));
}

TEST(CustomFormat, KorvideFormats) {
  Collected c;
  c.use("malformed.txt");
  c.diag.set_message_formats("Error #%n: %f; %l: %s", "Warning #%n: %f; %l: %s", "Advisory #%n: %f; %l: %s");
  c.diag.set_custom_format_mode(true);
  c.diag.alert(168, "-Z");
  c.diag.alert(204);
  c.diag.alert(10000);
  EXPECT_EQ(c.lines, (std::vector<std::string>{
                         "Error #168: ; : later line replaces -Z\n",
                         "Warning #204: ; : a level-3 warning\n",
                         "Advisory #10000: ; : the highest number\n",
                     }));
}

TEST(CustomFormat, EverySpecifier) {
  Collected c;
  c.use("malformed.txt");
  c.diag.set_program_name("driver");
  c.diag.set_message_formats("%a|%f|%l|%c|%n|%s|%%|%q|%m|%", nullptr, nullptr);
  c.diag.set_custom_format_mode(true);
  c.diag.set_message_position({"main.c", 12u, 100u, 107u});
  errno = ENOENT;
  c.diag.alert(168, "x");
  c.diag.set_message_position({});
  errno = 0;
  c.diag.alert(168, "y");
  ASSERT_EQ(c.lines.size(), 2u);
  EXPECT_EQ(c.lines[0], std::string("driver|main.c|12|7|168|later line replaces x|%|q|") + std::strerror(ENOENT) + "|\n");
  EXPECT_EQ(c.lines[1], std::string("driver||||168|later line replaces y|%|q|") + std::strerror(0) + "|\n");
}

// The gcc message mode's formats leave out each position a message lacks,
// with its colon; every line with a file and a line matches VS Code's $gcc
// problem matcher (the driver test messages-gcc checks the pattern).
TEST(CustomFormat, GroupsLeaveOutMissingPositions) {
  Collected c;
  c.use("malformed.txt");
  c.diag.set_message_formats("%{%f:%{%l:%{%c:%}%} %}error: %s [%n]", "%{%f:%{%l:%{%c:%}%} %}warning: %s [%n]",
                             "%{%f:%{%l:%{%c:%}%} %}note: %s [%n]");
  c.diag.set_custom_format_mode(true);
  struct Case {
    MessagePosition pos;
    unsigned number;
    const char* line;
  };
  const Case cases[] = {
      {{"main.c", 12u, 100u, 107u}, 168, "main.c:12:7: error: later line replaces x [168]\n"},
      {{"main.c", 12u, std::nullopt, std::nullopt}, 168, "main.c:12: error: later line replaces x [168]\n"},
      {{"main.c", std::nullopt, std::nullopt, std::nullopt}, 168, "main.c: error: later line replaces x [168]\n"},
      {{}, 168, "error: later line replaces x [168]\n"},
      // A line or column without a file is no place.
      {{std::nullopt, 12u, std::nullopt, 3u}, 168, "error: later line replaces x [168]\n"},
      {{"dir/a b.c", 1u, std::nullopt, 1u}, 204, "dir/a b.c:1:1: warning: a level-3 warning [204]\n"},
      {{}, 10000, "note: the highest number [10000]\n"},
  };
  for (const Case& k : cases) {
    c.lines.clear();
    if (k.number == 168) {
      c.diag.alert_at(k.pos, Msg::UnknownOption, "x");
    } else {
      c.diag.set_message_position(k.pos);
      c.diag.alert(k.number);
      c.diag.set_message_position({});
    }
    ASSERT_EQ(c.lines.size(), 1u);
    EXPECT_EQ(c.lines[0], k.line);
  }
  // alert_at's position is the message's alone.
  c.lines.clear();
  c.diag.alert(168, "y");
  EXPECT_EQ(c.lines, std::vector<std::string>{"error: later line replaces y [168]\n"});
}

// A message about a line of a data file (the chip file, a catalogue, an old
// size report) names the place in its values; in the gcc message mode it
// reads FILE:LINE: (FILE:LINE:COLUMN:) like the passes' messages, for every
// such message of the table, with the English catalogue's words; the
// built-in layout is left as it was (the words name the place already).
TEST(CustomFormat, DataFilePlacesOfEveryMessage) {
  const std::string english = std::string(TOLVEX_SOURCE_DIR) + "/data/eng_msgs.txt";
  for (const bool gcc : {true, false}) {
    Collected c;
    ASSERT_TRUE(c.diag.open_catalogue(english));
    c.diag.lookup(0);
    c.lines.clear();
    if (gcc) {
      c.diag.set_message_formats("%{%f:%{%l:%{%c:%}%} %}error: %s [%n]", "%{%f:%{%l:%{%c:%}%} %}warning: %s [%n]",
                                 "%{%f:%{%l:%{%c:%}%} %}note: %s [%n]");
      c.diag.set_custom_format_mode(true);
    }
    unsigned places = 0;
    for (const MessageInfo& info : message_table) {
      if (!info.place.present()) continue;
      ++places;
      const unsigned number = message_number(info.id);
      SCOPED_TRACE(number);
      MsgArgs values;
      for (std::size_t i = 0; i < info.values.size(); ++i) {
        const int at = static_cast<int>(i);
        if (at == info.place.file)
          values.emplace_back(std::string("dat/tolvex.ini"));
        else if (at == info.place.line)
          values.emplace_back(238ull);
        else if (at == info.place.column)
          values.emplace_back(17ull);
        else if (info.values[i] == 'n')
          values.emplace_back(5ull);
        else
          values.emplace_back(std::string("v"));
      }
      c.lines.clear();
      end_status([&] { c.diag.report(number, values); });
      ASSERT_EQ(c.lines.size(), 1u);
      const std::string place = info.place.column >= 0 ? "dat/tolvex.ini:238:17: " : "dat/tolvex.ini:238: ";
      if (gcc)
        EXPECT_EQ(c.lines[0].rfind(place, 0), 0u) << c.lines[0];
      else
        EXPECT_EQ(c.lines[0].rfind("dat/tolvex.ini", 0), std::string::npos) << c.lines[0];
    }
    EXPECT_GE(places, 13u);
  }
}

// Every message of the table whose English words name a line of a file
// says which of its values are the place, so that the gcc mode can write it.
TEST(CustomFormat, EveryMessageAboutALineOfAFileNamesItsPlace) {
  Diagnostics english;
  ASSERT_TRUE(english.open_catalogue(std::string(TOLVEX_SOURCE_DIR) + "/data/eng_msgs.txt"));
  for (const MessageInfo& info : message_table) {
    const MessageEntry* e = english.lookup(message_number(info.id));
    const std::string text = e ? e->text : std::string(info.built_in.text);
    const bool names_a_line = text.find("line %") != std::string::npos;
    EXPECT_EQ(info.place.present(), names_a_line) << message_number(info.id) << ": " << text;
  }
}

TEST(CustomFormat, GroupEdges) {
  Collected c;
  c.use("malformed.txt");
  c.diag.set_custom_format_mode(true);
  c.diag.set_program_name("driver");
  const std::pair<const char*, const char*> cases[] = {
      {"<%{%a%n%}>%}|%s", "<driver168>|later line replaces x"},  // no position inside: kept; a stray %}
      {"[%{%f %{%l%}", "[m.c "},                                   // open groups end with the format
      {"%{(%c)%}%{%f%}", "m.c"},
      {"%{%{%l%}%f%}", "m.c"},  // a nested group does not decide for the one around it
  };
  for (const auto& [format, line] : cases) {
    c.lines.clear();
    c.diag.set_message_formats(format, nullptr, nullptr);
    c.diag.alert_at({"m.c", std::nullopt, std::nullopt, std::nullopt}, Msg::UnknownOption, "x");
    ASSERT_EQ(c.lines.size(), 1u) << format;
    EXPECT_EQ(c.lines[0], std::string(line) + "\n") << format;
  }
}

TEST(CustomFormat, NullFormatsComeFromTheEnvironmentOrTheDefaults) {
  Collected c;
  c.use("malformed.txt");
  {
    ScopedEnv e("KVC_ERR_FORMAT", "E:%n:%s");
    ScopedEnv w("KVC_WARN_FORMAT", nullptr);
    ScopedEnv m("KVC_MSG_FORMAT", nullptr);
    c.diag.set_message_formats(nullptr, nullptr, nullptr);
  }
  c.diag.set_custom_format_mode(true);
  c.diag.alert(168, "a");
  c.diag.alert(204);
  c.diag.alert(10000);
  EXPECT_EQ(c.lines, (std::vector<std::string>{
                         "E:168:later line replaces a\n",
                         "(204) a level-3 warning (warning)\n",
                         "the highest number\n",
                     }));
}

TEST(Limits, LineIsCutTo2046CharactersAndTheNewline) {
  Collected c;
  c.use("mismatch.txt");
  c.diag.set_message_position({std::string(3000, 'f'), std::nullopt, std::nullopt, std::nullopt});
  c.diag.alert(405, "w");
  ASSERT_EQ(c.lines.size(), 1u);
  EXPECT_EQ(c.lines[0], std::string(2046, 'f') + "\n");

  c.lines.clear();
  c.diag.set_message_position({});
  c.diag.set_message_formats("%s%s%s%s%s", nullptr, nullptr);
  c.diag.set_custom_format_mode(true);
  c.diag.alert(405, std::string(600, 'w'));
  ASSERT_EQ(c.lines.size(), 1u);
  const std::string words(511, 'w');  // the words stop at 511
  EXPECT_EQ(c.lines[0], (words + words + words + words + words).substr(0, 2046) + "\n");
}

TEST(Limits, CutsNeverSplitAUtf8Sequence) {
  Collected c;
  c.use("mismatch.txt");
  c.diag.set_message_formats("%s", nullptr, nullptr);
  c.diag.set_custom_format_mode(true);
  std::string accented = "aa";
  for (int i = 0; i < 300; ++i) accented += "\xC3\xA9";  // é
  c.diag.alert(405, accented);
  ASSERT_EQ(c.lines.size(), 1u);
  EXPECT_EQ(c.lines[0].size(), 510u + 1);  // 511 would split the last é
  EXPECT_TRUE(valid_utf8(c.lines[0]));

  c.lines.clear();
  std::string long_text = "a";
  for (int i = 0; i < 1500; ++i) long_text += "\xE2\x82\xAC";  // €
  c.diag.print_line(long_text);
  ASSERT_EQ(c.lines.size(), 1u);
  EXPECT_EQ(c.lines[0].size(), 2044u + 1);  // 1 + 3 * 681, the fourth byte short of 2046
  EXPECT_TRUE(valid_utf8(c.lines[0]));

  // Bytes of another encoding pass through unchanged.
  std::string latin1 = "caf\xE9";
  truncate_utf8(latin1, 10);
  EXPECT_EQ(latin1, "caf\xE9");
}

TEST(PrintLine, TextAsItStands) {
  Collected c;
  c.diag.print_line("Unable to find a message file");
  c.diag.print_line("100% %s %n");
  c.diag.print_line(std::string(3000, 'p'));
  ASSERT_EQ(c.lines.size(), 3u);
  EXPECT_EQ(c.lines[0], "Unable to find a message file\n");
  EXPECT_EQ(c.lines[1], "100% %s %n\n");
  EXPECT_EQ(c.lines[2], std::string(2046, 'p') + "\n");
  EXPECT_EQ(c.diag.error_count(), 0u);
}

TEST(Format, MismatchedCatalogueTextsPrintWhatTheyCan) {
  Collected c;
  c.use("mismatch.txt");
  c.diag.alert(400, 42, "word", "zz", "notnum");
  c.diag.alert(401, "a", "b", "c", "d");
  c.diag.alert(402, 5, 42, 2, "abcdef", 3.14159, 7u, 0xABCDEFu, 0x1FF, 16);
  c.diag.alert(403, 1, "x", "y");
  errno = EACCES;
  c.diag.alert(404);
  c.diag.alert(400);
  ASSERT_EQ(c.lines.size(), 6u);
  EXPECT_EQ(c.lines[0], "(400) text 42 number word char zz hex notnum missing \n");
  EXPECT_EQ(c.lines[1], "(401)  written nowhere d\n");
  EXPECT_EQ(c.lines[2], "(402)    42 ab  3.14 7 ABCDEF ff 0x10 %q % %\n");
  // The width is capped and the words stop at 511 characters.
  EXPECT_EQ(c.lines[3], "(403) " + std::string(505, ' ') + "\n");
  const std::string denied = std::strerror(EACCES);
  EXPECT_EQ(c.lines[4], "(404) " + denied + denied + denied + denied + "\n");
  EXPECT_EQ(c.lines[5], "(400) text  number  char  hex  missing \n");
}

TEST(Format, ConversionTable) {
  struct Case {
    const char* text;
    MsgArgs args;
    std::string expected;
  };
  const Case cases[] = {
      {"%u %x %lx", msg_args(-1, -1, -1), "4294967295 ffffffff ffffffffffffffff"},
      {"%d", msg_args(18446744073709551615ull), "18446744073709551615"},
      {"0%lXh", msg_args(0x17FFFu), "017FFFh"},
      {"%05d|%+d|%-5s|%5s|", msg_args(-42, 5, "ab", "cd"), "-0042|+5|ab   |   cd|"},
      {"[%.0d]", msg_args(0), "[]"},
      {"[%.0s]%s", msg_args("gone", "kept"), "[]kept"},
      {"%c%c%c", msg_args('A', 0, "text"), "Atext"},
      {"%hhd %hx", msg_args(300, 0x12345), "44 2345"},
      {"%s %d %X", msg_args(1.5, 2.5, "t"), "1.5 2.5 t"},
      {"%f", msg_args(2), "2.000000"},
      {"%2$s-%1$s", msg_args("a", "b"), "b-a"},
      {"%3$s", msg_args("a"), ""},
      {"%", msg_args(), "%"},
      {"%5", msg_args(1), "%5"},
      {"%0$s", msg_args("a"), "%0$s"},
      {"%ls %zu %jd", msg_args("w", 3u, -4), "w 3 -4"},
      {"%.*s|%*s|%-*d|", msg_args(2, "abc", -3, "x", 3, 1), "ab|x  |1  |"},
      {"%s", msg_args(std::string("with\0nul", 8)), std::string("with\0nul", 8)},
  };
  for (const Case& k : cases) EXPECT_EQ(format_message_text(k.text, k.args), k.expected) << k.text;
}

#ifndef _WIN32
// choose_catalogue against a configuration store and an installation tree
// made for the test.
class ChooseCatalogue : public ::testing::Test {
 protected:
  fs::path dir = fs::path(TOLVEX_BINARY_DIR) / "alert_test" /
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
  fs::path old_cwd = fs::current_path();
  std::optional<ScopedEnv> registry;
  std::optional<ScopedEnv> err_file;
  tolvex::Run run;
  std::vector<std::string> lines;

  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir / "inst" / "dat");
    fs::create_directories(dir / "work");
    write(dir / "inst" / "dat" / "eng_msgs.txt", "168 E english %s\n");
    write(dir / "inst" / "dat" / "fre_msgs.txt", "168 E français %s\n");
    write(dir / "registry", "[SOFTWARE\\KORVANE\\Tolvex\\9.50\\PL0]\ninstdir=" + (dir / "inst").string() + "\n");
    registry.emplace("TOLVEX_REGISTRY", (dir / "registry").c_str());
    err_file.emplace("KVC_ERR_FILE", nullptr);
    fs::current_path(dir / "work");
    run.diag.set_message_output([this](std::string_view line) { lines.emplace_back(line); });
  }
  void TearDown() override { fs::current_path(old_cwd); }
  static void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
  std::string dat(const char* name) const { return (dir / "inst" / "dat" / name).string(); }
};

TEST_F(ChooseCatalogue, FrenchWithEnglishBehindIt) {
  run.settings.language = Language::French;
  choose_catalogue(run, true);
  EXPECT_EQ(run.diag.catalogue_path(), dat("fre_msgs.txt"));
  EXPECT_EQ(run.diag.english_catalogue(), dat("eng_msgs.txt"));
  run.diag.alert(168, "x");
  EXPECT_EQ(lines, std::vector<std::string>{"(168) français x\n"});
}

TEST_F(ChooseCatalogue, EnglishNeedsNoFallback) {
  run.diag.set_english_catalogue("stale");
  run.settings.language = Language::English;
  choose_catalogue(run, false);
  EXPECT_EQ(run.diag.catalogue_path(), dat("eng_msgs.txt"));
  EXPECT_EQ(run.diag.english_catalogue(), std::nullopt);
}

TEST_F(ChooseCatalogue, MissingLanguageFallsBackToTheRelativeDatDirectory) {
  fs::create_directories(dir / "dat");
  write(dir / "dat" / "eng_msgs.txt", "168 E relative %s\n");
  run.settings.language = Language::German;  // no ger_msgs.txt in the installation
  choose_catalogue(run, true);
  EXPECT_EQ(run.diag.catalogue_path(), "../dat/eng_msgs.txt");
  run.diag.alert(168, "x");
  EXPECT_EQ(lines, std::vector<std::string>{"(168) relative x\n"});
}

TEST_F(ChooseCatalogue, NoMessageFileAnywhereEndsWithStatusTwo) {
  run.settings.language = Language::German;
  EXPECT_EQ(end_status([&] { choose_catalogue(run, false); }), 2);
  EXPECT_EQ(lines, std::vector<std::string>{"Unable to find a message file\n"});
}

// At start (and after --lang) the run goes on without one, its messages
// worded by the English catalogue where there is one: --setup may still
// repair the configuration.
TEST_F(ChooseCatalogue, NoMessageFileAtStartWaitsForTheConfiguration) {
  run.settings.language = Language::German;
  EXPECT_EQ(end_status([&] { choose_catalogue(run, true); }), -1);
  EXPECT_TRUE(lines.empty());
  run.diag.alert(168, "x");
  EXPECT_EQ(lines, std::vector<std::string>{"(168) english x\n"});
}

TEST_F(ChooseCatalogue, NoConfigurationAtStartOpensNothing) {
  registry.emplace("TOLVEX_REGISTRY", (dir / "none").c_str());
  choose_catalogue(run, true);
  EXPECT_EQ(run.diag.catalogue_path(), std::nullopt);
  EXPECT_TRUE(lines.empty());
  run.diag.alert(168, "x");
  EXPECT_EQ(lines, std::vector<std::string>{"error/warning (168) generated, but no description available\n"});
}

TEST_F(ChooseCatalogue, RequiredConfigurationMissingEndsWithStatusSeven) {
  registry.emplace("TOLVEX_REGISTRY", (dir / "none").c_str());
  EXPECT_EQ(end_status([&] { choose_catalogue(run, false); }), 7);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "unable to load configuration -- please re-install the compiler\n");
  EXPECT_TRUE(lines[1].starts_with("to set up the installation: tolvex --setup=DIR")) << lines[1];
}

TEST_F(ChooseCatalogue, NoLanguageUsesKvcErrFileWithoutAConfiguration) {
  registry.emplace("TOLVEX_REGISTRY", (dir / "none").c_str());
  err_file.emplace("KVC_ERR_FILE", dat("fre_msgs.txt").c_str());
  run.settings.language = Language::None;
  choose_catalogue(run, false);
  EXPECT_EQ(run.diag.catalogue_path(), dat("fre_msgs.txt"));
  EXPECT_TRUE(lines.empty());
}

TEST_F(ChooseCatalogue, NoLanguageWithoutAFileGoesOnAsEnglishWithFallback) {
  run.settings.language = Language::None;
  choose_catalogue(run, true);
  EXPECT_EQ(run.diag.catalogue_path(), dat("eng_msgs.txt"));
  EXPECT_EQ(run.diag.english_catalogue(), dat("eng_msgs.txt"));
}
#endif

}  // namespace
}  // namespace tolvex
