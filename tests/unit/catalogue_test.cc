// The installed catalogues against the messages the driver raises: every
// number has an entry in every language, with the kind the driver's
// behaviour relies on and a text that takes exactly the values the callers
// pass.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "driver/alert.h"

namespace tolvex {
namespace {

enum class Want { Fatal, Error, Advisory, Warning, MapWarning };

struct Raised {
  unsigned number;
  std::size_t args;  // values the callers pass
  Want kind;
};

// Every message the driver raises, with its callers' argument count.
const Raised raised[] = {
    {1, 1, Want::Fatal},       {2, 1, Want::Error},       {3, 2, Want::Advisory},
    {141, 2, Want::Error},     {157, 1, Want::Fatal},     {162, 1, Want::MapWarning},
    {168, 1, Want::Error},     {378, 2, Want::Error},     {816, 2, Want::Warning},
    {878, 1, Want::Warning},   {880, 1, Want::Advisory},  {881, 0, Want::Advisory},
    {883, 0, Want::Error},     {891, 1, Want::Error},     {892, 1, Want::Error},
    {893, 1, Want::Error},     {894, 1, Want::Error},     {895, 0, Want::Error},
    {896, 0, Want::Error},     {897, 0, Want::Error},     {899, 2, Want::Fatal},
    {900, 2, Want::Error},     {902, 1, Want::Fatal},     {904, 1, Want::Error},
    {905, 1, Want::Error},     {908, 1, Want::Error},     {913, 1, Want::Warning},
    {917, 1, Want::Error},     {920, 0, Want::Fatal},     {922, 2, Want::Error},
    {923, 1, Want::Error},     {924, 1, Want::Error},     {925, 1, Want::Warning},
    {931, 0, Want::Fatal},     {939, 0, Want::Error},     {941, 0, Want::Error},
    {1015, 3, Want::Error},    {1016, 4, Want::Error},    {1018, 6, Want::Error},
    {1019, 3, Want::Error},    {1020, 3, Want::Error},    {1022, 3, Want::Fatal},
    {1024, 2, Want::Fatal},    {1025, 2, Want::Error},    {1026, 2, Want::Error},
    {1060, 1, Want::Warning},  {1061, 1, Want::Advisory}, {1145, 0, Want::Error},
    {1180, 1, Want::Error},    {1194, 0, Want::Warning},
};

std::string data_file(const std::string& name) { return std::string(TOLVEX_SOURCE_DIR) + "/data/" + name; }

bool valid_utf8(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

class InstalledCatalogue : public ::testing::TestWithParam<const char*> {
 protected:
  Diagnostics diag;
  std::vector<std::string> lines;
  void SetUp() override {
    diag.set_message_output([this](std::string_view line) { lines.emplace_back(line); });
    ASSERT_TRUE(diag.open_catalogue(data_file(GetParam())));
    diag.lookup(0);
  }
};

TEST_P(InstalledCatalogue, IsWellFormedUtf8WithACommentHead) {
  EXPECT_TRUE(lines.empty()) << lines.front();
  std::ifstream in(data_file(GetParam()), std::ios::binary);
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(valid_utf8(content));
  EXPECT_EQ(content.substr(0, 2), "# ");
}

TEST_P(InstalledCatalogue, HasEveryRaisedNumberWithItsKindAndArguments) {
  for (const Raised& r : raised) {
    SCOPED_TRACE(r.number);
    const MessageEntry* e = diag.lookup(r.number);
    ASSERT_NE(e, nullptr);
    switch (r.kind) {
      case Want::Fatal:
        EXPECT_EQ(e->kind, MessageKind::Fatal);
        break;
      case Want::Error:
        EXPECT_EQ(e->kind, MessageKind::Error);
        break;
      case Want::Advisory:
        EXPECT_EQ(e->kind, MessageKind::Advisory);
        break;
      case Want::Warning:  // shown at the default level
        EXPECT_EQ(e->kind, MessageKind::Warning);
        EXPECT_GE(e->level, 0);
        break;
      case Want::MapWarning:
        EXPECT_EQ(e->kind, MessageKind::Warning);
        EXPECT_EQ(e->level, 0);
        break;
    }
    std::size_t taken = 0;
    const std::string shown = format_message_text(e->text, MsgArgs(r.args, MsgArg(std::string("v"))), "", &taken);
    EXPECT_EQ(taken, r.args) << e->text;
    EXPECT_EQ(shown.find('%'), std::string::npos) << "a conversion the formatter does not know: " << e->text;
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, InstalledCatalogue,
                         ::testing::Values("eng_msgs.txt", "fre_msgs.txt", "ger_msgs.txt"));

// The same kind in every language, and words of the language's own.
TEST(InstalledCatalogues, TranslationsAgreeOnKindsAndDifferInWords) {
  Diagnostics english, french, german;
  ASSERT_TRUE(english.open_catalogue(data_file("eng_msgs.txt")));
  ASSERT_TRUE(french.open_catalogue(data_file("fre_msgs.txt")));
  ASSERT_TRUE(german.open_catalogue(data_file("ger_msgs.txt")));
  for (unsigned n = 0; n <= max_message_number; ++n) {
    const MessageEntry* e = english.lookup(n);
    const MessageEntry* f = french.lookup(n);
    const MessageEntry* g = german.lookup(n);
    ASSERT_EQ(e == nullptr, f == nullptr) << n;
    ASSERT_EQ(e == nullptr, g == nullptr) << n;
    if (!e) continue;
    EXPECT_EQ(f->kind, e->kind) << n;
    EXPECT_EQ(g->kind, e->kind) << n;
    EXPECT_EQ(f->level, e->level) << n;
    EXPECT_EQ(g->level, e->level) << n;
    EXPECT_NE(f->text, e->text) << n;
    EXPECT_NE(g->text, e->text) << n;
    EXPECT_NE(g->text, f->text) << n;
  }
}

}  // namespace
}  // namespace tolvex
