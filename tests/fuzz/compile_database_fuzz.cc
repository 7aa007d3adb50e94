// The compilation database: the input is the text of an existing database
// (any JSON, or none at all). It is read as JSON, written back, and updated
// with two entries by the driver's own update, as --compdb does.
//
// Properties: a text that does not read stops at a place inside it; what is
// read and written is UTF-8 and reads back the same, and writing that again
// gives the same text; an update of a database (or of a blank file) puts each entry in
// the place of the first entry of the same file, else at the end, and keeps
// every other entry as it was; an update of anything else leaves the file
// byte for byte as it was; no file but the database and its lock is left
// beside it.
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/path.h"
#include "driver/core/run.h"
#include "driver/core/run_end.h"
#include "driver/pipeline/compile_database.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/unit/test_support.h"

using namespace tolvex;
using tolvex::testing::valid_utf8;

namespace {

// The place is on a line of the text, at most one column past its end.
void expect_place_inside(std::string_view text, const JsonError& error) {
  std::size_t line = 1, column = 1;
  for (char c : text) {
    if (c == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  fuzz::require(error.line >= 1 && error.line <= line, "error line outside the text");
  fuzz::require(error.column >= 1, "error column before the line");
  if (error.line == line) fuzz::require(error.column <= column, "error column past the end");
}

CompileEntry entry_for(const std::string& directory, const std::string& file) {
  return {directory, file, {"clang", "-nostdinc", "-DX=\"a b\"", "-c", file}, "out.obj"};
}

std::string written(const JsonValue& value) {
  std::string out;
  JsonWriter writer(out);
  write_json_value(writer, value);
  return out;
}

bool same(const JsonValue& a, const JsonValue& b) {
  if (a.kind != b.kind || a.flag != b.flag || a.text != b.text || a.keys != b.keys || a.items.size() != b.items.size())
    return false;
  for (std::size_t i = 0; i < a.items.size(); ++i)
    if (!same(a.items[i], b.items[i])) return false;
  return true;
}

const std::string* string_member(const JsonValue& item, const char* name) {
  const JsonValue* v = item.find(name);
  return v && v->is(JsonValue::Kind::String) ? &v->text : nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);

  JsonError error;
  const std::optional<JsonValue> value = parse_json(text, &error);
  if (!value) {
    expect_place_inside(text, error);
  } else {
    const std::string once = written(*value);
    // Whatever bytes the strings hold, the text is UTF-8, as JSON must be.
    fuzz::require(valid_utf8(once), "written JSON is not UTF-8", once);
    const std::optional<JsonValue> again = parse_json(once);
    fuzz::require(again.has_value(), "written JSON does not read", once);
    fuzz::require(same(*again, *value), "written JSON reads as another value", once);
    fuzz::require(written(*again) == once, "writing twice gives another text", once);
  }

  // The update: one entry for the file of the first entry that names one
  // (so it replaces an entry when there is one), one for a file no entry is
  // likely to name.
  std::vector<CompileEntry> entries;
  const bool database = value && is_compile_database(*value);
  if (database) {
    for (const JsonValue& item : value->items) {
      const std::string* directory = string_member(item, "directory");
      const std::string* file = string_member(item, "file");
      if (directory && file) {
        entries.push_back(entry_for(*directory, *file));
        break;
      }
    }
  }
  entries.push_back(entry_for("/fuzz", "a file nobody names \xC3\xA9.c"));

  const fuzz::ScratchFile database_file("compile_commands.json", text);
  Run run;
  fuzz::quiet_messages(run);
  try {
    update_compile_database(run, database_file.path(), entries);
  } catch (const RunEnd&) {
    fuzz::broken("the update ended the run");
  }
  const std::string after = fuzz::read_whole_file(database_file.path()).value_or("");
  const bool blank = text.find_first_not_of(" \t\r\n") == std::string_view::npos;
  if (!blank && !database) {
    fuzz::require(after == text, "a file that is no database was changed");
  } else {
    // The same merge worked out here: each entry in the place of the first
    // of the same file (made absolute against its directory), else at the end.
    JsonValue expected;
    expected.kind = JsonValue::Kind::Array;
    if (!blank) expected = *value;
    for (const CompileEntry& entry : entries) {
      const std::string key = path_absolute(entry.file, entry.directory);
      bool placed = false;
      for (JsonValue& item : expected.items) {
        const std::string* directory = string_member(item, "directory");
        const std::string* file = string_member(item, "file");
        if (!directory || !file || path_absolute(*file, *directory) != key) continue;
        item = entry_json(entry);
        placed = true;
        break;
      }
      if (!placed) expected.items.push_back(entry_json(entry));
    }
    fuzz::require(after == written(expected), "the update gave another database", after);
  }
  for (const std::string& name : fuzz::scratch_leftovers())
    fuzz::require(name == database_file.path() || name == database_file.path() + ".lock",
                  "a file was left beside the database", name);
  ::unlink((database_file.path() + ".lock").c_str());
  return 0;
}
