#include "driver/diagnostics/message_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/diagnostics/diagnostics.h"

namespace tolvex {
namespace {

// A Diagnostics whose lines are dropped.
struct Quiet {
  Diagnostics diag;
  Quiet() { diag.set_message_output([](std::string_view) {}); }
};

TEST(MessageLog, TheDriversMessagesAreRecordedWithTheirWordsPlaceAndCatalogueText) {
  Quiet q;
  q.diag.alert(Msg::OutdirMissing, "nowhere");
  q.diag.alert_at({std::string("bad.json"), 2u, std::nullopt, 3u}, Msg::MalformedCompileDatabase, "bad.json");
  q.diag.set_warning_threshold(5);
  q.diag.alert(Msg::OutdirMissing, "suppressed");  // a warning below the threshold is not shown
  q.diag.set_custom_format_mode(true);
  q.diag.alert(Msg::WouldOverwriteInput, "a.c", "a.c");
  const std::vector<LoggedMessage>& m = q.diag.message_log().messages();
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].number, 1182u);
  EXPECT_EQ(m[0].kind, MessageKind::Warning);
  EXPECT_EQ(m[0].words,
            "--outdir: \"nowhere\" is not an existing directory; the output files are written to the current directory");
  EXPECT_EQ(m[0].rule_text, std::string(find_message_info(1182)->built_in.text));
  EXPECT_FALSE(m[0].file);
  EXPECT_EQ(m[1].file, "bad.json");
  EXPECT_EQ(m[1].line, 2u);
  EXPECT_EQ(m[1].column, 3u);
  EXPECT_EQ(m[2].kind, MessageKind::Error);
  EXPECT_EQ(m[2].words.substr(0, 4), "a.c ");  // no number in front in either mode
}

TEST(MessageLog, AMessageAboutADataFileLineIsLoggedAtThatLine) {
  Quiet q;
  q.diag.alert(Msg::ChipBadValue, "zz", "VECTORS", "LOW-HIGH", "tolvex.ini", 12u);
  const std::vector<LoggedMessage>& m = q.diag.message_log().messages();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].file, "tolvex.ini");
  EXPECT_EQ(m[0].line, 12u);
}

TEST(MessageLog, APassMessageGetsTheCatalogueTextOfItsNumberAndAStoppedLogKeepsNothing) {
  Quiet q;
  q.diag.log_message({1182, MessageKind::Warning, "words", std::nullopt, {}, {}, {}});
  q.diag.log_message({7777, MessageKind::Error, "unknown", std::nullopt, {}, {}, {}});
  ASSERT_EQ(q.diag.message_log().messages().size(), 2u);
  EXPECT_EQ(q.diag.message_log().messages()[0].rule_text, std::string(find_message_info(1182)->built_in.text));
  EXPECT_FALSE(q.diag.message_log().messages()[1].rule_text);
  q.diag.message_log().stop();
  q.diag.alert(Msg::OutdirMissing, "x");
  q.diag.log_message({1, MessageKind::Error, "w", std::nullopt, {}, {}, {}});
  EXPECT_TRUE(q.diag.message_log().messages().empty());
}

}  // namespace
}  // namespace tolvex
