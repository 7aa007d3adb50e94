// Simulated linker: joins the psects of all objects and of the library
// modules they need, places them by the -p options and the -A class ranges,
// fills the address fields, and writes the linked object, the map file and
// the symbol file.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "objfile.h"
#include "passlib.h"

namespace {

using passes::hex;

struct Range {
  std::uint32_t lo, hi;
};

struct Part {
  std::size_t module, contrib;
  std::uint32_t offset;
};

struct Psect {
  std::string name;
  passes::PsectFlags flags;
  std::vector<Part> parts;
  std::uint32_t length = 0;
  std::uint32_t base = 0;
  bool placed = false;
  // Placed where it does not fit its class: in the map, but taken for no
  // memory when later psects are placed.
  bool overflowed = false;
};

struct LoadedModule {
  passes::Module mod;
  std::string file;
  bool from_library = false;
};

class Linker {
 public:
  explicit Linker(passes::Reporter& rep) : rep_(rep) {}
  std::map<std::string, std::vector<Range>> classes;
  std::vector<std::string> class_order;
  std::vector<std::string> placements;
  std::string chip;

  bool load(const std::vector<std::string>& files);
  bool place();
  bool resolve();
  // Whether psects did not fit their classes; the map is still written then.
  bool overflowed() const { return !overflowed_classes_.empty(); }
  std::string map_text(const std::vector<std::string>& words) const;
  std::string symbol_text() const;
  passes::Linked linked() const;

 private:
  passes::Reporter& rep_;
  std::vector<LoadedModule> mods_;
  std::vector<Psect> psects_;
  std::map<std::string, std::size_t> by_name_;
  std::map<std::string, std::pair<std::size_t, const passes::Symbol*>> globals_;
  std::map<int, std::vector<Range>> used_;  // per memory space, in bytes / words
  std::map<std::string, std::uint32_t> values_;
  std::vector<std::string> lib_members_;
  // Classes reported as overflowing: each is reported once, and placing
  // goes on, so that the map shows every psect.
  std::set<std::string> overflowed_classes_;

