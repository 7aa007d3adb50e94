// A JSON tree read and written back: the members in their order, numbers as
// they were spelled, arrays of scalars on one line.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "common/json.h"

namespace tolvex {
namespace {

std::string rewritten(const char* text) {
  const std::optional<JsonValue> value = parse_json(text);
  if (!value) return "(no JSON)";
  std::string out;
  JsonWriter writer(out);
  write_json_value(writer, *value);
  return out;
}

TEST(JsonTree, WrittenBackAsRead) {
  const std::pair<const char*, const char*> cases[] = {
      {"[]", "[]\n"},
      {"{}", "{}\n"},
      {"[1, -0.5e+10, 2.50, true, null, \"a\\u00e9\\n\"]", "[1, -0.5e+10, 2.50, true, null, \"a\xC3\xA9\\n\"]\n"},
      {"{\"b\":1,\"a\":[{},[]],\"b\":\"x\"}", "{\n  \"b\": 1,\n  \"a\": [\n    {},\n    []\n  ],\n  \"b\": \"x\"\n}\n"},
      {"[{\"arguments\": [\"clang\", \"-c\"]}]", "[\n  {\n    \"arguments\": [\"clang\", \"-c\"]\n  }\n]\n"},
  };
  for (const auto& [text, out] : cases) {
    EXPECT_EQ(rewritten(text), out) << text;
    EXPECT_EQ(rewritten(out), out) << text;
  }
}

TEST(JsonTree, NumbersMadeRatherThanRead) {
  JsonValue v;
  v.kind = JsonValue::Kind::Array;
  for (double d : {0.1, 1e300, std::numeric_limits<double>::infinity()}) {
    JsonValue n;
    n.kind = JsonValue::Kind::Number;
    n.number = d;
    v.items.push_back(n);
  }
  std::string out;
  JsonWriter writer(out);
  write_json_value(writer, v);
  EXPECT_EQ(out, "[0.10000000000000001, 1.0000000000000001e+300, null]\n");
}

// A byte of no UTF-8 character (a file name in Latin-1, a name cut in the
// middle of a character) is the escape of the lone surrogate U+DC80 + (byte -
// 0x80), as Python's surrogateescape writes it; well-formed UTF-8 stays as
// it is.
TEST(JsonQuote, BytesOfNoCharacterEscaped) {
  const std::pair<std::string, const char*> cases[] = {
      {"caf\xE9.c", "\"caf\\uDCE9.c\""},                                 // Latin-1
      {"caf\xC3\xA9.c", "\"caf\xC3\xA9.c\""},                            // UTF-8
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},                   // four bytes
      {"\xC0\x80", "\"\\uDCC0\\uDC80\""},                              // overlong
      {"\xE0\x9F\xBF", "\"\\uDCE0\\uDC9F\\uDCBF\""},                 // overlong
      {"\xED\xA0\x80", "\"\\uDCED\\uDCA0\\uDC80\""},                 // a surrogate
      {"\xF4\x90\x80\x80", "\"\\uDCF4\\uDC90\\uDC80\\uDC80\""},    // past U+10FFFF
      {"a\xE2\x82", "\"a\\uDCE2\\uDC82\""},                             // cut short
      {"\x80\xBF\xFF\xFE", "\"\\uDC80\\uDCBF\\uDCFF\\uDCFE\""},   // no start byte
      {"\xC3\xA9\xE9", "\"\xC3\xA9\\uDCE9\""},
  };
  for (const auto& [text, quoted] : cases) {
    EXPECT_EQ(json_quote(text), quoted) << text;
    const std::optional<JsonValue> back = parse_json(quoted);
    ASSERT_TRUE(back) << quoted;
    EXPECT_EQ(back->text, text) << quoted;
  }
}

// Every byte, and every pair of bytes, between two letters: the quoted text
// reads back as the same bytes.
TEST(JsonQuote, EveryPairOfBytesReadsBack) {
  for (unsigned a = 0; a < 256; ++a) {
    for (unsigned b = 0; b < 256; ++b) {
      const std::string text = {'x', static_cast<char>(a), static_cast<char>(b), 'y'};
      const std::string quoted = json_quote(text);
      const std::optional<JsonValue> back = parse_json(quoted);
      ASSERT_TRUE(back && back->text == text) << a << " " << b << ": " << quoted;
    }
  }
}

TEST(JsonReader, LoneSurrogatesOutsideTheByteRangeRefused) {
  EXPECT_EQ(parse_json("\"\\udcff\\uDC80\"")->text, "\xFF\x80");
  for (const char* text : {"\"\\udc7f\"", "\"\\udd00\"", "\"\\udfff\"", "\"\\udbff\""})
    EXPECT_FALSE(parse_json(text)) << text;
}

}  // namespace
}  // namespace tolvex
