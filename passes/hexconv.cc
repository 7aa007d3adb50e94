// Simulated object-to-hex converter: writes the program memory of the
// linked object as Intel hex (-i), Motorola S-records (-m), Tektronix (-t),
// American Automation (-ma) or UBROF (-ub) text, a hex dump (-h) or a
// binary image (-b, filled with the -F byte).
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "objfile.h"
#include "passlib.h"

namespace {

using Image = std::vector<std::pair<std::uint32_t, std::uint8_t>>;

// Runs of consecutive bytes, cut at record length and at 64K boundaries.
std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> records(const Image& img, std::size_t len) {
  std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> out;
  for (const auto& [a, b] : img) {
    if (out.empty() || out.back().first + out.back().second.size() != a || out.back().second.size() >= len ||
        (a & 0xFFFF) == 0)
      out.push_back({a, {}});
    out.back().second.push_back(b);
  }
  return out;
}

std::string intel(const Image& img, std::size_t len) { return passes::intel_hex(records(img, len)); }

std::string motorola(const Image& img, std::size_t len, const std::string& name) {
  std::ostringstream o;
  char buf[16];
  auto rec = [&](char type, std::uint32_t addr, int addr_bytes, const std::vector<std::uint8_t>& data) {
    unsigned count = static_cast<unsigned>(data.size() + static_cast<std::size_t>(addr_bytes) + 1);
    unsigned sum = count;
    std::snprintf(buf, sizeof buf, "S%c%02X", type, count);
    o << buf;
    for (int i = addr_bytes - 1; i >= 0; --i) {
      unsigned b = (addr >> (8 * i)) & 0xFF;
      std::snprintf(buf, sizeof buf, "%02X", b);
      o << buf;
      sum += b;
    }
    for (auto b : data) {
      std::snprintf(buf, sizeof buf, "%02X", b);
      o << buf;
      sum += b;
    }
    std::snprintf(buf, sizeof buf, "%02X\n", ~sum & 0xFF);
    o << buf;
  };
  std::string n = passes::base_of(name);
  rec('0', 0, 2, std::vector<std::uint8_t>(n.begin(), n.end()));
  for (const auto& [a, data] : records(img, len)) rec('3', a, 4, data);
  rec('7', 0, 4, {});
  return o.str();
}

std::string lines_format(const Image& img, std::size_t len, const std::string& head, const char* lead,
                         const std::string& tail) {
  std::ostringstream o;
  o << head;
  char buf[32];
  for (const auto& [a, data] : records(img, len)) {
    unsigned sum = 0;
    std::snprintf(buf, sizeof buf, "%s%08X %02X ", lead, a, static_cast<unsigned>(data.size()));
    o << buf;
    for (auto b : data) {
      std::snprintf(buf, sizeof buf, "%02X", b);
      o << buf;
      sum += b;
    }
    std::snprintf(buf, sizeof buf, " %02X\n", sum & 0xFF);
    o << buf;
  }
  o << tail;
  return o.str();
}

}  // namespace

int main(int argc, char** argv) {
  auto words = passes::start("hexconv", argc, argv);
  passes::Reporter rep("hexconv", words);
  std::string format = "-i";
  bool binary = false;
  unsigned fill = 0xFF;
  std::size_t reclen = 16;
  std::vector<std::string> files;
  for (const auto& raw : words) {
    std::string w = passes::unquote(raw);
    if (w == "-i" || w == "-t" || w == "-ma" || w == "-m" || w == "-ub" || w == "-h") format = w;
    else if (w == "-b") binary = true;
    else if (passes::starts_with(w, "-F")) fill = static_cast<unsigned>(passes::parse_number(w.substr(2)).value_or(0xFF)) & 0xFF;
    else if (w.size() > 1 && w[0] == '-' && std::isdigit(static_cast<unsigned char>(w[1]))) {
      reclen = static_cast<std::size_t>(std::max(1, std::min(255, std::atoi(w.c_str() + 1))));
    } else if (!w.empty() && w[0] == '-') {
    } else files.push_back(w);
  }
  if (files.size() < 2) {
    rep.error(303, "missing file names: %s expected", {"object and output"});
    return 1;
  }
  const std::string& in = files[files.size() - 2];
  const std::string& out = files.back();
  auto text = passes::read_file(in);
  if (!text) {
    rep.error(301, "can't open \"%s\"", {in});
    return 1;
  }
  auto linked = passes::read_linked(*text);
  if (!linked) {
    rep.error(390, "\"%s\" is not a linked object", {in});
    return 1;
  }
  Image img = passes::program_image(*linked);
  std::string result;
  // -b makes a binary image of an Intel conversion, or of any conversion
  // into a ".bin" name; an explicit other format keeps its own form.
  if (binary && format != "-i" && !passes::ends_with(passes::lower(out), ".bin")) binary = false;
  if (binary) {
    // Program memory only: the configuration words and the EEPROM lie far above it.
    std::uint32_t limit = 0;
    for (const auto& s : linked->segments)
      if (s.space == 0 && s.cls != "CONFIG" && s.cls != "EEPROM" && s.length)
        limit = std::max(limit, (s.address + s.length) * 2 + 2);
    std::vector<char> bytes(limit, static_cast<char>(fill));
    for (const auto& [a, b] : img)
      if (a < limit) bytes[a] = static_cast<char>(b);
    result.assign(bytes.begin(), bytes.end());
  } else if (format == "-m") {
    result = motorola(img, reclen, out);
  } else if (format == "-t") {
    result = lines_format(img, reclen, "", "/", "/00000000 00\n");
  } else if (format == "-ma") {
    result = lines_format(img, reclen, "*AA HEX " + passes::base_of(out) + "\n", "$", "*END\n");
  } else if (format == "-ub") {
    result = lines_format(img, reclen, "UBROF 7 " + linked->chip + "\n", "D ", "END\n");
  } else if (format == "-h") {
    result = lines_format(img, reclen, "HEX DUMP " + passes::base_of(out) + "\n", "", "");
  } else {
    result = intel(img, reclen);
  }
  if (!passes::write_file(out, result)) {
    rep.error(302, "can't create \"%s\"", {out});
    return 1;
  }
  return 0;
}
