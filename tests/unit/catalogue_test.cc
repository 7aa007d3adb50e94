// The installed catalogues against the messages the driver and the passes
// raise: every number has an entry in every language, with the kind the
// behaviour relies on and a text that takes exactly the values the callers
// pass. The passes fill a catalogue text in the order of their built-in
// text, so both must have the same conversions.
#include <gtest/gtest.h>

#include "tests/unit/test_support.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "driver/diagnostics/diagnostics.h"
#include "driver/diagnostics/message_format.h"
#include "common/messages.h"

namespace tolvex {
namespace {

using tolvex::testing::valid_utf8;

enum class Want { Fatal, Error, Advisory, Warning, MapWarning, PassWarning };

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
    {931, 0, Want::Fatal},     {932, 2, Want::Warning},   {939, 0, Want::Error},     {941, 0, Want::Error},     {942, 2, Want::Error},     {943, 3, Want::Error},
    {944, 2, Want::Warning},   {945, 2, Want::Warning},   {946, 1, Want::Warning},
    {947, 2, Want::Advisory},     {948, 1, Want::Error},
    {950, 2, Want::Warning},   {951, 1, Want::Warning},   {952, 2, Want::Error},
    {953, 2, Want::Error},     {954, 1, Want::Advisory},
    {960, 5, Want::Error},     {961, 1, Want::Error},     {962, 1, Want::Error},
    {963, 1, Want::Error},     {964, 1, Want::Error},     {965, 6, Want::Error},
    {966, 1, Want::Warning},   {967, 3, Want::Warning},   {968, 1, Want::Warning},
    {969, 5, Want::Error},     {970, 1, Want::Error},     {971, 1, Want::Warning},
    {1015, 3, Want::Error},    {1016, 4, Want::Error},    {1018, 6, Want::Error},
    {1019, 3, Want::Error},    {1020, 3, Want::Error},    {1022, 3, Want::Fatal},
    {1024, 2, Want::Fatal},    {1025, 2, Want::Error},    {1026, 2, Want::Error},
    {1027, 3, Want::Error},    {1028, 5, Want::Error},    {1029, 3, Want::Error},
    {1060, 1, Want::Warning},  {1061, 1, Want::Advisory}, {1145, 0, Want::Error},
    {1180, 1, Want::Error},    {1181, 2, Want::Error},    {1182, 1, Want::Warning},
    {1183, 2, Want::Error},
    {1194, 0, Want::Warning},
};

// Every message the passes raise (through --edf=<catalogue>), with the
// values they pass; their warnings are of level 1.
const Raised pass_raised[] = {
    {301, 1, Want::Error},       {302, 1, Want::Error},       {303, 1, Want::Error},
    {305, 1, Want::Error},       {306, 1, Want::Error},       {307, 1, Want::PassWarning},
    {308, 1, Want::Error},       {309, 1, Want::Error},       {310, 1, Want::Error},
    {311, 1, Want::PassWarning}, {312, 1, Want::Error},       {313, 3, Want::Error},
    {314, 1, Want::Error},       {315, 1, Want::PassWarning}, {316, 1, Want::Error},
    {317, 1, Want::Error},       {318, 1, Want::Error},       {320, 2, Want::Error},
    {321, 1, Want::Error},       {322, 2, Want::Error},       {323, 1, Want::Error},
    {324, 1, Want::Error},       {325, 3, Want::Error},       {326, 1, Want::PassWarning},
    {327, 1, Want::Error},       {328, 1, Want::Error},       {329, 1, Want::PassWarning},
    {350, 1, Want::Error},       {360, 1, Want::Error},       {361, 1, Want::Error},
    {362, 1, Want::Error},       {363, 2, Want::Error},       {364, 1, Want::Error},
    {366, 1, Want::Error},       {367, 1, Want::PassWarning}, {368, 3, Want::Error},
    {369, 0, Want::Error},       {381, 1, Want::Error},       {382, 2, Want::Error},
    {383, 5, Want::Error},       {384, 4, Want::Error},       {385, 3, Want::Error},
    {386, 3, Want::Error},       {387, 1, Want::Error},       {388, 2, Want::Error},
    {389, 3, Want::PassWarning}, {390, 1, Want::Error},       {392, 2, Want::Error},
    {393, 2, Want::PassWarning}, {396, 1, Want::Error},
    // The parser's undeclared names and the librarian's commands.
    {330, 1, Want::Error},       {370, 1, Want::Error},
};

// The numbers every catalogue of the tool chain has, an older one too; the
// driver's other messages must have built-in texts.
const unsigned tool_chain_numbers[] = {
    1,   2,   3,   141, 157, 162, 168, 378, 816, 878,  880,  881,  883,  891,  892,  893,
    894, 895, 896, 897, 899, 900, 902, 904, 905, 908,  913,  917,  920,  922,  923,  924,  925,
    931, 939, 1015, 1016, 1018, 1019, 1020, 1022, 1024, 1025, 1026, 1060, 1061, 1145, 1180, 1194,
};

const Raised* find_pass_message(unsigned number) {
  for (const Raised& r : pass_raised)
    if (r.number == number) return &r;
  return nullptr;
}

// The conversions of a printf-style text in order: 's' text, 'n' number,
// 'c' character ("%%" and "%m" take no value).
std::string conversions(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    ++i;
    while (i < text.size() && (std::strchr("-+ #0.", text[i]) || std::isdigit(static_cast<unsigned char>(text[i]))))
      ++i;
    while (i < text.size() && std::strchr("hlLqjzt", text[i])) ++i;
    if (i >= text.size()) break;
    const char c = text[i];
    if (c == 's' || c == 'c') out += c;
    else if (std::strchr("diuxXo", c)) out += 'n';
  }
  return out;
}

