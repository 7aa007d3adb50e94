// Simulated output format converter: writes one debug or object file per
// format (cod, cof, mcof, elf, kvk from the chip group; omf, eomf from the
// object group) from the hex file and the symbol file, as recognisable text.
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "passlib.h"

int main(int argc, char** argv) {
  auto words = passes::start("fmtconv", argc, argv);
  passes::Reporter rep("fmtconv", words);
  std::string format, chip, classes, out;
  bool object_group = false, coff_flag = false;
  std::vector<std::string> files;
  for (const auto& raw : words) {
    std::string w = passes::unquote(raw);
    if (passes::starts_with(w, "-o") && w.size() > 2) format = w.substr(2);
    else if (passes::starts_with(w, "-P")) chip = w.substr(2);
    else if (passes::starts_with(w, "-N")) classes = w.substr(2);
    else if (w == "-e") object_group = true;
    else if (w == "-k") coff_flag = true;
    else if (!w.empty() && w[0] == '-') {
    } else files.push_back(w);
  }
  static const std::vector<std::string> known = {"cod", "cof", "mcof", "elf", "kvk", "omf", "eomf"};
  bool ok_format = false;
  for (const auto& k : known) ok_format = ok_format || k == format;
  if (!ok_format) {
    rep.error(396, "unknown output format \"%s\"", {format});
    return 1;
  }
  if (files.size() < 2) {
    rep.error(303, "missing file names: %s expected", {"hex and symbol"});
    return 1;
  }
  const std::string& hexfile = files[0];
  const std::string& symfile = files[1];
  out = object_group && files.size() >= 3 ? files[2] : passes::with_ext(hexfile, format);
  auto hex = passes::read_file(hexfile);
  auto sym = passes::read_file(symfile);
  if (!hex || !sym) {
    rep.error(301, "can't open \"%s\"", {hex ? symfile : hexfile});
    return 1;
  }
  std::ostringstream o;
  std::string up = format;
  for (auto& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  o << "TOLVEX " << up << " FILE\n";
  if (!object_group) o << "chip " << chip << "\nclasses " << classes << '\n';
  if (coff_flag) o << "coff-extensions on\n";
  o << "source " << hexfile << "\n\nsymbols:\n";
  for (const auto& line : passes::split_lines(*sym)) o << "  " << line << '\n';
  std::size_t records = 0;
  for (const auto& line : passes::split_lines(*hex)) records += !line.empty() && line[0] == ':';
  o << "\nimage: " << records << " hex records\n";
  if (!passes::write_file(out, o.str())) {
    rep.error(302, "can't create \"%s\"", {out});
    return 1;
  }
  return 0;
}
