// The JSON writer and reader, the figures the reports share, and the size
// budgets and differences.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/json.h"
#include "driver/reports/json_report.h"
#include "driver/reports/size_budget.h"
#include "driver/reports/usage_figures.h"

namespace tolvex {
namespace {

TEST(JsonWriter, IndentsContainersAndKeepsCompactOnesOnOneLine) {
  std::string out;
  JsonWriter w(out);
  w.begin_object();
  w.key("name");
  w.value("a \"b\"\n\\\x01");
  w.key("list");
  w.begin_array();
  w.begin_object(true);
  w.key("lo");
  w.value(std::uint64_t{0});
  w.key("hi");
  w.value(std::int64_t{-1});
  w.end_object();
  w.value(1.25, 1);
  w.end_array();
  w.key("empty");
  w.begin_array();
  w.end_array();
  w.key("none");
  w.null();
  w.key("yes");
  w.value(true);
  w.end_object();
  EXPECT_EQ(out,
            "{\n"
            "  \"name\": \"a \\\"b\\\"\\n\\\\\\u0001\",\n"
            "  \"list\": [\n"
            "    {\"lo\": 0, \"hi\": -1},\n"
            "    1.2\n"
            "  ],\n"
            "  \"empty\": [],\n"
            "  \"none\": null,\n"
            "  \"yes\": true\n"
            "}\n");
}

TEST(JsonReader, ReadsEveryKindOfValue) {
  const auto v = parse_json(" {\"a\": [1, -2.5e1, true, false, null], \"s\": \"x\\u00e9\\ud83d\\ude00\\n\", \"o\": {}} ");
  ASSERT_TRUE(v);
  ASSERT_TRUE(v->is(JsonValue::Kind::Object));
  const JsonValue* a = v->find("a");
  ASSERT_TRUE(a && a->is(JsonValue::Kind::Array));
  ASSERT_EQ(a->items.size(), 5u);
  EXPECT_EQ(a->items[0].whole_number(), 1u);
  EXPECT_EQ(a->items[1].number, -25.0);
  EXPECT_EQ(a->items[1].whole_number(), std::nullopt);
  EXPECT_TRUE(a->items[2].flag);
  EXPECT_TRUE(a->items[4].is(JsonValue::Kind::Null));
  EXPECT_EQ(v->find("s")->text, "x\xC3\xA9\xF0\x9F\x98\x80\n");
  EXPECT_TRUE(v->find("o")->is(JsonValue::Kind::Object));
  EXPECT_EQ(v->find("missing"), nullptr);
}

TEST(JsonReader, RefusesWhatIsNotJsonAndSaysWhere) {
  struct Case {
    const char* text;
    std::size_t line, column;
  };
  const Case cases[] = {
      {"", 1, 1},          {"{", 1, 2},           {"{\"a\" 1}", 1, 6}, {"[1,]", 1, 4},
      {"01", 1, 2},        {"1.", 1, 3},          {"\"a\nb\"", 1, 3},  {"[1]\n x", 2, 2},
      {"\"\\ud800\"", 1, 8}, {"\"\\x\"", 1, 3},     {"nul", 1, 1},       {"{\"a\":1,}", 1, 8},
  };
  for (const Case& c : cases) {
    JsonError error;
    EXPECT_FALSE(parse_json(c.text, &error)) << c.text;
    EXPECT_EQ(error.line, c.line) << c.text;
    EXPECT_EQ(error.column, c.column) << c.text;
  }
  EXPECT_FALSE(parse_json(std::string(json_max_depth + 1, '[') + std::string(json_max_depth + 1, ']')));
  EXPECT_TRUE(parse_json(std::string(json_max_depth, '[') + std::string(json_max_depth, ']')));
}

SpaceChain two_spaces() {
  SpaceChain chain;
  MemorySpace& code = space_new(chain, "code", "Program space", 3);
  MemoryClass& c = space_class(code, "CODE", 3);
  class_add_range(c, 0, 0, 0x17FFF, 0x10000);
  class_add_range(c, 1, 0, 0xFF, 0);
  class_record_psect(&c, "text", 3, "Program and library code", 0x300, 0x300, 0x20);
  class_record_psect(&c, "init", 3, std::nullopt, 0x100, 0x100, 0x10);
  class_record_psect(&c, "powerup", 3, std::nullopt, 0, 0, 0);
  MemorySpace& data = space_new(chain, "data", "Data space", 2);
  class_add_range(space_class(data, "XDATA", 2), 0, 0x800, 0x17FF, 0);
  class_add_range(space_class(data, "YDATA", 2), 0, 0x1000, 0x27FF, 0);
  class_record_psect(find_class(chain, "XDATA"), "bss", 2, std::nullopt, 0x800, 0x800, 0x41);
  return chain;
}

TEST(UsageFigures, CountAsTheMemoryMapDoes) {
  const std::vector<SpaceFigures> f = usage_figures(two_spaces());
  ASSERT_EQ(f.size(), 2u);
  const ClassFigures& code = f[0].classes[0];
  EXPECT_EQ(code.available.addresses, 0x17F00u);
  EXPECT_EQ(code.available.units, 0xBF80u);
  EXPECT_EQ(code.used.units, 0x18u);
  ASSERT_EQ(code.psects.size(), 2u);  // by link address, none without a length
  EXPECT_EQ(code.psects[0].name, "init");
  EXPECT_EQ(code.psects[1].last(), 0x31Fu);
  EXPECT_EQ(code.usable, (RangeList{{0x100, 0xFFFF}, {0x10000, 0x17FFF}}));
  // The space's total is its classes' include ranges merged.
  EXPECT_EQ(f[1].ranges, (RangeList{{0x800, 0x27FF}}));
  EXPECT_EQ(f[1].total.units, 0x2000u);
  EXPECT_EQ(f[1].used.units, 0x41u);
}

TEST(JsonReport, HoldsTheFiguresAndReadsBackAsAReport) {
  const std::vector<SpaceFigures> f = usage_figures(two_spaces());
  const std::string text = json_report(f, std::string("30F6014"));
  const auto v = parse_json(text);
  ASSERT_TRUE(v) << text;
  EXPECT_EQ(v->find("chip")->text, "30F6014");
  const JsonValue& code = v->find("spaces")->items[0].find("classes")->items[0];
  EXPECT_EQ(code.find("available")->find("units")->whole_number(), 0xBF80u);
  EXPECT_EQ(code.find("psects")->items[1].find("contents")->text, "Program and library code");
  EXPECT_TRUE(code.find("psects")->items[0].find("contents")->is(JsonValue::Kind::Null));
  const auto classes = reported_classes(*v);
  ASSERT_TRUE(classes);
  ASSERT_EQ(classes->size(), 3u);
  EXPECT_EQ((*classes)[1].space, "Data space");
  EXPECT_EQ((*classes)[1].used, 0x41u);
  EXPECT_EQ((*classes)[1].unit, "byte");
  EXPECT_EQ(size_differences(*classes, reported_classes(f)), "    No change\n");
  // Another format or version, or a field of the wrong kind, is no report.
  for (const char* bad : {"{}", "{\"format\": \"tolvex-memory-report\", \"version\": 2, \"spaces\": []}",
                          "{\"format\": \"x\", \"version\": 1, \"spaces\": []}",
                          "{\"format\": \"tolvex-memory-report\", \"version\": 1, \"spaces\": [{\"description\": 1}]}"})
    EXPECT_FALSE(reported_classes(*parse_json(bad))) << bad;
}

TEST(SizeDifferences, ListEachChangedClass) {
  const std::vector<ReportedClass> before = {{"Data space", "XDATA", "byte", 74, 4096},
                                             {"Data space", "YDATA", "byte", 32, 4096},
                                             {"Gone", "OLD", "word", 3, 8}};
  const std::vector<ReportedClass> after = {{"Data space", "XDATA", "byte", 266, 4096},
                                            {"Data space", "YDATA", "byte", 32, 4096},
                                            {"Program space", "CODE", "word", 1, 49024}};
  EXPECT_EQ(size_differences(before, after),
            "    XDATA                used     74 ->    266 bytes   (+192)\n"
            "    CODE                 used      0 ->      1 word    (+1)\n"
            "    OLD                  used      3 ->      0 words   (-3)\n");
}

// A report that names one class twice in a space (an edited one) still
// equals itself: the two are matched by their places.
TEST(SizeDifferences, AClassNamedTwiceMatchesByItsPlace) {
  const std::vector<ReportedClass> report = {{"Data space", "XDATA", "byte", 74, 4096},
                                             {"Data space", "XDATA", "byte", 10, 4096}};
  EXPECT_EQ(size_differences(report, report), "    No change\n");
  const std::vector<ReportedClass> after = {{"Data space", "XDATA", "byte", 74, 4096},
                                            {"Data space", "XDATA", "byte", 12, 4096}};
  EXPECT_EQ(size_differences(report, after), "    XDATA                used     10 ->     12 bytes   (+2)\n");
}

TEST(SizeLimit, ParsesNamePercentAndComparesExactly) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> millionths;
  };
  const Case cases[] = {
      {"XDATA=75", 75000000},       {"XDATA=75%", 75000000}, {"A=B=0.5", 500000},   {"CODE=100", 100000000},
      {"CODE=0.000001", 1},         {"CODE=100.000001", {}}, {"CODE=101", {}},      {"CODE=1.0000001", {}},
      {"CODE=", {}},                {"=5", {}},              {"CODE=5.", {}},       {"CODE=.5", {}},
      {"CODE=-1", {}},              {"CODE=1e2", {}},        {"CODE", {}},
  };
  for (const Case& c : cases) {
    const std::optional<SizeLimit> limit = parse_size_limit(c.text);
    EXPECT_EQ(limit ? std::optional<std::uint64_t>(limit->millionths) : std::nullopt, c.millionths) << c.text;
  }
  EXPECT_EQ(parse_size_limit("A=B=0.5")->name, "A=B");
  // 74 of 4096 is exactly 1.806640625 %: six decimals fall just short of it.
  const Amount used{74, 74}, available{4096, 4096};
  EXPECT_TRUE(exceeds_limit(used, available, 1806640));
  EXPECT_FALSE(exceeds_limit(used, available, 1806641));
  EXPECT_FALSE(exceeds_limit({1, 1}, {4, 4}, 25000000));  // exactly at the limit
  EXPECT_TRUE(exceeds_limit({1, 1}, {4, 4}, 24999999));
  EXPECT_FALSE(exceeds_limit({5, 5}, {0, 0}, 0));  // nothing available counts as 0 %
  EXPECT_TRUE(exceeds_limit({0xFFFFFFFFFFull, 0xFFFFFFFFFFull}, {0xFFFFFFFFFFull, 0xFFFFFFFFFFull}, 99999999));
  EXPECT_FALSE(exceeds_limit({0xFFFFFFFFFFull, 0xFFFFFFFFFFull}, {0xFFFFFFFFFFull, 0xFFFFFFFFFFull}, 100000000));
}

}  // namespace
}  // namespace tolvex