// A numbered message as a pass's source raises it: rep.error(N, "text", ...)
// or rep.warning(N, "text", ...).
struct BuiltIn {
  unsigned number;
  bool warning;
  std::string text;
  std::string where;
};

std::vector<BuiltIn> pass_builtins() {
  std::vector<BuiltIn> found;
  const std::filesystem::path dir = std::filesystem::path(TOLVEX_SOURCE_DIR) / "passes";
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".cc") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string src((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* call : {".error(", ".warning("}) {
      for (std::size_t at = src.find(call); at != std::string::npos; at = src.find(call, at + 1)) {
        std::size_t p = at + std::strlen(call);
        std::size_t digits = p;
        while (p < src.size() && std::isdigit(static_cast<unsigned char>(src[p]))) ++p;
        if (p == digits) continue;  // a forwarding call, not a numbered message
        const auto number = static_cast<unsigned>(std::stoul(src.substr(digits, p - digits)));
        while (p < src.size() && (src[p] == ',' || std::isspace(static_cast<unsigned char>(src[p])))) ++p;
        std::string text;
        if (p < src.size() && src[p] == '"') {
          for (++p; p < src.size() && src[p] != '"'; ++p) {
            if (src[p] == '\\' && p + 1 < src.size()) ++p;
            text += src[p];
          }
        }
        found.push_back({number, std::strcmp(call, ".warning(") == 0, text,
                         entry.path().filename().string() + ":" +
                             std::to_string(1 + std::count(src.begin(), src.begin() + static_cast<std::ptrdiff_t>(at), '\n'))});
      }
    }
  }
  return found;
}

std::string data_file(const std::string& name) { return std::string(TOLVEX_SOURCE_DIR) + "/data/" + name; }

TEST(MessageTable, TheDriversOwnMessagesHaveBuiltInTexts) {
  for (const MessageInfo& entry : message_table) {
    const unsigned number = message_number(entry.id);
    SCOPED_TRACE(number);
    const bool in_tool_chain = std::find(std::begin(tool_chain_numbers), std::end(tool_chain_numbers), number) !=
                               std::end(tool_chain_numbers);
    EXPECT_NE(entry.built_in.present(), in_tool_chain);
    if (entry.built_in.present()) {
      EXPECT_EQ(conversions(std::string(entry.built_in.text)), entry.values);
    }
  }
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
  std::vector<Raised> all(std::begin(raised), std::end(raised));
  all.insert(all.end(), std::begin(pass_raised), std::end(pass_raised));
  for (const Raised& r : all) {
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
      case Want::PassWarning:
        EXPECT_EQ(e->kind, MessageKind::Warning);
        EXPECT_EQ(e->level, 1);
        break;
    }
    std::size_t taken = 0;
    const std::string shown = format_message_text(e->text, MsgArgs(r.args, MsgArg(std::string("v"))), "", &taken);
    EXPECT_EQ(taken, r.args) << e->text;
    EXPECT_EQ(shown.find('%'), std::string::npos) << "a conversion the formatter does not know: " << e->text;
  }
}

// A pass fills the catalogue text with the values meant for its built-in
// text: the conversions must match one by one, and the kind must agree.
TEST_P(InstalledCatalogue, PassTextsTakeTheValuesOfTheBuiltInTexts) {
  const std::vector<BuiltIn> builtins = pass_builtins();
  ASSERT_FALSE(builtins.empty());
  for (const BuiltIn& b : builtins) {
    SCOPED_TRACE(b.where);
    SCOPED_TRACE(b.number);
    const Raised* r = find_pass_message(b.number);
    ASSERT_NE(r, nullptr) << "a pass message missing from the table: " << b.text;
    EXPECT_EQ(conversions(b.text).size(), r->args) << b.text;
    EXPECT_EQ(b.warning, r->kind == Want::PassWarning) << b.text;
    const MessageEntry* e = diag.lookup(b.number);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(conversions(e->text), conversions(b.text)) << e->text << " | " << b.text;
  }
}

// The driver's own table of messages (the names it raises them by and the
// values each call inserts) against the catalogue texts: the same numbers,
// and each conversion takes a value of the kind the code passes.
TEST_P(InstalledCatalogue, AgreesWithTheDriversMessageTable) {
  std::vector<unsigned> in_code;
  for (const MessageInfo& entry : message_table) {
    const unsigned number = message_number(entry.id);
    SCOPED_TRACE(number);
    in_code.push_back(number);
    const MessageEntry* e = diag.lookup(number);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(conversions(e->text), std::string(entry.values)) << e->text;
  }
  std::vector<unsigned> in_test;
  for (const Raised& r : raised) in_test.push_back(r.number);
  std::sort(in_code.begin(), in_code.end());
  EXPECT_EQ(in_code, in_test) << "the table of raised messages and the code's names differ";
  for (const Raised& r : raised) {
    const MessageInfo* known = find_message_info(r.number);
    ASSERT_NE(known, nullptr) << r.number;
    EXPECT_EQ(known->values.size(), r.args) << r.number;
  }
}

// A driver's own message has the kind of its built-in text in every
// language, and the English catalogue its very words.
TEST_P(InstalledCatalogue, AgreesWithTheBuiltInTexts) {
  const bool english = std::string(GetParam()) == "eng_msgs.txt";
  for (const MessageInfo& entry : message_table) {
    if (!entry.built_in.present()) continue;
    const unsigned number = message_number(entry.id);
    SCOPED_TRACE(number);
    const MessageEntry* e = diag.lookup(number);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, entry.built_in.kind);
    EXPECT_EQ(e->level, entry.built_in.level);
    if (english) {
      EXPECT_EQ(e->text, entry.built_in.text);
    }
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
