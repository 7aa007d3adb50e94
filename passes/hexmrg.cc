// Simulated hex merger: merges the user's Intel hex files into the main hex
// file, writes the result to the -O file and a log whose " Legend:" section
// shows which file fills which address ranges.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "passlib.h"

namespace {

bool read_hex(const std::string& path, std::map<std::uint32_t, std::pair<std::uint8_t, int>>& mem, int who,
              passes::Reporter& rep, std::vector<std::uint32_t>& overlaps) {
  auto text = passes::read_file(path);
  if (!text) {
    rep.error(301, "can't open \"%s\"", {path});
    return false;
  }
  std::uint32_t upper = 0;
  int n = 0;
  for (const auto& line : passes::split_lines(*text)) {
    ++n;
    if (line.empty()) continue;
    auto byte = [&](std::size_t i) -> int {
      if (i * 2 + 3 > line.size()) return -1;
      auto v = passes::parse_number("0x" + line.substr(1 + i * 2, 2));
      return v ? static_cast<int>(*v) : -1;
    };
    int len = byte(0);
    if (line[0] != ':' || len < 0 || line.size() < static_cast<std::size_t>(11 + len * 2)) {
      rep.error(392, "bad hex record in \"%s\" on line %d", {path, std::to_string(n)}, {path, n, 1});
      return false;
    }
    int sum = 0;
    for (int i = 0; i < len + 5; ++i) sum += byte(static_cast<std::size_t>(i));
    if ((sum & 0xFF) != 0) {
      rep.error(392, "bad hex record in \"%s\" on line %d", {path, std::to_string(n)}, {path, n, 1});
      return false;
    }
    std::uint32_t addr = static_cast<std::uint32_t>(byte(1) << 8 | byte(2));
    int type = byte(3);
    if (type == 1) break;
    if (type == 4) upper = static_cast<std::uint32_t>(byte(4) << 8 | byte(5)) << 16;
    if (type == 2) upper = static_cast<std::uint32_t>(byte(4) << 8 | byte(5)) << 4;
    if (type != 0) continue;
    for (int i = 0; i < len; ++i) {
      std::uint32_t a = upper + addr + static_cast<std::uint32_t>(i);
      auto it = mem.find(a);
      if (it != mem.end() && it->second.second != who) overlaps.push_back(a);
      mem[a] = {static_cast<std::uint8_t>(byte(static_cast<std::size_t>(4 + i))), who};
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  auto words = passes::start("hexmrg", argc, argv);
  passes::Reporter rep("hexmrg", words);
  std::vector<std::string> inputs;
  std::string output, log;
  for (const auto& raw : words) {
    std::string w = passes::unquote(raw);
    if (passes::starts_with(w, "-O")) output = w.substr(2);
    else if (passes::starts_with(w, "-logfile=")) log = w.substr(9);
    else if (!w.empty() && w[0] == '-') {
    } else inputs.push_back(w);
  }
  if (inputs.empty() || output.empty()) {
    rep.error(303, "missing file names: %s expected", {"hex files and an output (-O)"});
    return 1;
  }
  std::map<std::uint32_t, std::pair<std::uint8_t, int>> mem;
  std::vector<std::uint32_t> overlaps;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    // The main hex file that the merge replaces may not exist (a binary
    // main output): there is then nothing to merge into.
    std::error_code ec;
    if (inputs[i] == output && !std::filesystem::exists(inputs[i], ec)) continue;
    if (!read_hex(inputs[i], mem, static_cast<int>(i), rep, overlaps)) return 1;
  }
  if (!overlaps.empty())
    rep.warning(393, "%d bytes overlap earlier data, first at %sh; the later file wins",
                {std::to_string(overlaps.size()), passes::hex(overlaps.front())}, {}, 1);
  // The merged file, written only after every input was read (it may be one of them).
  std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> recs;
  for (const auto& [a, v] : mem) {
    if (recs.empty() || recs.back().first + recs.back().second.size() != a || recs.back().second.size() >= 16 ||
        (a & 0xFFFF) == 0)
      recs.push_back({a, {}});
    recs.back().second.push_back(v.first);
  }
  const std::string hex = passes::intel_hex(recs);
  if (!mem.empty() && !passes::write_file(output, hex)) {
    rep.error(302, "can't create \"%s\"", {output});
    return 1;
  }
  if (log.empty()) return 0;
  std::ostringstream l;
  l << "Tolvex hex merge log\n\nOutput file: " << output << "\n\nInput files:\n";
  for (std::size_t i = 0; i < inputs.size(); ++i)
    l << "  " << static_cast<char>('A' + i % 26) << "  " << inputs[i] << '\n';
  l << "\n Legend:\n";
  for (std::size_t i = 0; i < inputs.size(); ++i)
    l << "   " << static_cast<char>('A' + i % 26) << " = " << passes::base_of(inputs[i]) << '\n';
  l << "\n   Byte range            File    Bytes\n";
  std::uint64_t total = 0;
  std::size_t ranges = 0;
  for (auto it = mem.begin(); it != mem.end();) {
    std::uint32_t lo = it->first, hi = lo;
    int who = it->second.second;
    auto next = std::next(it);
    while (next != mem.end() && next->first == hi + 1 && next->second.second == who) {
      hi = next->first;
      ++next;
    }
    l << "   " << passes::hex(lo, 6) << "h - " << passes::hex(hi, 6) << "h    " << static_cast<char>('A' + who % 26) << "    "
      << std::to_string(hi - lo + 1) << '\n';
    total += hi - lo + 1;
    ++ranges;
    it = next;
  }
  l << "\n   " << total << " bytes in " << ranges << " ranges";
  if (!overlaps.empty()) l << ", " << overlaps.size() << " bytes overlapped";
  l << '\n';
  if (!passes::write_file(log, l.str())) {
    rep.error(302, "can't create \"%s\"", {log});
    return 1;
  }
  return 0;
}
