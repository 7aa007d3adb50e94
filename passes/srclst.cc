// Simulated source lister: writes the C source with line numbers.
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "passlib.h"

int main(int argc, char** argv) {
  auto words = passes::start("srclst", argc, argv);
  passes::Reporter rep("srclst", words);
  std::vector<std::string> files;
  for (const auto& raw : words) {
    std::string w = passes::unquote(raw);
    if (!w.empty() && w[0] != '-') files.push_back(w);
  }
  if (files.size() < 2) {
    rep.error(303, "missing file names: %s expected", {"source and listing"});
    return 1;
  }
  const std::string& source = files[files.size() - 2];
  auto text = passes::read_file(source);
  if (!text) {
    rep.error(301, "can't open \"%s\"", {source});
    return 1;
  }
  std::ostringstream o;
  o << "Tolvex C source listing: " << source << "\n\n";
  char num[16];
  int n = 0;
  for (const auto& line : passes::split_lines(*text)) {
    std::snprintf(num, sizeof num, "%6d  ", ++n);
    o << num << line << '\n';
  }
  o << "\n" << n << " lines\n";
  if (!passes::write_file(files.back(), o.str())) {
    rep.error(302, "can't create \"%s\"", {files.back()});
    return 1;
  }
  return 0;
}
