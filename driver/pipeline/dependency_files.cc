#include "driver/pipeline/dependency_files.h"

#include <cstdio>
#include <set>

#include "common/file_text.h"
#include "driver/core/run.h"
#include "driver/core/run_files.h"
#include "driver/pipeline/pass_commands.h"

namespace tolvex {

namespace {

// gcc breaks a rule's line before a name that would take it past this
// column.
constexpr std::size_t rule_columns = 72;

// Writes the text whole, or reports why not (141, 952) and removes what was
// begun.
bool write_whole(Run& run, const std::string& path, const std::string& text) {
  FilePtr f(std::fopen(path.c_str(), "wb"));
  if (!f) {
    run.diag.alert(Msg::CannotOpenFile, "dependency", path);
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), f.get()) == text.size();
  const bool closed = std::fclose(f.release()) == 0;
  if (written && closed) return true;
  run.diag.alert(Msg::CannotWriteFile, "dependency", path);
  remove_file(run, path);
  return false;
}

// The --depfile name holds the rules of every source of the run written so
// far; without any it goes, so that no earlier run's rules stay in it.
void rewrite_named_file(Run& run, const std::string& path) {
  const auto& rules = run.outcome.dependency_rules;
  if (rules.empty())
    remove_file(run, path);
  else
    write_whole(run, path, make_rules(rules));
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

std::string make_quoted(std::string_view name) {
  std::string out;
  std::size_t backslashes = 0;
  for (const char c : name) {
    switch (c) {
      case '\\':
        ++backslashes;
        out += c;
        continue;
      case '$':
        out += '$';
        break;
      case ' ':
      case '\t':
        out.append(backslashes, '\\');
        out += '\\';
        break;
      case '#':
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

std::string make_rules(const std::vector<DependencyRule>& rules) {
  std::string out;
  for (const DependencyRule& rule : rules) {
    const std::string target = make_quoted(rule.target);
    out += target;
    out += ':';
    std::size_t column = target.size() + 1;
    for (const std::string& file : rule.files) {
      const std::string name = make_quoted(file);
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
      if (given.insert(rule.files[i]).second) out += make_quoted(rule.files[i]) + ":\n";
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
  std::optional<std::vector<std::string>> files;
  if (object_written) {
    if (!listed) {
      files = std::vector<std::string>{source};
    } else if (list) {
      if (auto text = read_file_text(*list)) files = parse_dependency_list(*text, prep_source_word(run, source));
    }
    if (!files) run.diag.alert_at({source, {}, {}, {}}, Msg::DependencyListUnreadable, source, depfile);
  }
  if (listed && list) FilePtr emptied(std::fopen(list->c_str(), "wb"));

  const bool named = run.state.dependency_file_name && !run.state.dependency_file_name->empty();
  if (files) {
    DependencyRule rule{assembler_output(run, stem), std::move(*files)};
    if (!named) {
      write_whole(run, depfile, make_rules({rule}));
      return;
    }
    run.outcome.dependency_rules.push_back(std::move(rule));
  } else if (!named) {
    remove_file(run, depfile);
    return;
  }
  rewrite_named_file(run, depfile);
}

}  // namespace tolvex
