#include "driver/pipeline/dependency_files.h"

#include <cstdio>
#include <set>

#include "common/file_text.h"
#include "common/replacing_file.h"
#include "driver/core/run.h"
#include "driver/core/run_files.h"
#include "driver/pipeline/pass_commands.h"

namespace tolvex {

namespace {

// gcc breaks a rule's line before a name that would take it past this
// column.
constexpr std::size_t rule_columns = 72;

// Writes the text whole under a new name and puts it in the place of the
// file, so that a reader (make) sees one run's whole rule, never two runs'
// rules mixed; or reports why not (141, 952) and leaves the old file.
bool write_whole(Run& run, const std::string& path, const std::string& text) {
  std::optional<ReplacingFile> f = ReplacingFile::create(path);
  if (!f) {
    run.diag.alert(Msg::CannotOpenFile, "dependency", path);
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), f->file()) == text.size();
  if (written && f->commit()) return true;
  run.diag.alert(Msg::CannotWriteFile, "dependency", path);
  return false;
}

// The --depfile name holds the rules of every source of the run written so
// far; without any it goes, so that no earlier run's rules stay in it.
void rewrite_named_file(Run& run, const std::string& path) {
  const auto& rules = run.outcome.dependency_rules;
  // Each rule was taken only with names make reads back.
  if (rules.empty())
    remove_file(run, path);
  else
    write_whole(run, path, make_rules(rules).value_or(""));
}

}  // namespace

std::optional<std::vector<std::string>> parse_dependency_list(std::string_view text, std::string_view source) {
  if (text.empty() || text.back() != '\n' || text.find('\0') != std::string_view::npos) return std::nullopt;
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    std::string_view name = text.substr(start, end - start);
    if (!name.empty() && name.back() == '\r') name.remove_suffix(1);
    if (name.empty()) return std::nullopt;
    names.emplace_back(name);
    start = end + 1;
  }
  if (names.front() != source) return std::nullopt;
  return names;
}

namespace {

// Characters that mean something to make wherever they stand in a rule and
// that no quoting takes away (besides the line ends, tab and NUL).
constexpr std::string_view unquotable = "=;%|*?[";

// ".PHONY", ".SUFFIXES", ".POSIX": an empty rule for one would change how
// make works.
bool special_target(std::string_view name) {
  if (name.size() < 2 || name[0] != '.') return false;
  for (const char c : name.substr(1))
    if (!((c >= 'A' && c <= 'Z') || c == '_')) return false;
  return true;
}

// "lib(member)" is the member of an archive to make.
bool archive_member(std::string_view name) { return name.find('(', 1) != std::string_view::npos && name.back() == ')'; }

// "lib(a" begins a group of members, "lib(a b c)", when a later name of its
// line ends in ")".
bool opens_archive_group(std::string_view name) { return name.find('(', 1) != std::string_view::npos; }

// The name as make names the file: without "./" (and the slashes after
// it) in front of a longer name.
std::string_view without_this_directory(std::string_view name) {
  while (name.size() > 2 && name[0] == '.' && name[1] == '/') {
    name.remove_prefix(2);
    while (!name.empty() && name[0] == '/') name.remove_prefix(1);
  }
  return name;
}

bool make_reads_back(std::string_view name) {
  const std::string_view file = without_this_directory(name);
  // make takes the blanks off the end of a rule's line, quoted or not.
  if (file.empty() || name.back() == '\\' || name.back() == ' ' || file[0] == '~' || special_target(file) ||
      archive_member(file))
    return false;
  for (const char c : name)
    if (c == '\n' || c == '\r' || c == '\t' || c == '\0' || unquotable.find(c) != std::string_view::npos) return false;
  return true;
}

// "c:\dir", "c:/dir": the drive letter's colon, which make on Windows reads
// as part of the name.
bool drive_colon(std::string_view name, std::size_t i, PathStyle style) {
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  return style == PathStyle::Windows && i == 1 && letter(name[0]) && name.size() > 2 &&
         (name[2] == '\\' || name[2] == '/');
}

}  // namespace

