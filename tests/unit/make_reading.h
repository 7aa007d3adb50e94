// How GNU make (4.3) reads the rules of a dependency file, for the tests of
// the depfile writer: the lines joined at a backslash and line end, comments
// taken off, "$$" expanded, the rule's colon found, the targets and
// prerequisites split into words, each step halving a run of backslashes
// before the character it stops at as make does (read.c: find_map_unquote,
// misc.c: collapse_continuations, read.c: parse_file_seq). Anything the
// model does not know make's reading of (a recipe, a variable, an
// assignment, a pattern, a wildcard, an archive member, a home directory, a
// special target, a tab) makes the reading fail, so a test never takes a
// rule make would read another way for a good one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvex::testing {

struct MakeRule {
  std::vector<std::string> targets;
  std::vector<std::string> prerequisites;
  bool operator==(const MakeRule&) const = default;
};

namespace make_reading {

// The first of `stops` in `s` from `from` on that no odd run of backslashes
// quotes; the run before each one met is halved in `s`, as make does (a
// quoted one keeps the half of the rest, and the search goes on). With
// `variables`, "$" and the character after it are stepped over.
inline std::size_t find_unquoted(std::string& s, std::string_view stops, std::size_t from = 0,
                                 bool variables = false) {
  std::size_t p = from;
  while (p < s.size()) {
    if (variables && s[p] == '$') {
      p += 2;
      continue;
    }
    if (stops.find(s[p]) == std::string_view::npos) {
      ++p;
      continue;
    }
    std::size_t run = 0;
    while (run < p - from && s[p - run - 1] == '\\') ++run;
    s.erase(p - run, run - run / 2);
    p -= run - run / 2;
    if (run % 2 == 0) return p;
    ++p;
  }
  return std::string::npos;
}

inline bool blank(char c) { return c == ' ' || c == '\t'; }

// The logical lines: a line end after an odd run of backslashes joins the
// next line with one space in place of the blanks around it; half of the
// run stays.
inline std::vector<std::string> logical_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') {
      out += text[i];
      continue;
    }
    std::size_t run = 0;
    while (run < out.size() && out[out.size() - run - 1] == '\\') ++run;
    out.erase(out.size() - (run - run / 2));
    if (run % 2 == 1) {
      while (!out.empty() && blank(out.back())) out.pop_back();
      while (i + 1 < text.size() && blank(text[i + 1])) ++i;
      out += ' ';
    } else {
      lines.push_back(std::move(out));
      out.clear();
    }
  }
  if (!out.empty()) lines.push_back(std::move(out));
  return lines;
}

inline bool special_target(std::string_view word) {
  if (word.size() < 2 || word[0] != '.') return false;
  for (const char c : word.substr(1))
    if (!((c >= 'A' && c <= 'Z') || c == '_')) return false;
  return true;
}

// The words of a list of file names; none where make would do more than
// name a file.
inline std::optional<std::vector<std::string>> words(std::string list) {
  std::vector<std::string> out;
  std::size_t p = 0;
  while (true) {
    while (p < list.size() && blank(list[p])) ++p;
    if (p >= list.size()) return out;
    const std::size_t end = find_unquoted(list, " \t", p);
    std::string word = list.substr(p, end == std::string::npos ? std::string::npos : end - p);
    p = end == std::string::npos ? list.size() : end;
    // "./" (and the slashes after it) before a longer name names the same
    // file for make.
    while (word.size() > 2 && word[0] == '.' && word[1] == '/') {
      word.erase(0, 2);
      while (!word.empty() && word[0] == '/') word.erase(0, 1);
    }
    // A home directory, a wildcard, a special target, and the characters of
    // other syntax.
    if (word.empty() || word[0] == '~' || word.find_first_of("*?[|%=;\t") != std::string::npos ||
        special_target(word))
      return std::nullopt;
    // An archive member "lib(member)", or the start of a group of them,
    // "lib(a", when a later word ends in ")" (read.c: the words after it
    // are looked at as they stand, split at every blank, quoted or not).
    if (word.find('(', 1) != std::string::npos) {
      if (word.back() == ')') return std::nullopt;
      std::size_t q = p;
      while (q < list.size()) {
        while (q < list.size() && blank(list[q])) ++q;
        const std::size_t start = q;
        while (q < list.size() && !blank(list[q])) ++q;
        if (q > start && list[q - 1] == ')') return std::nullopt;
      }
    }
    out.push_back(std::move(word));
  }
}

}  // namespace make_reading

// The rules of the text; none when a line is anything but a plain rule
// "TARGETS: PREREQUISITES" (blank lines are nothing).
inline std::optional<std::vector<MakeRule>> read_make_rules(std::string_view text) {
  using namespace make_reading;
  std::vector<MakeRule> rules;
  for (std::string line : logical_lines(text)) {
    if (!line.empty() && line[0] == '\t') return std::nullopt;  // a recipe
    const std::size_t comment = find_unquoted(line, "#", 0, true);
    if (comment != std::string::npos) line.erase(comment);
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    if (find_unquoted(line, ";", 0, true) != std::string::npos) return std::nullopt;
    // Expansion: "$$" is "$"; any other "$" refers to a variable.
    std::string expanded;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] != '$') {
        expanded += line[i];
        continue;
      }
      if (i + 1 >= line.size() || line[i + 1] != '$') return std::nullopt;
      expanded += '$';
      ++i;
    }
    const std::size_t colon = find_unquoted(expanded, ":");
    if (colon == std::string::npos) return std::nullopt;
    std::string rest = expanded.substr(colon + 1);
    // "::" (a double-colon rule) and a second colon (a static pattern).
    if (!rest.empty() && rest[0] == ':') return std::nullopt;
    if (find_unquoted(rest, ":") != std::string::npos) return std::nullopt;
    // The prerequisites lose the blanks at both ends, a quoted one too.
    const std::size_t first = rest.find_first_not_of(" \t");
    rest = first == std::string::npos ? "" : rest.substr(first, rest.find_last_not_of(" \t") - first + 1);
    auto targets = words(expanded.substr(0, colon));
    auto prerequisites = words(rest);
    if (!targets || targets->empty() || !prerequisites) return std::nullopt;
    rules.push_back({std::move(*targets), std::move(*prerequisites)});
  }
  return rules;
}

// A name as make names the file: without the "./" in front.
inline std::string make_file_name(std::string name) {
  while (name.size() > 2 && name[0] == '.' && name[1] == '/') {
    name.erase(0, 2);
    while (!name.empty() && name[0] == '/') name.erase(0, 1);
  }
  return name;
}

}  // namespace tolvex::testing
