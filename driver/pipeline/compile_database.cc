#include "driver/pipeline/compile_database.h"

#include <cstdio>
#include <iterator>

#include "common/file_text.h"
#include "common/osdep.h"
#include "common/replacing_file.h"
#include "common/path.h"
#include "driver/core/run.h"
#include "driver/core/run_files.h"
#include "driver/pipeline/command.h"

namespace tolvex {

namespace {

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The file an entry is about, for comparing entries.
std::string entry_key(const std::string& directory, const std::string& file) {
  return path_absolute(file, directory);
}

std::optional<std::string> key_of(const JsonValue& entry) {
  const JsonValue* directory = entry.find("directory");
  const JsonValue* file = entry.find("file");
  if (!directory || !file || !directory->is(JsonValue::Kind::String) || !file->is(JsonValue::Kind::String))
    return std::nullopt;
  return entry_key(directory->text, file->text);
}

JsonValue string_value(const std::string& text) {
  JsonValue v;
  v.kind = JsonValue::Kind::String;
  v.text = text;
  return v;
}

std::optional<std::string> read_whole(const std::string& path, bool& missing) {
  auto text = read_file_text(path);
  missing = !text && !file_exists(path);
  return text;
}

bool blank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

}  // namespace

CompileEntry compile_entry(const Run& run, const Command& prep, const std::string& output) {
  CompileEntry entry;
  entry.directory = current_directory();
  entry.output = output;
  entry.arguments = {"clang"};
  entry.arguments.insert(entry.arguments.end(), std::begin(clang_target_words), std::end(clang_target_words));
  std::vector<std::string> includes;
  std::vector<std::string> files;
  const std::string& system_include = run.state.system_include_option;
  for (const std::string& word : prep.texts()) {
    if (starts_with(word, "-D") || starts_with(word, "-U")) {
      entry.arguments.push_back(word);
    } else if (word == system_include) {
      const std::string dir = word.substr(2);
      includes.push_back("-isystem");
      includes.push_back(dir);
      if (auto header = path_join(dir, clang_extensions_header)) {
        includes.push_back("-include");
        includes.push_back(*header);
      }
    } else if (starts_with(word, "-I")) {
      // The user's directories come before the installation's in the words.
      includes.push_back(word);
    } else if (!word.empty() && word[0] != '-') {
      files.push_back(word);
    }
  }
  entry.arguments.insert(entry.arguments.end(), includes.begin(), includes.end());
  // The preprocessor's last two file words are its source and its output.
  if (files.size() >= 2) entry.file = files[files.size() - 2];
  entry.arguments.push_back("-c");
  entry.arguments.push_back(entry.file);
  return entry;
}

JsonValue entry_json(const CompileEntry& entry) {
  JsonValue arguments;
  arguments.kind = JsonValue::Kind::Array;
  for (const std::string& a : entry.arguments) arguments.items.push_back(string_value(a));
  JsonValue object;
  object.kind = JsonValue::Kind::Object;
  object.keys = {"directory", "file", "arguments", "output"};
  object.items = {string_value(entry.directory), string_value(entry.file), std::move(arguments),
                  string_value(entry.output)};
  return object;
}

bool is_compile_database(const JsonValue& value) {
  if (!value.is(JsonValue::Kind::Array)) return false;
  for (const JsonValue& item : value.items)
    if (!item.is(JsonValue::Kind::Object)) return false;
  return true;
}

void merge_entries(JsonValue& database, const std::vector<CompileEntry>& entries) {
  for (const CompileEntry& entry : entries) {
    const std::string key = entry_key(entry.directory, entry.file);
    bool replaced = false;
    for (JsonValue& old : database.items) {
      if (key_of(old) != key) continue;
      old = entry_json(entry);
      replaced = true;
      break;
    }
    if (!replaced) database.items.push_back(entry_json(entry));
  }
}

void update_compile_database(Run& run, const std::string& path, const std::vector<CompileEntry>& entries) {
  if (entries.empty()) return;
  const std::string lock_name = path + ".lock";
  const FileLock lock = FileLock::acquire(lock_name);
  if (!lock.held()) {
    // An interrupt while waiting ends the run by itself.
    if (!interrupted()) run.diag.alert(Msg::CannotOpenFile, "compilation database lock", lock_name);
    return;
  }

  JsonValue database;
  database.kind = JsonValue::Kind::Array;
  bool missing = false;
  const std::optional<std::string> text = read_whole(path, missing);
  if (!text && !missing) {
    run.diag.alert(Msg::CannotOpenFile, "compilation database", path);
    return;
  }
  if (text && !blank(*text)) {
    JsonError error;
    std::optional<JsonValue> read = parse_json(*text, &error);
    if (!read) {
      run.diag.alert_at({path, static_cast<unsigned>(error.line), std::nullopt, static_cast<unsigned>(error.column)},
                        Msg::MalformedCompileDatabase, path);
      return;
    }
    if (!is_compile_database(*read)) {
      run.diag.alert_at({path, std::nullopt, std::nullopt, std::nullopt}, Msg::MalformedCompileDatabase, path);
      return;
    }
    database = std::move(*read);
  }
  merge_entries(database, entries);

  // A new file of a name of its own, created where none was, put in the
  // place of the database once whole.
  std::string out;
  JsonWriter writer(out);
  write_json_value(writer, database);
  std::optional<ReplacingFile> fresh = ReplacingFile::create(path);
  if (!fresh) {
    run.diag.alert(Msg::CannotOpenFile, "compilation database", path);
    return;
  }
  const bool written = std::fwrite(out.data(), 1, out.size(), fresh->file()) == out.size();
  if (!written || !fresh->commit()) run.diag.alert(Msg::CannotWriteFile, "compilation database", path);
}

}  // namespace tolvex
