// The compilation database: entries merged by directory and file, and the
// database that is no database.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/pipeline/compile_database.h"

namespace tolvex {
namespace {

CompileEntry entry(const char* directory, const char* file, const char* macro) {
  return {directory, file, {"clang", macro, "-c", file}, "x.obj"};
}

std::string macro_of(const JsonValue& e) {
  const JsonValue* args = e.find("arguments");
  return args && args->items.size() > 1 ? args->items[1].text : "";
}

std::string text_of(const JsonValue& e, const char* name) {
  const JsonValue* v = e.find(name);
  return v ? v->text : "";
}

JsonValue empty_database() {
  JsonValue db;
  db.kind = JsonValue::Kind::Array;
  return db;
}

TEST(CompileDatabase, EntriesReplaceTheirFileInPlaceOrComeLast) {
  JsonValue db = empty_database();
  merge_entries(db, {entry("/p", "a.c", "-D1"), entry("/p", "sub/b.c", "-D1")});
  ASSERT_EQ(db.items.size(), 2u);
  // The same file named another way replaces the entry where it stands.
  merge_entries(db, {entry("/p/sub", "b.c", "-D2"), entry("/p", "./a.c", "-D2"), entry("/q", "a.c", "-D2")});
  ASSERT_EQ(db.items.size(), 3u);
  EXPECT_EQ(text_of(db.items[0], "file"), "./a.c");
  EXPECT_EQ(macro_of(db.items[0]), "-D2");
  EXPECT_EQ(text_of(db.items[1], "directory"), "/p/sub");
  EXPECT_EQ(macro_of(db.items[1]), "-D2");
  EXPECT_EQ(text_of(db.items[2], "directory"), "/q");
  // The fields of an entry, in the order clangd's documentation gives them.
  EXPECT_EQ(db.items[2].keys, (std::vector<std::string>{"directory", "file", "arguments", "output"}));
}

TEST(CompileDatabase, OtherEntriesStayAsTheyAre) {
  const char* text = R"([{"command": "cc -c x.c", "file": "x.c", "n": 2.50e3}, {"directory": 1, "file": "a.c"}, {}])";
  auto db = parse_json(text);
  ASSERT_TRUE(db && is_compile_database(*db));
  merge_entries(*db, {entry("/p", "a.c", "-D1")});
  ASSERT_EQ(db->items.size(), 4u);
  // Written back, the three entries read as they were written.
  std::string out;
  JsonWriter writer(out);
  write_json_value(writer, *db);
  EXPECT_EQ(out.substr(0, out.find("\n  {\n    \"directory\": \"/p\"")),
            "[\n  {\n    \"command\": \"cc -c x.c\",\n    \"file\": \"x.c\",\n    \"n\": 2.50e3\n  },\n"
            "  {\n    \"directory\": 1,\n    \"file\": \"a.c\"\n  },\n  {},");
}

TEST(CompileDatabase, OnlyAnArrayOfObjects) {
  for (const char* text : {"[]", "[{}]", "[{\"a\": [1]}, {}]"})
    EXPECT_TRUE(is_compile_database(*parse_json(text))) << text;
  for (const char* text : {"{}", "[1]", "[{}, []]", "\"x\"", "null"})
    EXPECT_FALSE(is_compile_database(*parse_json(text))) << text;
}

}  // namespace
}  // namespace tolvex
