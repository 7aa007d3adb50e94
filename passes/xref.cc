// Simulated cross-referencer: turns the raw data that the parser appended to
// "xref.tmp" (symbol, file, line, D for a definition or R for a use) into a
// listing sorted by symbol.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "passlib.h"

int main(int argc, char** argv) {
  auto words = passes::start("xref", argc, argv);
  passes::Reporter rep("xref", words);
  std::string out, title, in;
  for (const auto& raw : words) {
    std::string w = passes::unquote(raw);
    if (passes::starts_with(w, "-o")) out = w.substr(2);
    else if (passes::starts_with(w, "-h")) title = w.substr(2);
    else if (!w.empty() && w[0] != '-') in = w;
  }
  if (in.empty()) {
    rep.error(303, "missing file names: %s expected", {"cross-reference data"});
    return 1;
  }
  if (out.empty()) out = title.empty() ? "xref.crf" : title;
  auto text = passes::read_file(in);
  if (!text) {
    rep.error(301, "can't open \"%s\"", {in});
    return 1;
  }
  struct Refs {
    std::set<std::pair<std::string, int>> defs, uses;
  };
  std::map<std::string, Refs> table;
  for (const auto& line : passes::split_lines(*text)) {
    std::vector<std::string> f;
    std::stringstream s(line);
    std::string item;
    while (std::getline(s, item, '\t')) f.push_back(item);
    if (f.size() < 4) continue;
    auto& r = table[f[0]];
    (f[3] == "D" ? r.defs : r.uses).insert({f[1], std::atoi(f[2].c_str())});
  }
  std::ostringstream o;
  o << "Cross reference listing" << (title.empty() ? "" : " for " + title) << "\n\n";
  char buf[128];
  for (const auto& [sym, r] : table) {
    std::snprintf(buf, sizeof buf, "%-24s", sym.c_str());
    o << buf;
    for (const auto& [f, l] : r.defs) o << ' ' << f << ':' << l << '*';
    for (const auto& [f, l] : r.uses) o << ' ' << f << ':' << l;
    o << '\n';
  }
  o << "\n* marks a definition; " << table.size() << " symbols\n";
  if (!passes::write_file(out, o.str())) {
    rep.error(302, "can't create \"%s\"", {out});
    return 1;
  }
  return 0;
}
