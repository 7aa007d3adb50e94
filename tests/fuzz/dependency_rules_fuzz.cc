// The dependency file writer: the input's first line is the object, the rest
// the preprocessor's list of the files its source reads (the source first,
// one name a line). The list is read as --depfile reads it, and the rules
// of two objects (the second with the names in reverse order) are written
// as make rules.
//
// Properties: what is written reads back in make's reading of it (the model
// of GNU make in tests/unit/make_reading.h) as exactly these rules, with
// the names make gives these files, and an empty rule for every file after
// the first of each rule, each once; a name whose quoted form is refused
// is one make cannot read back (a tab, a line end, NUL, one of = ; % | * ?
// [, a backslash or a blank at its end, a "~" at its start, an archive
// member, a special target, no file at all), or one with a "(" that a later
// file of its rule ending in ")" would make a group of archive members;
// every name that is taken reads back alone.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "driver/pipeline/dependency_files.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/unit/make_reading.h"

using namespace tolvex;
using tolvex::testing::make_file_name;
using tolvex::testing::MakeRule;
using tolvex::testing::read_make_rules;

namespace {

// What the writer may refuse, looked at in the name as make names the file
// (without "./" in front) where make looks at that.
bool make_cannot_read(std::string_view name) {
  if (name.empty() || name.back() == '\\' || name.back() == ' ') return true;
  if (name.find_first_of(std::string_view("\t\n\r\0=;%|*?[", 12)) != std::string_view::npos) return true;
  const std::string file = make_file_name(std::string(name));
  if (file.empty() || file[0] == '~' || (file.find('(', 1) != std::string::npos && file.back() == ')')) return true;
  if (file.size() < 2 || file[0] != '.') return false;
  for (const char c : file.substr(1))
    if (!((c >= 'A' && c <= 'Z') || c == '_')) return false;
  return true;
}

// A file of a rule with a "(" after its start, and a later file of the
// same rule that ends in ")": make reads a group of archive members.
bool opens_archive_group(const std::vector<DependencyRule>& rules, const std::string& name) {
  const std::string file = make_file_name(name);
  if (file.find('(', 1) == std::string::npos) return false;
  for (const DependencyRule& rule : rules)
    for (std::size_t i = 0; i < rule.files.size(); ++i)
      if (rule.files[i] == name)
        for (std::size_t j = i + 1; j < rule.files.size(); ++j)
          if (rule.files[j].back() == ')') return true;
  return false;
}

std::vector<std::string> make_names(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const std::string& name : names) out.push_back(make_file_name(name));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [target, list] = fuzz::first_line(fuzz::as_text(data, size));
  const std::string_view source = list.substr(0, list.find('\n'));
  const std::optional<std::vector<std::string>> files = parse_dependency_list(list, source);
  if (!files) return 0;

  std::vector<DependencyRule> rules = {{std::string(target), *files}, {std::string(target) + "2", {}}};
  rules[1].files.assign(files->rbegin(), files->rend());

  // Each name alone: taken only when make reads it back as itself.
  std::vector<std::string> names = {rules[0].target, rules[1].target};
  names.insert(names.end(), files->begin(), files->end());
  for (const std::string& name : names) {
    const std::optional<std::string> quoted = make_quoted(name, PathStyle::Posix);
    if (!quoted) {
      fuzz::require(make_cannot_read(name), "a name make reads back was refused", name);
      continue;
    }
    const auto alone = read_make_rules(*quoted + ":\n");
    fuzz::require(alone && *alone == std::vector<MakeRule>{{{make_file_name(name)}, {}}},
                  "a quoted name reads back as another", *quoted);
  }

  const std::optional<std::string> text = make_rules(rules, PathStyle::Posix);
  if (!text) {
    const std::optional<std::string> refused = name_make_cannot_read(rules, PathStyle::Posix);
    fuzz::require(refused && (make_cannot_read(*refused) || opens_archive_group(rules, *refused)),
                  "rules refused without a name make cannot read");
    return 0;
  }
  fuzz::require(!name_make_cannot_read(rules, PathStyle::Posix), "rules written with a name refused");

  std::vector<MakeRule> expected;
  for (const DependencyRule& rule : rules) expected.push_back({{make_file_name(rule.target)}, make_names(rule.files)});
  std::set<std::string> given;
  for (const DependencyRule& rule : rules)
    for (std::size_t i = 1; i < rule.files.size(); ++i)
      if (given.insert(rule.files[i]).second) expected.push_back({{make_file_name(rule.files[i])}, {}});
  const auto read = read_make_rules(*text);
  fuzz::require(read.has_value(), "make would read the rules as something else", *text);
  fuzz::require(*read == expected, "make reads other names from the rules", *text);
  return 0;
}