  void add_module(LoadedModule m);
  Psect* find(const std::string& n) {
    auto it = by_name_.find(n);
    return it == by_name_.end() ? nullptr : &psects_[it->second];
  }
  // The occupied span of a psect in its space's addresses (bits count by bytes).
  Range span(const Psect& p, std::uint32_t base) const {
    if (p.flags.bit) return {base / 8, (base + p.length + 7) / 8 - 1};
    return {base, base + p.length - 1};
  }
  bool fits_class(const Psect& p, std::uint32_t base) const;
  const Psect* overlap(const Psect& p, std::uint32_t base) const;
  bool place_at(Psect& p, std::uint32_t base);
  bool place_in_class(Psect& p, const std::string& cls);
  std::uint32_t end_of(const Psect& p) const { return p.base + p.length; }
  std::uint32_t follow(const Psect& prev, const Psect& next) const {
    std::uint32_t e = end_of(prev);
    if (prev.flags.bit && !next.flags.bit) e = (e + 7) / 8;
    else if (!prev.flags.bit && next.flags.bit) e *= 8;
    std::uint32_t a = next.flags.bit ? 1 : static_cast<std::uint32_t>(std::max(next.flags.reloc, 1));
    return (e + a - 1) / a * a;
  }
};

void Linker::add_module(LoadedModule lm) {
  std::size_t mi = mods_.size();
  mods_.push_back(std::move(lm));
  const passes::Module& m = mods_.back().mod;
  for (std::size_t c = 0; c < m.psects.size(); ++c) {
    const auto& con = m.psects[c];
    auto it = by_name_.find(con.name);
    if (it == by_name_.end()) {
      Psect p;
      p.name = con.name;
      p.flags = con.flags;
      psects_.push_back(p);
      it = by_name_.emplace(con.name, psects_.size() - 1).first;
    }
    Psect& p = psects_[it->second];
    if (p.flags.cls.empty() && !con.flags.cls.empty()) p.flags = con.flags;
    else if (!con.flags.cls.empty() && con.flags.cls != p.flags.cls)
      rep_.warning(389, "psect \"%s\" is declared with class \"%s\" and class \"%s\"",
                   {p.name, p.flags.cls, con.flags.cls}, {mods_[mi].file, 0, 0}, 1);
    std::uint32_t off = p.length;
    if (!p.flags.bit && (off & 1)) ++off;
    p.parts.push_back({mi, c, off});
    p.length = off + con.size;
  }
  for (const auto& s : m.symbols) {
    if (!s.global) continue;
    auto g = globals_.find(s.name);
    if (g != globals_.end()) {
      rep_.error(386, "symbol \"%s\" is defined in %s and in %s",
                 {s.name, mods_[g->second.first].file, mods_[mi].file});
      continue;
    }
    globals_[s.name] = {mi, &s};
  }
}

bool Linker::load(const std::vector<std::string>& files) {
  std::vector<LoadedModule> library;
  for (const auto& f : files) {
    auto text = passes::read_file(f);
    if (!text) {
      rep_.error(301, "can't open \"%s\"", {f});
      continue;
    }
    auto mods = passes::read_modules(*text);
    if (!mods) {
      rep_.error(381, "\"%s\" is not an object file or library", {f});
      continue;
    }
    bool lib = passes::ends_with(passes::lower(f), ".lib");
    for (auto& m : *mods) {
      LoadedModule lm{m, f, lib};
      if (lib) library.push_back(lm);
      else add_module(lm);
    }
  }
  if (rep_.errors()) return false;
  // A library module joins when it defines a symbol still undefined.
  auto undefined = [&]() {
    std::set<std::string> u;
    for (const auto& lm : mods_)
      for (const auto& e : lm.mod.externs)
        if (!globals_.count(e)) u.insert(e);
    return u;
  };
  std::vector<bool> used(library.size(), false);
  for (bool progress = true; progress;) {
    progress = false;
    auto u = undefined();
    for (std::size_t i = 0; i < library.size(); ++i) {
      if (used[i]) continue;
      bool needed = false;
      for (const auto& s : library[i].mod.symbols) needed = needed || (s.global && u.count(s.name));
      if (needed) {
        used[i] = true;
        lib_members_.push_back(passes::base_of(library[i].file) + "(" + library[i].mod.name + ")");
        add_module(library[i]);
        progress = true;
        u = undefined();
      }
    }
  }
  return rep_.errors() == 0;
}

bool Linker::fits_class(const Psect& p, std::uint32_t base) const {
  auto it = classes.find(p.flags.cls);
  if (it == classes.end() || p.length == 0) return true;
  Range s = p.flags.bit ? Range{base, base + p.length - 1} : span(p, base);
  for (const auto& r : it->second) {
    std::uint32_t lo = p.flags.bit ? r.lo * 8 : r.lo, hi = p.flags.bit ? r.hi * 8 + 7 : r.hi;
    if (s.lo >= lo && s.hi <= hi) return true;
  }
  return false;
}

const Psect* Linker::overlap(const Psect& p, std::uint32_t base) const {
  if (p.length == 0) return nullptr;
  Range s = span(p, base);
  for (const auto& q : psects_) {
    if (!q.placed || q.overflowed || q.length == 0 || &q == &p || q.flags.space != p.flags.space) continue;
    Range o = span(q, q.base);
    if (s.lo <= o.hi && o.lo <= s.hi) return &q;
  }
  return nullptr;
}

bool Linker::place_at(Psect& p, std::uint32_t base) {
  p.base = base;
  p.placed = true;
  if (p.length == 0) return true;
  if (!fits_class(p, base)) {
    Range s = span(p, base);
    p.overflowed = true;
    if (overflowed_classes_.insert(p.flags.cls).second)
      rep_.error(384, "psect \"%s\" at %sh-%sh lies outside the memory of class \"%s\"",
                 {p.name, hex(s.lo), hex(s.hi), p.flags.cls});
    return true;
  }
  if (const Psect* q = overlap(p, base)) {
    rep_.error(385, "psect \"%s\" at %sh overlaps psect \"%s\"", {p.name, hex(span(p, base).lo), q->name});
    return false;
  }
  return true;
}

bool Linker::place_in_class(Psect& p, const std::string& cls) {
  auto it = classes.find(cls);
  if (it == classes.end() || it->second.empty()) {
    if (p.length == 0) return place_at(p, 0);
    rep_.error(388, "psect \"%s\" of class \"%s\" has no memory to go to", {p.name, cls.empty() ? "?" : cls});
    return false;
  }
  std::uint32_t align = p.flags.bit ? 1 : static_cast<std::uint32_t>(std::max(p.flags.reloc, p.flags.delta));
  std::uint64_t free_total = 0;
  for (const auto& r : it->second) {
    std::uint64_t lo = p.flags.bit ? std::uint64_t{r.lo} * 8 : r.lo;
    std::uint64_t hi = p.flags.bit ? std::uint64_t{r.hi} * 8 + 7 : r.hi;
    std::uint64_t a = (lo + align - 1) / align * align;
    while (a + (p.length ? p.length - 1 : 0) <= hi) {
      std::uint32_t base = static_cast<std::uint32_t>(a);
      const Psect* q = overlap(p, base);
      if (p.length == 0) {
        // An empty psect takes the first address that no other psect holds.
        Psect probe = p;
        probe.length = 1;
        q = overlap(probe, base);
      }
      if (!q) return place_at(p, base);
      std::uint64_t next = q->flags.bit == p.flags.bit ? std::uint64_t{q->base} + q->length
                           : q->flags.bit ? (std::uint64_t{q->base} + q->length + 7) / 8
                                          : (std::uint64_t{q->base} + q->length) * 8;
      if (p.flags.bit && !q->flags.bit) next = (std::uint64_t{q->base} + q->length) * 8;
      a = (std::max(next, a + 1) + align - 1) / align * align;
    }
    free_total += hi - lo + 1;
  }
  if (p.length == 0) return place_at(p, it->second.front().lo);
  std::uint64_t used = 0;
  // The psect goes after the class's last psect, outside its memory.
  std::uint32_t after = it->second.back().hi + 1;
  for (const auto& q : psects_)
    if (q.placed && q.flags.cls == cls) {
      used += q.length;
      after = std::max(after, end_of(q));
    }
  p.base = after;
  p.placed = true;
  p.overflowed = true;
  if (overflowed_classes_.insert(cls).second)
    rep_.error(383, "class \"%s\" overflows: psect \"%s\" needs %sh units, %sh of %sh are in use",
               {cls, p.name, hex(p.length), hex(used), hex(free_total)});
  return true;
}

bool Linker::place() {
  struct Item {
    std::string name, where;
  };
  std::vector<std::vector<Item>> chains;
  for (const auto& opt : placements) {
    std::vector<Item> chain;
    std::stringstream in(opt);
    std::string item;
    while (std::getline(in, item, ',')) {
      auto eq = item.find('=');
      chain.push_back({item.substr(0, eq), eq == std::string::npos ? "" : item.substr(eq + 1)});
    }
    if (!chain.empty()) chains.push_back(chain);
  }
  auto is_class = [&](const std::string& w) {
    if (classes.count(w)) return true;
    for (const auto& p : psects_)
      if (p.flags.cls == w) return true;
    return false;
  };
  bool ok = true;
  // Lays out one chain from its head; false when the head cannot go yet.
  auto lay = [&](const std::vector<Item>& chain, bool absolute_only) -> bool {
    const Psect* prev = nullptr;
    for (std::size_t i = 0; i < chain.size(); ++i) {
      const Item& it = chain[i];
      Psect* p = find(it.name);
      if (!p) {
        // A psect that no object holds: the chain goes on from the previous one.
        continue;
      }
      if (p->placed) { prev = p; continue; }
      const std::string& w = it.where;
      std::optional<std::uint64_t> addr = w.empty() ? std::nullopt : passes::parse_number(w);
      bool top = !w.empty() && w[0] == '-' && passes::parse_number(w.substr(1));
      if (addr) {
        ok = place_at(*p, static_cast<std::uint32_t>(*addr)) && ok;
      } else if (top) {
        auto t = static_cast<std::uint32_t>(*passes::parse_number(w.substr(1)));
        ok = place_at(*p, t >= p->length ? t - p->length : 0) && ok;
      } else if (w.empty() && prev) {
        ok = place_at(*p, follow(*prev, *p)) && ok;
      } else if (absolute_only) {
        return i > 0;
      } else if (!w.empty() && is_class(w)) {
        ok = place_in_class(*p, w) && ok;
      } else if (!w.empty()) {
        Psect* after = find(w);
        if (after && !after->placed) return false;
        if (after) ok = place_at(*p, follow(*after, *p)) && ok;
        else ok = place_in_class(*p, p->flags.cls) && ok;
      } else {
        ok = place_in_class(*p, p->flags.cls) && ok;
      }
      prev = p;
      if (!ok) return true;
    }
    return true;
  };
  // Chains at fixed addresses first, then those placed in a class or after
  // another psect (which may have to wait for that psect).
  for (const auto& c : chains) lay(c, true);
  std::vector<std::vector<Item>> pending = chains;
  for (std::size_t round = 0; ok && !pending.empty() && round <= chains.size(); ++round) {
    std::vector<std::vector<Item>> again;
    for (const auto& c : pending)
      if (!lay(c, false)) again.push_back(c);
    pending = again;
  }
  if (!ok) return false;
  for (auto& p : psects_) {
    if (p.placed) continue;
    if (!place_in_class(p, p.flags.cls)) return false;
  }
  return ok && !overflowed();
}

bool Linker::resolve() {
  for (const auto& p : psects_) {
    values_["__L" + p.name] = p.base;
    values_["__H" + p.name] = p.base + p.length;
  }
  auto module_psect = [&](std::size_t mi, const std::string& name) -> std::optional<std::uint32_t> {
    const Psect* p = nullptr;
    auto it = by_name_.find(name);
    if (it != by_name_.end()) p = &psects_[it->second];
    if (!p) return std::nullopt;
    for (const auto& part : p->parts)
      if (part.module == mi) return p->base + part.offset;
    return std::nullopt;
  };
  for (const auto& [name, where] : globals_) {
    const passes::Symbol& s = *where.second;
    if (s.psect.empty()) values_[name] = s.value;
    else values_[name] = module_psect(where.first, s.psect).value_or(0) + s.value;
  }
  for (const auto& lm : mods_)
    for (const auto& e : lm.mod.externs)
      if (!values_.count(e)) rep_.error(382, "undefined symbol \"%s\" (used in %s)", {e, lm.file});
  return rep_.errors() == 0;
}

passes::Linked Linker::linked() const {
  passes::Linked l;
  l.chip = chip;
  for (const auto& p : psects_) {
    l.segments.push_back({p.name, p.flags.cls, p.flags.space, p.flags.delta, p.flags.bit, p.base, p.length});
    if (p.flags.space != 0 || p.flags.bit) continue;
    for (const auto& part : p.parts) {
      const auto& con = mods_[part.module].mod.psects[part.contrib];
      std::map<std::uint32_t, std::uint32_t> items;
      for (const auto& it : con.items) items[it.offset] = it.value;
      for (const auto& r : con.relocs) {
        std::uint64_t s = 0;
        if (r.symbol[0] == '@') {
          auto it = by_name_.find(r.symbol.substr(1));
          if (it != by_name_.end())
            for (const auto& q : psects_[it->second].parts)
              if (q.module == part.module) s = psects_[it->second].base + q.offset;
        } else if (auto v = values_.find(r.symbol); v != values_.end()) {
          s = v->second;
        }
        std::uint64_t v = static_cast<std::uint64_t>(static_cast<std::int64_t>(s) + r.addend);
        items[r.offset] = (r.base | static_cast<std::uint32_t>(((v >> r.rshift) & r.mask) << r.lshift)) & 0xFFFFFF;
      }
      for (const auto& [off, val] : items) {
        std::uint32_t a = p.base + part.offset + off;
        if (p.flags.delta == 2) l.words.emplace_back(a, val);
        else l.bytes.emplace_back(a, val & 0xFF);
      }
    }
  }
  for (const auto& [n, v] : values_) l.symbols.emplace_back(n, v);
  return l;
}

std::string Linker::map_text(const std::vector<std::string>& words) const {
  std::ostringstream o;
  char buf[256];
  o << "Tolvex linker V9.50\n\nLinker command line:\n\n";
  // The options and the inputs, each object by the name of its module and
  // each library by its own name, without the names of the files written:
  // the map reads the same wherever the run kept its files.
  std::vector<std::string> shown;
  for (const auto& raw : words) {
    const std::string w = passes::unquote(raw);
    if (passes::starts_with(w, "-o") || passes::starts_with(w, "-M") || passes::starts_with(w, "-h+")) continue;
    if (!w.empty() && w[0] == '-') {
      shown.push_back(w);
    } else if (passes::ends_with(passes::lower(w), ".lib")) {
      shown.push_back(passes::base_of(w));
    } else {
      for (const auto& lm : mods_)
        if (lm.file == w && !lm.from_library) shown.push_back(lm.mod.name);
    }
  }
  std::size_t len = 0;
  for (const auto& w : shown) {
    if (len + w.size() > 76) { o << " \\\n  "; len = 2; }
    o << w << ' ';
    len += w.size() + 1;
  }
  o << "\n\nMachine type is " << (chip.empty() ? "dsPIC" : chip) << "\n\n";
  o << "                Name                     Link     Load   Length Selector   Space  Module\n";
  for (const auto& p : psects_)
    for (const auto& part : p.parts) {
      const auto& lm = mods_[part.module];
      std::snprintf(buf, sizeof buf, "%-15.15s %-20s %8X %8X %8X %8X %7d  %s\n",
                    (lm.from_library ? passes::base_of(lm.file) : lm.mod.name).c_str(), p.name.c_str(), p.base + part.offset, p.base + part.offset,
                    lm.mod.psects[part.contrib].size, 0u, p.flags.space, lm.mod.name.c_str());
      o << buf;
    }
  if (!lib_members_.empty()) {
    o << "\nLibrary modules linked:\n";
    for (const auto& m : lib_members_) o << "  " << m << '\n';
  }
  o << "\nTOTAL           Name                     Link     Load   Length Selector   Space  Class\n";
  std::vector<std::string> order;
  for (const auto& p : psects_)
    if (std::find(order.begin(), order.end(), p.flags.cls) == order.end()) order.push_back(p.flags.cls);
  bool first = true;
  for (const auto& cls : order) {
    if (!first) o << '\n';
    first = false;
    o << "        CLASS   " << cls << '\n';
    for (const auto& p : psects_) {
      if (p.flags.cls != cls) continue;
      std::snprintf(buf, sizeof buf, "                %-20s %8X %8X %8X %8X %7d  %s\n", p.name.c_str(), p.base,
                    p.base, p.length, 0u, p.flags.space, cls.c_str());
      o << buf;
    }
  }
  o << "\nSEGMENTS        Name                     Load   Length      Top Selector   Space  Class\n";
  std::vector<const Psect*> sorted;
  for (const auto& p : psects_)
    if (p.length) sorted.push_back(&p);
  std::sort(sorted.begin(), sorted.end(), [](const Psect* a, const Psect* b) {
    return a->flags.space != b->flags.space ? a->flags.space < b->flags.space : a->base < b->base;
  });
  for (const Psect* p : sorted) {
    std::snprintf(buf, sizeof buf, "                %-20s %8X %8X %8X %8X %7d  %s\n", p->name.c_str(), p->base,
                  p->length, p->base + p->length, 0u, p->flags.space, p->flags.cls.c_str());
    o << buf;
  }
  o << "\nSymbol Table\n\n";
  for (const auto& [n, v] : values_) {
    std::snprintf(buf, sizeof buf, "  %-32s %8X\n", n.c_str(), v);
    o << buf;
  }
  return o.str();
}

std::string Linker::symbol_text() const {
  std::ostringstream o;
  for (const auto& [n, v] : values_) o << n << ' ' << hex(v) << '\n';
  return o.str();
}

}  // namespace

