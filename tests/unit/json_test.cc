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

}  // namespace
}  // namespace tolvex
