#include "driver/diagnostics/sarif_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/json.h"
#include "tests/unit/test_support.h"

namespace tolvex {
namespace {

using tolvex::testing::valid_utf8;

struct UriCase {
  const char* file;
  const char* working_directory;
  const char* uri;
  bool under_root;
};

TEST(SarifLog, FilesAreNamedRelativeToTheWorkingDirectoryOrByAnAbsoluteUriOnPosix) {
  const UriCase cases[] = {
      {"main.c", "/work/fw", "main.c", true},
      {"./src/main.c", "/work/fw", "src/main.c", true},
      {"src/../inc/a.h", "/work/fw", "inc/a.h", true},
      {"/work/fw/src/main.c", "/work/fw", "src/main.c", true},
      {"/work/fw/src/main.c", "/work/fw/", "src/main.c", true},
      {"dir with blanks/m\xC3\xA4in.c", "/work/fw", "dir%20with%20blanks/m%C3%A4in.c", true},
      {"caf\xE9.c", "/work/fw", "caf%E9.c", true},
      // Characters a URI gives a meaning to, and a colon a relative
      // reference must not start with.
      {"a:b#c?d%e;f[1].c", "/work/fw", "a%3Ab%23c%3Fd%25e%3Bf%5B1%5D.c", true},
      {"../other/x.c", "/work/fw", "file:///work/other/x.c", false},
      {"/work/fwx/x.c", "/work/fw", "file:///work/fwx/x.c", false},
      {"/work/fw", "/work/fw", "file:///work/fw", false},
      {"/opt/tolvex/include/dspic.h", "/work/fw", "file:///opt/tolvex/include/dspic.h", false},
      {"/opt/a b/\xE9.h", "/work/fw", "file:///opt/a%20b/%E9.h", false},
      {"etc/x", "/", "etc/x", true},
  };
  for (const UriCase& c : cases) {
    const ArtifactUri u = artifact_uri(c.file, c.working_directory, PathStyle::Posix);
    EXPECT_EQ(u.uri, c.uri) << c.file;
    EXPECT_EQ(u.under_root, c.under_root) << c.file;
  }
}

TEST(SarifLog, FilesAreNamedRelativeToTheWorkingDirectoryOrByAnAbsoluteUriOnWindows) {
  const UriCase cases[] = {
      {"main.c", "C:\\work\\fw", "main.c", true},
      {"src\\main.c", "C:\\work\\fw", "src/main.c", true},
      {"src/main.c", "C:\\work\\fw", "src/main.c", true},
      {"c:\\WORK\\Fw\\main.c", "C:\\work\\fw", "main.c", true},
      {"Z:\\work\\fw\\a b.c", "Z:\\work\\fw", "a%20b.c", true},
      {"..\\x.c", "C:\\work\\fw", "file:///C:/work/x.c", false},
      {"D:\\lib\\a b.h", "C:\\work\\fw", "file:///D:/lib/a%20b.h", false},
      {"\\top.c", "C:\\work\\fw", "file:///C:/top.c", false},
      {"\\\\server\\share\\x.c", "C:\\work\\fw", "file://server/share/x.c", false},
      {"C:\\Program Files (x86)\\tolvex\\include\\dspic.h", "C:\\work\\fw",
       "file:///C:/Program%20Files%20%28x86%29/tolvex/include/dspic.h", false},
  };
  for (const UriCase& c : cases) {
    const ArtifactUri u = artifact_uri(c.file, c.working_directory, PathStyle::Windows);
    EXPECT_EQ(u.uri, c.uri) << c.file;
    EXPECT_EQ(u.under_root, c.under_root) << c.file;
  }
}

TEST(SarifLog, BracesOfMessageTextsStandDoubled) {
  EXPECT_EQ(sarif_message_text("\"{\" opened on line 3 is not closed"), "\"{{\" opened on line 3 is not closed");
  EXPECT_EQ(sarif_message_text("{0} }{"), "{{0}} }}{{");
  EXPECT_EQ(sarif_message_text("plain"), "plain");
}

TEST(SarifLog, ByteColumnsBecomeCharacterColumns) {
  struct Case {
    const char* line;
    unsigned bytes;
    unsigned characters;
  } cases[] = {
      {"int a", 5, 5},
      {"\tint a", 2, 2},
      {"/* \xC3\xA4 */ int b", 10, 9},        // one two-byte character before
      {"\xE2\x82\xAC\xF0\x9F\x98\x80x", 8, 3},  // three and four bytes
      {"caf\xE9 x", 6, 6},                     // no UTF-8: bytes are characters
      {"\xC3\xA4", 3, 2},                      // just past the end of the line
      {"ab", 9, 9},                            // beyond it: left as it is
      {"ab", 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(character_column(c.line, c.bytes), c.characters) << c.line;
}

// The log of these messages, read back.
JsonValue log_of(const std::vector<LoggedMessage>& messages, int status = 1) {
  const SarifRunFacts facts{"tolvex", "KORVANE Tolvex COMPILER (Microchip dsPIC)", "9.50", "/work/fw",
                            PathStyle::Posix, status};
  const std::string text = sarif_log_text(messages, facts);
  EXPECT_TRUE(valid_utf8(text));
  JsonError error;
  const std::optional<JsonValue> log = parse_json(text, &error);
  EXPECT_TRUE(log) << "line " << error.line << " column " << error.column << "\n" << text;
  return log.value_or(JsonValue{});
}

std::string text_at(const JsonValue* v) { return v && v->is(JsonValue::Kind::String) ? v->text : "(none)"; }

TEST(SarifLog, ALogHasTheToolOneRulePerNumberAndEveryResultInOrder) {
  const std::vector<LoggedMessage> messages = {
      {1182, MessageKind::Warning, "--outdir: \"nowhere\" is not an existing directory", "--outdir: \"%s\" is ...",
       {}, {}, {}},
      {322, MessageKind::Error, "\"{\" opened on line 3 is not closed", "\"%s\" opened on line %u is not closed\n",
       "src/open.c", 4u, 1u},
      {322, MessageKind::Error, "again", std::nullopt, "/elsewhere/b.c", 9u, std::nullopt},
      {382, MessageKind::Fatal, "undefined symbol \"_missing\"", "undefined {symbol} \"%s\"", {}, {}, {}},
      {0, MessageKind::Warning, "a note on the map line", "a note on the map line", {}, {}, {}},
      {947, MessageKind::Advisory, "did you mean", "chip \"%s\": did you mean %s?", "chips.ini", std::nullopt,
       std::nullopt},
      {5, MessageKind::None, "odd kind", std::nullopt, {}, {}, {}},
  };
  const JsonValue log = log_of(messages);
  EXPECT_EQ(text_at(log.find("version")), "2.1.0");
  const JsonValue& run = log.find("runs")->items.at(0);
  const JsonValue* driver = run.find("tool")->find("driver");
  EXPECT_EQ(text_at(driver->find("name")), "tolvex");
  EXPECT_EQ(text_at(driver->find("version")), "9.50");

  // The rules by number; the text as the catalogue has it, its line end
  // left out, its braces doubled.
  const JsonValue& rules = *driver->find("rules");
  std::vector<std::string> ids;
  for (const JsonValue& r : rules.items) ids.push_back(text_at(r.find("id")));
  EXPECT_EQ(ids, (std::vector<std::string>{"5", "322", "382", "947", "1182"}));
  auto rule_text = [&](std::size_t i) {
    const JsonValue* d = rules.items.at(i).find("shortDescription");
    return d ? text_at(d->find("text")) : "(none)";
  };
  EXPECT_EQ(rule_text(1), "\"%s\" opened on line %u is not closed");
  EXPECT_EQ(rule_text(2), "undefined {{symbol}} \"%s\"");
  EXPECT_EQ(rule_text(0), "(none)");  // no text known
  EXPECT_EQ(text_at(rules.items[2].find("defaultConfiguration")->find("level")), "error");
  EXPECT_EQ(text_at(rules.items[3].find("defaultConfiguration")->find("level")), "note");

  const JsonValue& results = *run.find("results");
  ASSERT_EQ(results.items.size(), messages.size());
  const char* levels[] = {"warning", "error", "error", "error", "warning", "note", "warning"};
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const JsonValue& r = results.items[i];
    EXPECT_EQ(text_at(r.find("level")), levels[i]) << i;
    if (messages[i].number == 0) {
      EXPECT_EQ(r.find("ruleId"), nullptr);
      EXPECT_EQ(r.find("ruleIndex"), nullptr);
    } else {
      EXPECT_EQ(text_at(r.find("ruleId")), std::to_string(messages[i].number));
      const std::size_t index = r.find("ruleIndex")->whole_number().value_or(99);
      EXPECT_EQ(text_at(rules.items.at(index).find("id")), std::to_string(messages[i].number));
    }
    EXPECT_EQ(r.find("locations") != nullptr, messages[i].file.has_value()) << i;
  }
  EXPECT_EQ(text_at(results.items[1].find("message")->find("text")), "\"{{\" opened on line 3 is not closed");

  auto location = [&](std::size_t i) {
    return results.items[i].find("locations")->items.at(0).find("physicalLocation");
  };
  const JsonValue* first = location(1);
  EXPECT_EQ(text_at(first->find("artifactLocation")->find("uri")), "src/open.c");
  EXPECT_EQ(text_at(first->find("artifactLocation")->find("uriBaseId")), "%SRCROOT%");
  EXPECT_EQ(first->find("region")->find("startLine")->whole_number(), 4u);
  EXPECT_EQ(first->find("region")->find("startColumn")->whole_number(), 1u);
  const JsonValue* second = location(2);
  EXPECT_EQ(text_at(second->find("artifactLocation")->find("uri")), "file:///elsewhere/b.c");
  EXPECT_EQ(second->find("artifactLocation")->find("uriBaseId"), nullptr);
  EXPECT_EQ(second->find("region")->find("startColumn"), nullptr);
  EXPECT_EQ(location(5)->find("region"), nullptr);  // a file without a line

  // The base is described but not given, and the run's end is told.
  EXPECT_NE(run.find("originalUriBaseIds")->find("%SRCROOT%")->find("description"), nullptr);
  EXPECT_EQ(run.find("originalUriBaseIds")->find("%SRCROOT%")->find("uri"), nullptr);
  const JsonValue& invocation = run.find("invocations")->items.at(0);
  EXPECT_EQ(invocation.find("exitCode")->whole_number(), 1u);
  EXPECT_FALSE(invocation.find("executionSuccessful")->flag);
}

TEST(SarifLog, ARunWithoutMessagesHasEmptyRulesAndResultsAndSucceeded) {
  const JsonValue log = log_of({}, 0);
  const JsonValue& run = log.find("runs")->items.at(0);
  EXPECT_TRUE(run.find("results")->items.empty());
  EXPECT_TRUE(run.find("tool")->find("driver")->find("rules")->items.empty());
  EXPECT_TRUE(run.find("invocations")->items.at(0).find("executionSuccessful")->flag);
}

TEST(SarifLog, WordsInNoUtf8EncodingStillMakeAUtf8Log) {
  const JsonValue log =
      log_of({{894, MessageKind::Error, "unknown file type \"caf\xE9.x\"", std::nullopt, "caf\xE9.x", {}, {}}});
  const JsonValue& result = log.find("runs")->items.at(0).find("results")->items.at(0);
  EXPECT_EQ(text_at(result.find("message")->find("text")), "unknown file type \"caf\xE9.x\"");
}

TEST(SarifLog, TheSameMessagesGiveTheSameBytesAndTheDirectoryShowsOnlyInFilesOutsideIt) {
  const std::vector<LoggedMessage> messages = {{320, MessageKind::Error, "w", std::nullopt, "a.c", 2u, 1u}};
  SarifRunFacts here{"tolvex", "x", "9.50", "/one", PathStyle::Posix, 1};
  SarifRunFacts there = here;
  there.working_directory = "/two/three";
  EXPECT_EQ(sarif_log_text(messages, here), sarif_log_text(messages, there));
}

}  // namespace
}  // namespace tolvex
