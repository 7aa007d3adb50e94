// The final form of a prototype file: the parser's declarations sorted,
// split into extern and static sets, each given with full and with empty
// parameter lists.
#include "driver/pipeline/prototypes.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/replacing_file.h"
#include "driver/core/state.h"

namespace tolvex {

namespace {

void report_file_error(const std::string& file) {
  const int err = errno;
  std::fprintf(stderr, "%s: %s\n", file.c_str(), std::strerror(err));
}

// The declaration with its last parameter list emptied: "f(int a);" gives
// "f();", and in "int (*g(int))(char);" only "(char)" goes.
std::string empty_parameter_form(const std::string& line) {
  const std::size_t semicolon = line.rfind(';');
  if (semicolon == std::string::npos) return line;
  int depth = 0;
  for (std::size_t i = semicolon; i-- > 0;) {
    if (line[i] == ')') {
      ++depth;
    } else if (line[i] == '(') {
      --depth;
      if (depth == 0) return line.substr(0, i) + "();\n";
    }
  }
  return line;
}

void write_section(std::FILE* out, std::vector<std::string>::const_iterator first,
                   std::vector<std::string>::const_iterator last) {
  std::fputs("#if        PROTOTYPES\n", out);
  for (auto it = first; it != last; ++it) std::fputs(it->c_str(), out);
  std::fputs("#else /* PROTOTYPES */\n", out);
  for (auto it = first; it != last; ++it) std::fputs(empty_parameter_form(*it).c_str(), out);
  std::fputs("#endif /* PROTOTYPES */\n\n", out);
}

}  // namespace

void make_prototypes(const std::string& file, const std::string& stem) {
  std::vector<std::string> lines;
  {
    FilePtr in(std::fopen(file.c_str(), "r"));
    if (!in) {
      report_file_error(file);
      return;
    }
    // Lines are kept whole, however long: a declaration cut in two would
    // be sorted apart and give broken declarations.
    std::string line;
    int c;
    while ((c = std::fgetc(in.get())) != EOF) {
      line += static_cast<char>(c);
      if (c == '\n') {
        lines.push_back(std::move(line));
        line.clear();
      }
    }
    if (!line.empty()) lines.push_back(line + "\n");
  }
  // Byte order: std::string compares as unsigned bytes.
  std::sort(lines.begin(), lines.end());

  // The final file takes the raw list's place whole, or not at all.
  std::optional<ReplacingFile> out = ReplacingFile::create(file, FileMode::Text);
  if (!out) {
    report_file_error(file);
    return;
  }
  std::string base = stem;
  if (!base.empty() && base.back() == '.') base.pop_back();

  std::fprintf(out->file(), "/* Prototypes from %s.c */\n\n", base.c_str());
  std::fputs("/* extern functions - include these in a header file */\n\n", out->file());
  const auto statics =
      std::find_if(lines.cbegin(), lines.cend(), [](const std::string& l) { return !l.empty() && l[0] == 's'; });
  write_section(out->file(), lines.cbegin(), statics);
  if (statics != lines.cend()) {
    std::fprintf(out->file(), "/* static functions - include these in %s.c only */\n\n", base.c_str());
    write_section(out->file(), statics, lines.cend());
  }
  if (!out->commit()) report_file_error(file);
}

}  // namespace tolvex