int main(int argc, char** argv) {
  auto words = passes::start("lnkr", argc, argv);
  passes::Reporter rep("lnkr", words);
  Linker ln(rep);
  std::string out, map, sym;
  std::vector<std::string> files;
  for (const auto& raw : words) {
    std::string w = passes::unquote(raw);
    if (passes::starts_with(w, "-h+")) sym = w.substr(3);
    else if (passes::starts_with(w, "-o") && w.size() > 2) out = w.substr(2);
    else if (passes::starts_with(w, "-M") && w.size() > 2) map = w.substr(2);
    else if (passes::starts_with(w, "-Q") && w.size() > 2) ln.chip = w.substr(2);
    else if (passes::starts_with(w, "-A") && w.find('=') != std::string::npos) {
      auto eq = w.find('=');
      std::string cls = w.substr(2, eq - 2);
      auto& ranges = ln.classes[cls];
      if (auto spans = passes::parse_ranges(w.substr(eq + 1))) {
        for (const auto& s : *spans)
          ranges.push_back({static_cast<std::uint32_t>(s.low), static_cast<std::uint32_t>(s.high)});
      } else {
        rep.error(387, "bad class option \"%s\"", {w});
      }
    } else if (passes::starts_with(w, "-p") && w.size() > 2) ln.placements.push_back(w.substr(2));
    else if (!w.empty() && w[0] == '-') {
      // -z, -E, -ver=, -D<class>=<delta>: accepted.
    } else files.push_back(w);
  }
  const bool loaded = rep.errors() == 0 && ln.load(files);
  const bool placed = loaded && ln.place();
  const bool ok = placed && ln.resolve();
  if (!ok) {
    if (!out.empty()) {
      std::error_code ec;
      std::filesystem::remove(out, ec);
    }
    // Psects that do not fit their classes: the map shows where everything
    // went and by how much the memory is exceeded.
    if (loaded && !placed && ln.overflowed() && !map.empty()) {
      ln.resolve();
      if (!passes::write_file(map, ln.map_text(words))) rep.error(302, "can't create \"%s\"", {map});
    }
    return 1;
  }
  if (!map.empty() && !passes::write_file(map, ln.map_text(words))) rep.error(302, "can't create \"%s\"", {map});
  if (!sym.empty() && !passes::write_file(sym, ln.symbol_text())) rep.error(302, "can't create \"%s\"", {sym});
  if (!out.empty() && !passes::write_file(out, passes::write_linked(ln.linked()))) {
    rep.error(302, "can't create \"%s\"", {out});
  }
  return rep.errors() ? 1 : 0;
}