std::optional<std::string> make_quoted(std::string_view name, PathStyle style) {
  if (!make_reads_back(name)) return std::nullopt;
  std::string out;
  std::size_t backslashes = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    switch (c) {
      case '\\':
        ++backslashes;
        out += c;
        continue;
      case '$':
        out += '$';
        break;
      case ':':
        if (drive_colon(name, i, style)) break;
        [[fallthrough]];
      case ' ':
      case '#':
        // make halves a run of backslashes before these, and one left over
        // makes the character a part of the name.
        out.append(backslashes, '\\');
        out += '\\';
        break;
      default:
        break;
    }
    backslashes = 0;
    out += c;
  }
  return out;
}

std::optional<std::string> name_make_cannot_read(const std::vector<DependencyRule>& rules, PathStyle style) {
  for (const DependencyRule& rule : rules) {
    if (!make_quoted(rule.target, style)) return rule.target;
    for (const std::string& file : rule.files)
      if (!make_quoted(file, style)) return file;
    // The files stand on one line (continued), where a name with a "("
    // and a later one that ends in ")" make a group of archive members.
    for (std::size_t i = 0; i < rule.files.size(); ++i) {
      if (!opens_archive_group(without_this_directory(rule.files[i]))) continue;
      for (std::size_t j = i + 1; j < rule.files.size(); ++j)
        if (rule.files[j].back() == ')') return rule.files[i];
    }
  }
  return std::nullopt;
}

std::optional<std::string> make_rules(const std::vector<DependencyRule>& rules, PathStyle style) {
  if (name_make_cannot_read(rules, style)) return std::nullopt;
  std::string out;
  for (const DependencyRule& rule : rules) {
    const std::string target = *make_quoted(rule.target, style);
    out += target;
    out += ':';
    std::size_t column = target.size() + 1;
    for (const std::string& file : rule.files) {
      const std::string name = *make_quoted(file, style);
      if (column + name.size() > rule_columns) {
        out += " \\\n";
        column = 0;
      }
      out += ' ';
      out += name;
      column += 1 + name.size();
    }
    out += '\n';
  }
  std::set<std::string> given;
  for (const DependencyRule& rule : rules)
    for (std::size_t i = 1; i < rule.files.size(); ++i)
      if (given.insert(rule.files[i]).second) out += *make_quoted(rule.files[i], style) + ":\n";
  return out;
}

bool records_dependencies(const Run& run) {
  const auto& s = run.settings;
  return run.state.dependency_files && !s.compile_to_asm && !s.scandep && !run.state.preprocess_only;
}

std::string dependency_file_name(const Run& run, const std::string& stem) {
  const auto& named = run.state.dependency_file_name;
  return named && !named->empty() ? *named : stem + "d";
}

void finish_dependencies(Run& run, const std::string& source, const std::string& stem, bool object_written,
                         bool listed, const std::optional<std::string>& list) {
  const std::string depfile = dependency_file_name(run, stem);
  std::optional<DependencyRule> rule;
  if (object_written) {
    std::optional<std::vector<std::string>> files;
    if (!listed) {
      files = std::vector<std::string>{source};
    } else if (list) {
      if (auto text = read_file_text(*list)) files = parse_dependency_list(*text, prep_source_word(run, source));
    }
    if (files) rule = DependencyRule{assembler_output(run, stem), std::move(*files)};
    // A name make would read as another file makes the rule wrong: none
    // at all is better, as for a list that cannot be read.
    const std::optional<std::string> unreadable = rule ? name_make_cannot_read({*rule}) : std::nullopt;
    if (!rule || unreadable) {
      run.diag.alert_at({source, {}, {}, {}}, Msg::DependencyListUnreadable, source, depfile);
      if (unreadable) run.diag.alert(Msg::NameMakeCannotRead, *unreadable);
      rule.reset();
    }
  }
  if (listed && list) FilePtr emptied(std::fopen(list->c_str(), "wb"));

  const bool named = run.state.dependency_file_name && !run.state.dependency_file_name->empty();
  if (rule) {
    if (!named) {
      write_whole(run, depfile, make_rules({*rule}).value_or(""));
      return;
    }
    run.outcome.dependency_rules.push_back(std::move(*rule));
  } else if (!named) {
    remove_file(run, depfile);
    return;
  }
  rewrite_named_file(run, depfile);
}

}  // namespace tolvex
