#include "objfile.h"

#include <map>
#include <sstream>

#include "passlib.h"

namespace passes {

int default_delta(const std::string& cls) {
  static const char* const program[] = {"CODE", "NEARCODE", "VECTORS", "ALTVECTOR", "CONFIG", "EEPROM"};
  for (const char* p : program)
    if (cls == p) return 2;
  return 1;
}

namespace {

// The runs of printable bytes of a byte psect, four or more long, each as a
// line "t OFFSET TEXT": what a tool that looks for strings in an object
// reads, as it would read them from the bytes of a real object file (CMake's
// check_type_size reads "INFO:size[...]" so). The reader skips them.
void write_texts(std::ostringstream& o, const std::vector<Item>& items) {
  std::string run;
  std::uint32_t start = 0;
  auto flush = [&] {
    if (run.size() >= 4) o << "t " << hex(start) << ' ' << run << '\n';
    run.clear();
  };
  for (std::size_t k = 0; k < items.size(); ++k) {
    const Item& it = items[k];
    const bool printable = it.value >= 0x20 && it.value < 0x7F;
    const bool follows = k > 0 && it.offset == items[k - 1].offset + 1;
    if (!printable || !follows) flush();
    if (!printable) continue;
    if (run.empty()) start = it.offset;
    run += static_cast<char>(it.value);
  }
  flush();
}

}  // namespace

std::string write_modules(const std::vector<Module>& modules) {
  std::ostringstream o;
  for (const auto& m : modules) {
    o << "TOLVEX-OBJ 1\nmodule " << m.name << '\n';
    for (const auto& p : m.psects) {
      o << "psect " << p.name << " class=" << (p.flags.cls.empty() ? "-" : p.flags.cls)
        << " space=" << p.flags.space << " delta=" << p.flags.delta << " reloc=" << p.flags.reloc
        << " bit=" << (p.flags.bit ? 1 : 0) << " global=" << (p.flags.global ? 1 : 0)
        << " size=" << hex(p.size) << '\n';
      for (const auto& it : p.items) o << "i " << hex(it.offset) << ' ' << hex(it.value) << '\n';
      if (p.flags.delta == 1) write_texts(o, p.items);
      for (const auto& r : p.relocs)
        o << "r " << hex(r.offset) << ' ' << r.symbol << ' ' << r.addend << ' ' << hex(r.base) << ' '
          << r.lshift << ' ' << r.rshift << ' ' << hex(r.mask) << '\n';
    }
    for (const auto& s : m.symbols)
      o << "sym " << s.name << ' ' << (s.psect.empty() ? "*" : s.psect) << ' ' << hex(s.value) << ' '
        << (s.global ? 'g' : 'l') << '\n';
    for (const auto& e : m.externs) o << "ext " << e << '\n';
    o << "end\n";
  }
  return o.str();
}

namespace {

std::uint32_t hexval(const std::string& s) {
  auto v = parse_number("0x" + s);
  return v ? static_cast<std::uint32_t>(*v) : 0;
}

std::string field(const std::string& word, const std::string& key) {
  return starts_with(word, key + "=") ? word.substr(key.size() + 1) : std::string();
}

}  // namespace

std::optional<std::vector<Module>> read_modules(const std::string& text) {
  std::vector<Module> mods;
  Contribution* cur = nullptr;
  bool open = false;
  for (const auto& line : split_lines(text)) {
    auto w = split_words(line);
    if (w.empty()) continue;
    if (w[0] == "TOLVEX-OBJ") {
      if (open) return std::nullopt;
      mods.emplace_back();
      open = true;
      cur = nullptr;
      continue;
    }
    if (!open) return std::nullopt;
    Module& m = mods.back();
    if (w[0] == "module" && w.size() >= 2) {
      // The name is the rest of the line: a file name may hold blanks.
      m.name = line.substr(line.find_first_not_of(" \t", line.find("module") + 6));
      while (!m.name.empty() && (m.name.back() == ' ' || m.name.back() == '\t')) m.name.pop_back();
    } else if (w[0] == "psect" && w.size() >= 9) {
      Contribution c;
      c.name = w[1];
      c.flags.cls = field(w[2], "class");
      if (c.flags.cls == "-") c.flags.cls.clear();
      c.flags.space = std::stoi("0" + field(w[3], "space"));
      c.flags.delta = std::stoi("0" + field(w[4], "delta"));
      c.flags.reloc = std::stoi("0" + field(w[5], "reloc"));
      c.flags.bit = field(w[6], "bit") == "1";
      c.flags.global = field(w[7], "global") == "1";
      c.size = hexval(field(w[8], "size"));
      m.psects.push_back(c);
      cur = &m.psects.back();
    } else if (w[0] == "i" && w.size() >= 3 && cur) {
      cur->items.push_back({hexval(w[1]), hexval(w[2])});
    } else if (w[0] == "r" && w.size() >= 8 && cur) {
      Reloc r;
      r.offset = hexval(w[1]);
      r.symbol = w[2];
      r.addend = std::stoll(w[3]);
      r.base = hexval(w[4]);
      r.lshift = std::stoi(w[5]);
      r.rshift = std::stoi(w[6]);
      r.mask = hexval(w[7]);
      cur->relocs.push_back(r);
    } else if (w[0] == "sym" && w.size() >= 5) {
      m.symbols.push_back({w[1], w[2] == "*" ? std::string() : w[2], hexval(w[3]), w[4] == "g"});
    } else if (w[0] == "t") {
      // Printable data repeated as text; the items hold it.
    } else if (w[0] == "ext" && w.size() >= 2) {
      m.externs.push_back(w[1]);
    } else if (w[0] == "end") {
      open = false;
    } else {
      return std::nullopt;
    }
  }
  if (open || mods.empty()) return std::nullopt;
  return mods;
}

std::string write_linked(const Linked& l) {
  std::ostringstream o;
  o << "TOLVEX-ABS 1\nchip " << (l.chip.empty() ? "-" : l.chip) << '\n';
  for (const auto& s : l.segments)
    o << "seg " << s.psect << ' ' << s.cls << ' ' << s.space << ' ' << s.delta << ' ' << (s.bit ? 1 : 0)
      << ' ' << hex(s.address) << ' ' << hex(s.length) << '\n';
  for (const auto& [a, v] : l.words) o << "w " << hex(a) << ' ' << hex(v, 6) << '\n';
  for (const auto& [a, v] : l.bytes) o << "b " << hex(a) << ' ' << hex(v, 2) << '\n';
  for (const auto& [n, v] : l.symbols) o << "sym " << n << ' ' << hex(v) << '\n';
  o << "end\n";
  return o.str();
}

std::optional<Linked> read_linked(const std::string& text) {
  auto lines = split_lines(text);
  if (lines.empty() || lines[0] != "TOLVEX-ABS 1") return std::nullopt;
  Linked l;
  bool ended = false;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    auto w = split_words(lines[i]);
    if (w.empty()) continue;
    if (w[0] == "chip" && w.size() >= 2) l.chip = w[1] == "-" ? "" : w[1];
    else if (w[0] == "seg" && w.size() >= 8)
      l.segments.push_back({w[1], w[2], std::stoi(w[3]), std::stoi(w[4]), w[5] == "1", hexval(w[6]), hexval(w[7])});
    else if (w[0] == "w" && w.size() >= 3) l.words.emplace_back(hexval(w[1]), hexval(w[2]));
    else if (w[0] == "b" && w.size() >= 3) l.bytes.emplace_back(hexval(w[1]), hexval(w[2]));
    else if (w[0] == "sym" && w.size() >= 3) l.symbols.emplace_back(w[1], hexval(w[2]));
    else if (w[0] == "end") ended = true;
    else return std::nullopt;
  }
  if (!ended) return std::nullopt;
  return l;
}

std::vector<std::pair<std::uint32_t, std::uint8_t>> program_image(const Linked& l) {
  std::map<std::uint32_t, std::uint8_t> img;
  for (const auto& [a, v] : l.words) {
    std::uint32_t b = a * 2;
    img[b] = static_cast<std::uint8_t>(v & 0xFF);
    img[b + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    img[b + 2] = static_cast<std::uint8_t>((v >> 16) & 0xFF);
    img[b + 3] = 0;
  }
  for (const auto& [a, v] : l.bytes) {
    std::uint32_t b = (a & ~1u) * 2 + (a & 1u);
    img[b] = static_cast<std::uint8_t>(v);
    img.emplace((a & ~1u) * 2 + 2, 0);
    img.emplace((a & ~1u) * 2 + 3, 0);
    img.emplace((a & ~1u) * 2 + 1 - (a & 1u), 0);
  }
  return {img.begin(), img.end()};
}

}  // namespace passes
