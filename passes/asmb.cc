// Simulated dsPIC assembler: reads assembler text (the code generator's
// output, the user's sources and the driver's start-up module), sizes every
// psect, records labels, globals and the address fields the linker fills,
// and writes an object file of the tool chain's own format (or, when the
// output is named *.as, the optimised assembler text).
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "objfile.h"
#include "passlib.h"

namespace {

using passes::Contribution;
using passes::Position;

const std::set<std::string>& mnemonics() {
  static const std::set<std::string> m = {
      "add", "addc", "and", "asr", "bclr", "bra", "bset", "bsw", "btg", "btsc", "btss", "btst", "btsts",
      "call", "clr", "clrwdt", "com", "cp", "cp0", "cpb", "cpseq", "cpsgt", "cpslt", "cpsne", "daw",
      "dec", "dec2", "disi", "div", "divf", "do", "ed", "edac", "exch", "fbcl", "ff1l", "ff1r", "goto",
      "inc", "inc2", "ior", "lac", "lnk", "lsr", "mac", "mov", "movsac", "mpy", "msc", "mul", "neg",
      "nop", "nopr", "pop", "push", "pwrsav", "rcall", "repeat", "reset", "retfie", "retlw", "return",
      "rlc", "rlnc", "rrc", "rrnc", "sac", "se", "setm", "sftac", "sl", "sub", "subb", "subbr", "subr",
      "swap", "tblrdh", "tblrdl", "tblwth", "tblwtl", "ulnk", "xor", "ze"};
  return m;
}

const std::set<std::string>& ignored_directives() {
  static const std::set<std::string> d = {"opt", "title", "subtitle", "processor", "signat", "file",
                                          "line", "fnsize", "fnroot", "fncall", "fnconf", "list",
                                          "nolist", "page", "include", "radix", "local", "macro", "endm"};
  return d;
}

std::uint32_t fnv(const std::string& s) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : s) h = (h ^ c) * 16777619u;
  return h & 0xFFFFFF;
}

// An operand that names a symbol: SYM, SYM+n, (SYM>>n), #SYM; or a number.
struct Operand {
  std::string symbol;
  std::int64_t value = 0;
  int rshift = 0;
  bool ok = false;
};

class Assembler {
 public:
  Assembler(passes::Reporter& rep, std::string source) : rep_(rep), source_(std::move(source)) {}
  bool run(const std::string& text);
  passes::Module module() const;
  // The source the text stands for: its file directive's name, else the
  // file of its first line marker, else the file read.
  const std::string& source_name() const { return !name_.empty() ? name_ : !marked_.empty() ? marked_ : source_; }
  std::string listing() const { return listing_.str(); }
  bool strip_locals = false;

 private:
  passes::Reporter& rep_;
  std::string source_;
  std::string name_, marked_;
  // The line being assembled (without its comment) and its place; messages
  // point at the column of what they name in it.
  std::string text_;
  Position pos_;
  std::map<std::string, Position> first_use_;
  std::vector<Contribution> psects_;
  std::map<std::string, std::size_t> index_;
  std::map<std::string, std::uint32_t> loc_;
  Contribution* cur_ = nullptr;
  struct Label {
    std::string psect;
    std::uint32_t value;
    bool absolute;
  };
  std::map<std::string, Label> labels_;
  std::vector<std::string> label_order_;
  std::set<std::string> globals_;
  std::vector<std::string> global_order_;
  std::ostringstream listing_;

  Position place(const std::string& piece, std::size_t from = 0) const {
    const auto c = piece.empty() ? std::string::npos : text_.find(piece, from);
    return {pos_.file, pos_.line, c == std::string::npos ? 1 : static_cast<int>(c + 1)};
  }
  std::optional<std::int64_t> constant(std::string e);
  Operand operand(std::string e);
  void define(const std::string& name, const std::string& psect, std::uint32_t value, bool absolute);
  void psect_directive(const std::string& args);
  void emit(std::uint32_t value, const std::string& text, const Operand* reloc = nullptr,
            std::uint32_t base = 0, int lshift = 0, std::uint32_t mask = 0xFFFFFF);
  std::uint32_t& here() { return loc_[cur_->name]; }
  void advance(std::uint32_t n) {
    here() += n;
    if (here() > cur_->size) cur_->size = here();
  }
};

std::string trim(const std::string& s) {
  auto b = s.find_first_not_of(" \t");
  auto e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

std::vector<std::string> split_operands(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  int depth = 0;
  char quote = 0;
  for (char c : s) {
    if (quote) {
      cur += c;
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '\'' || c == '"') quote = c;
    if (c == '(' || c == '[') ++depth;
    if (c == ')' || c == ']') --depth;
    if (c == ',' && depth == 0) {
      out.push_back(trim(cur));
      cur.clear();
      continue;
    }
    cur += c;
  }
  if (!trim(cur).empty() || !out.empty()) out.push_back(trim(cur));
  return out;
}

std::optional<std::int64_t> Assembler::constant(std::string e) {
  e = trim(e);
  if (!e.empty() && e[0] == '#') e = trim(e.substr(1));
  // Sums and differences of numbers and absolute symbols; shifts; parentheses.
  std::size_t depth = 0;
  for (std::size_t i = e.size(); i-- > 1;) {
    char c = e[i];
    if (c == ')') ++depth;
    else if (c == '(') --depth;
    else if (depth == 0 && (c == '+' || c == '-') && std::string("+-*/<>&|(").find(e[i - 1]) == std::string::npos) {
      auto l = constant(e.substr(0, i)), r = constant(e.substr(i + 1));
      if (!l || !r) return std::nullopt;
      return c == '+' ? *l + *r : *l - *r;
    }
  }
  for (const char* op : {">>", "<<", "*", "/", "&", "|"}) {
    depth = 0;
    std::size_t n = std::char_traits<char>::length(op);
    for (std::size_t i = e.size(); i-- > 1;) {
      if (e[i] == ')') ++depth;
      else if (e[i] == '(') --depth;
      else if (depth == 0 && e.compare(i - (n - 1), n, op) == 0 && i >= n) {
        auto l = constant(e.substr(0, i - (n - 1))), r = constant(e.substr(i + 1));
        if (!l || !r) return std::nullopt;
        std::string o = op;
        if (o == ">>") return *r >= 0 && *r < 63 ? *l >> *r : 0;
        if (o == "<<") return *r >= 0 && *r < 63 ? *l << *r : 0;
        if (o == "*") return *l * *r;
        if (o == "/") return *r ? std::optional<std::int64_t>(*l / *r) : std::nullopt;
        if (o == "&") return *l & *r;
        return *l | *r;
      }
    }
  }
  if (e.size() >= 2 && e.front() == '(' && e.back() == ')') return constant(e.substr(1, e.size() - 2));
  if (!e.empty() && e[0] == '-') {
    auto v = constant(e.substr(1));
    return v ? std::optional<std::int64_t>(-*v) : std::nullopt;
  }
  if (auto n = passes::parse_number(e)) return static_cast<std::int64_t>(*n);
  auto it = labels_.find(e);
  if (it != labels_.end() && it->second.absolute) return static_cast<std::int64_t>(it->second.value);
  return std::nullopt;
}

Operand Assembler::operand(std::string e) {
  Operand o;
  e = trim(e);
  if (!e.empty() && e[0] == '#') e = trim(e.substr(1));
  if (auto v = constant(e)) {
    o.value = *v;
    o.ok = true;
    return o;
  }
  while (e.size() >= 2 && e.front() == '(' && e.back() == ')') e = trim(e.substr(1, e.size() - 2));
  auto shift = e.find(">>");
  if (shift != std::string::npos) {
    auto n = constant(e.substr(shift + 2));
    if (!n) return o;
    o.rshift = static_cast<int>(*n);
    e = trim(e.substr(0, shift));
  }
  std::size_t i = 0;
  while (i < e.size() && (std::isalnum(static_cast<unsigned char>(e[i])) || e[i] == '_' || e[i] == '$' ||
                          e[i] == '.' || e[i] == '?'))
    ++i;
  if (i == 0 || std::isdigit(static_cast<unsigned char>(e[0]))) return o;
  o.symbol = e.substr(0, i);
  std::string rest = trim(e.substr(i));
  if (!rest.empty()) {
    auto v = constant("0" + rest);
    if (!v) return o;
    o.value = *v;
  }
  o.ok = true;
  return o;
}

void Assembler::define(const std::string& name, const std::string& psect, std::uint32_t value, bool absolute) {
  if (labels_.count(name)) {
    rep_.error(364, "symbol \"%s\" defined twice", {name}, place(name));
    return;
  }
  labels_[name] = {psect, value, absolute};
  label_order_.push_back(name);
}

void Assembler::psect_directive(const std::string& args) {
  auto parts = split_operands(args);
  if (parts.empty() || parts[0].empty()) {
    rep_.error(369, "psect name expected", {}, place("psect"));
    return;
  }
  std::string name = parts[0];
  passes::PsectFlags f;
  bool any = false;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    std::string key = parts[i], val;
    auto eq = key.find('=');
    if (eq != std::string::npos) {
      val = trim(key.substr(eq + 1));
      key = trim(key.substr(0, eq));
    }
    key = passes::lower(key);
    any = true;
    if (key == "class") f.cls = val;
    else if (key == "space") f.space = std::atoi(val.c_str());
    else if (key == "delta") f.delta = std::atoi(val.c_str());
    else if (key == "reloc") f.reloc = std::max(1, std::atoi(val.c_str()));
    else if (key == "bit") f.bit = true;
    else if (key == "global") f.global = true;
    else if (key == "width" || key == "pad" || key == "local" || key == "abs" || key == "ovrld" ||
             key == "size" || key == "limit" || key == "with" || key == "merge" || key == "split" ||
             key == "pure" || key == "noexec") {
    } else {
      rep_.warning(367, "unknown psect flag \"%s\"", {key}, place(parts[i]), 1);
    }
  }
  auto it = index_.find(name);
  if (it == index_.end()) {
    Contribution c;
    c.name = name;
    if (f.delta == 0) f.delta = f.bit ? 1 : passes::default_delta(f.cls);
    c.flags = f;
    psects_.push_back(c);
    index_[name] = psects_.size() - 1;
  } else if (any) {
    Contribution& c = psects_[it->second];
    if (!f.cls.empty() && !c.flags.cls.empty() && f.cls != c.flags.cls)
      rep_.error(368, "psect \"%s\" declared with class \"%s\" and class \"%s\"", {name, c.flags.cls, f.cls},
                 place("class"));
    if (c.flags.cls.empty() && !f.cls.empty()) {
      if (f.delta == 0) f.delta = f.bit ? 1 : passes::default_delta(f.cls);
      c.flags = f;
    }
  }
  cur_ = &psects_[index_[name]];
}

void Assembler::emit(std::uint32_t value, const std::string& text, const Operand* reloc, std::uint32_t base,
                     int lshift, std::uint32_t mask) {
  std::uint32_t at = here();
  cur_->items.push_back({at, value & (cur_->flags.delta == 2 ? 0xFFFFFFu : 0xFFu)});
  if (reloc && !reloc->symbol.empty()) {
    passes::Reloc r;
    r.offset = at;
    r.symbol = reloc->symbol;
    r.addend = reloc->value;
    r.base = base;
    r.lshift = lshift;
    r.rshift = reloc->rshift;
    r.mask = mask;
    cur_->relocs.push_back(r);
    first_use_.emplace(r.symbol, place(r.symbol));
  }
  listing_ << passes::hex(at, 6) << "  " << passes::hex(value, cur_->flags.delta == 2 ? 6 : 2) << "  " << text
           << '\n';
  advance(cur_->flags.delta == 2 ? 2 : 1);
}

// file "NAME": the source the text was made from (a file directive without
// a quoted name is ignored, as before).
std::optional<std::string> file_directive(const std::string& line) {
  const auto d = line.find_first_not_of(" \t");
  if (d == std::string::npos || passes::lower(line.substr(d, 4)) != "file" || d + 4 >= line.size() ||
      (line[d + 4] != ' ' && line[d + 4] != '\t'))
    return std::nullopt;
  std::size_t q = line.find_first_not_of(" \t", d + 4);
  return q == std::string::npos ? std::nullopt : passes::read_quoted_name(line, q);
}

bool Assembler::run(const std::string& text) {
  auto lines = passes::split_lines(text);
  // Preprocessed text says where its lines come from; messages point there.
  std::string file = source_;
  int number = 1;
  for (std::size_t n = 0; n < lines.size(); ++n, ++number) {
    if (auto marker = passes::line_marker(lines[n])) {
      if (marker->file) file = *marker->file;
      if (marker->file && marked_.empty()) marked_ = file;
      number = marker->line - 1;
      continue;
    }
    pos_ = {file, number, 1};
    std::string line = lines[n];
    // Read before the comments go: a quoted name may hold a ";".
    if (auto name = file_directive(line)) {
      if (name_.empty()) name_ = *name;
      continue;
    }
    // Comments start with ";" outside quotes.
    char quote = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (quote) { if (line[i] == quote) quote = 0; continue; }
      if (line[i] == '\'' || line[i] == '"') quote = line[i];
      else if (line[i] == ';') { line.resize(i); break; }
    }
    if (trim(line).empty()) continue;
    text_ = line;
    bool col0 = !std::isspace(static_cast<unsigned char>(line[0]));
    std::string rest = trim(line);
    auto word_end = [](const std::string& s) {
      std::size_t i = 0;
      while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i])) && s[i] != ':') ++i;
      return i;
    };
    std::size_t e = word_end(rest);
    // Where the directive or instruction word begins: after a label, if any.
    std::size_t word_at = line.find_first_not_of(" \t");
    std::string first = rest.substr(0, e);
    std::string lfirst = passes::lower(first);
    std::string after = trim(rest.substr(e));
    // A label: "name:" anywhere, or a word in column 0 that is no directive.
    static const std::set<std::string> directives = {"psect", "global", "extrn", "extern", "public", "equ",
                                                     "set", "org", "ds", "db", "dw", "ddw", "end", "align"};
    std::string second = passes::lower(after.substr(0, word_end(after)));
    bool is_label = (e < rest.size() && rest[e] == ':') ||
                    (col0 && !directives.count(lfirst) && !ignored_directives().count(lfirst) &&
                     !mnemonics().count(lfirst.substr(0, lfirst.find('.'))) && second != "equ" && second != "set");
    if (second == "equ" || second == "set") {
      auto v = constant(after.substr(3));
      if (!v) {
        const std::string expr = trim(after.substr(3));
        rep_.error(361, "bad expression \"%s\"", {expr}, place(expr, line.find(after)));
        continue;
      }
      if (second == "set") labels_.erase(first);
      define(first, "", static_cast<std::uint32_t>(*v), true);
      continue;
    }
    if (is_label) {
      if (!cur_) {
        rep_.error(366, "\"%s\" outside any psect", {first}, place(first));
      } else {
        define(first, cur_->name, here(), false);
        listing_ << passes::hex(here(), 6) << "          " << first << ":\n";
      }
      rest = trim(rest.substr(e < rest.size() && rest[e] == ':' ? e + 1 : e));
      if (rest.empty()) continue;
      word_at = line.find(rest, word_at + 1);
      e = word_end(rest);
      first = rest.substr(0, e);
      lfirst = passes::lower(first);
      after = trim(rest.substr(e));
    }
    if (lfirst == "psect") { psect_directive(after); continue; }
    if (lfirst == "global" || lfirst == "extrn" || lfirst == "extern" || lfirst == "public") {
      for (const auto& g : split_operands(after))
        if (!g.empty() && globals_.insert(g).second) global_order_.push_back(g);
      continue;
    }
    if (lfirst == "end") break;
    if (ignored_directives().count(lfirst)) continue;
    if (!cur_) {
      rep_.error(366, "\"%s\" outside any psect", {first}, place(first, word_at));
      continue;
    }
    if (lfirst == "org") {
      auto v = constant(after);
      if (!v || *v < 0) { rep_.error(361, "bad expression \"%s\"", {after}, place(after, word_at)); continue; }
      here() = static_cast<std::uint32_t>(*v);
      if (here() > cur_->size) cur_->size = here();
      continue;
    }
    if (lfirst == "align") {
      auto v = constant(after);
      if (!v || *v <= 0) { rep_.error(361, "bad expression \"%s\"", {after}, place(after, word_at)); continue; }
      auto a = static_cast<std::uint32_t>(*v);
      advance((a - here() % a) % a);
      continue;
    }
    if (lfirst == "ds") {
      auto v = constant(after);
      if (!v || *v < 0) { rep_.error(361, "bad expression \"%s\"", {after}, place(after, word_at)); continue; }
      listing_ << passes::hex(here(), 6) << "          ds " << *v << '\n';
      advance(static_cast<std::uint32_t>(*v));
      continue;
    }
    if (lfirst == "db" || lfirst == "dw" || lfirst == "ddw") {
      if (cur_->flags.bit || cur_->flags.space == 1) {
        rep_.error(363, "\"%s\" in data psect \"%s\"", {first, cur_->name}, place(first, word_at));
        continue;
      }
      std::vector<std::uint32_t> bytes;
      for (const auto& item : split_operands(after)) {
        if (lfirst == "db" && item.size() >= 2 && item.front() == '"' && item.back() == '"') {
          for (std::size_t i = 1; i + 1 < item.size(); ++i) bytes.push_back(static_cast<unsigned char>(item[i]));
          continue;
        }
        Operand o = operand(item);
        if (!o.ok) { rep_.error(361, "bad expression \"%s\"", {item}, place(item, word_at)); continue; }
        if (!o.symbol.empty() && !labels_.count(o.symbol) && !globals_.count(o.symbol) && lfirst != "db") {
          // Resolved by the linker (a later label of this module, or a global).
        }
        if (lfirst == "db") {
          if (cur_->flags.delta == 2) {
            bytes.push_back(static_cast<std::uint32_t>(o.value) & 0xFF);
          } else {
            emit(static_cast<std::uint32_t>(o.value), "db " + item);
          }
        } else if (cur_->flags.delta == 2) {
          emit(static_cast<std::uint32_t>(o.value), first + " " + item, &o, 0, 0,
               lfirst == "dw" ? 0xFFFF : 0xFFFFFF);
        } else {
          emit(static_cast<std::uint32_t>(o.value), first + " " + item, &o, 0, 0, 0xFF);
          Operand hi = o;
          hi.rshift += 8;
          emit(static_cast<std::uint32_t>(o.value >> 8), first + " " + item, &hi, 0, 0, 0xFF);
        }
      }
      for (std::size_t i = 0; i < bytes.size(); i += 2)
        emit(bytes[i] | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0), "db");
      continue;
    }
    std::string base = lfirst.substr(0, lfirst.find('.'));
    if (!mnemonics().count(base)) {
      rep_.error(360, "unknown instruction \"%s\"", {first}, place(first, word_at));
      continue;
    }
    if (cur_->flags.bit || cur_->flags.space == 1 || cur_->flags.delta != 2) {
      rep_.error(363, "\"%s\" in data psect \"%s\"", {first, cur_->name}, place(first, word_at));
      continue;
    }
    auto ops = split_operands(after);
    std::string textline = first + (after.empty() ? "" : " " + after);
    if ((base == "goto" || base == "call") && ops.size() == 1) {
      Operand o = operand(ops[0]);
      if (o.ok && !o.symbol.empty() && std::string("w").find(ops[0].substr(0, 1)) == std::string::npos) {
        std::uint32_t op = base == "goto" ? 0x040000 : 0x020000;
        emit(op, textline, &o, op, 0, 0xFFFE);
        Operand hi = o;
        hi.rshift += 16;
        emit(0, textline, &hi, 0, 0, 0x7F);
        continue;
      }
      if (o.ok && o.symbol.empty()) {
        auto v = static_cast<std::uint32_t>(o.value);
        emit((base == "goto" ? 0x040000u : 0x020000u) | (v & 0xFFFE), textline);
        emit((v >> 16) & 0x7F, textline);
        continue;
      }
    }
    if (base == "mov" && ops.size() == 2 && !ops[0].empty() && ops[0][0] == '#' && !ops[1].empty() &&
        (ops[1][0] == 'w' || ops[1][0] == 'W')) {
      Operand o = operand(ops[0]);
      int reg = std::atoi(ops[1].c_str() + 1) & 0xF;
      if (o.ok && !o.symbol.empty()) {
        emit(0x200000u | static_cast<std::uint32_t>(reg), textline, &o, 0x200000u | static_cast<std::uint32_t>(reg),
             4, 0xFFFF);
        continue;
      }
      if (o.ok) {
        emit(0x200000u | ((static_cast<std::uint32_t>(o.value) & 0xFFFF) << 4) | static_cast<std::uint32_t>(reg),
             textline);
        continue;
      }
    }
    emit(fnv(passes::lower(textline)), textline);
    if (base == "goto" || base == "call" || base == "do") emit(0, textline);
  }
  // Symbols that a relocation names must be defined here or declared global.
  for (auto& c : psects_)
    for (auto& r : c.relocs) {
      auto it = labels_.find(r.symbol);
      if (it != labels_.end() && it->second.absolute) {
        // An equ value: nothing for the linker to fill.
        std::uint64_t v = static_cast<std::uint64_t>(static_cast<std::int64_t>(it->second.value) + r.addend);
        for (auto& item : c.items)
          if (item.offset == r.offset) item.value = r.base | static_cast<std::uint32_t>(((v >> r.rshift) & r.mask) << r.lshift);
        r.symbol.clear();
      } else if (it == labels_.end() && !globals_.count(r.symbol)) {
        // Once per symbol, where it is first used.
        auto use = first_use_.find(r.symbol);
        if (use != first_use_.end()) {
          rep_.error(362, "undefined symbol \"%s\"", {r.symbol}, use->second);
          first_use_.erase(use);
        }
      } else if (it != labels_.end() && !globals_.count(r.symbol)) {
        // A local label: the linker finds it through its psect.
        r.addend += it->second.value;
        r.symbol = "@" + it->second.psect;
      }
    }
  for (auto& c : psects_)
    std::erase_if(c.relocs, [](const passes::Reloc& r) { return r.symbol.empty(); });
  return rep_.errors() == 0;
}

passes::Module Assembler::module() const {
  passes::Module m;
  // Named as its object is named from its source, whatever file the text
  // was read from: a temporary name would make every build differ.
  m.name = passes::with_ext(passes::base_of(source_name()), "obj");
  m.psects = psects_;
  for (const auto& name : label_order_) {
    const Label& l = labels_.at(name);
    bool global = globals_.count(name) > 0;
    if (!global && (strip_locals || l.absolute)) continue;
    m.symbols.push_back({name, l.absolute ? std::string() : l.psect, l.value, global});
  }
  for (const auto& g : global_order_)
    if (!labels_.count(g)) m.externs.push_back(g);
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  auto words = passes::start("asmb", argc, argv);
  passes::Reporter rep("asmb", words);
  std::string output, listing, source;
  bool strip = false, optimise = false;
  for (const auto& raw : words) {
    std::string w = passes::unquote(raw);
    if (w == "-o") optimise = true;
    else if (passes::starts_with(w, "-o")) output = w.substr(2);
    else if (passes::starts_with(w, "-l") && w.size() > 2) listing = w.substr(2);
    else if (w == "-x") strip = true;
    else if (!w.empty() && w[0] == '-') {
      // -v, -E1, -C<chip info>, -ver=, -<chip>: accepted.
    } else source = w;
  }
  if (source.empty() || output.empty()) {
    rep.error(303, "missing file names: %s expected", {"source and output (-o)"});
    return 1;
  }
  auto text = passes::read_file(source);
  if (!text) {
    rep.error(301, "can't open \"%s\"", {source});
    return 1;
  }
  Assembler as(rep, source);
  as.strip_locals = strip;
  if (!as.run(*text)) return 1;
  std::string result;
  if (passes::ends_with(passes::lower(output), ".as")) {
    // Optimised assembler text: blank lines and comment-only lines go.
    result = "\t; optimised by the Tolvex assembler" + std::string(optimise ? "" : " (no optimisation)") + "\n";
    for (const auto& l : passes::split_lines(*text)) {
      std::string t = trim(l);
      if (t.empty() || (t[0] == ';' && optimise)) continue;
      result += l + "\n";
    }
  } else {
    result = passes::write_modules({as.module()});
  }
  if (!passes::write_file(output, result)) {
    rep.error(302, "can't create \"%s\"", {output});
    return 1;
  }
  if (!listing.empty() &&
      !passes::write_file(listing, "Tolvex assembler listing of " + as.source_name() + "\n\n" + as.listing())) {
    rep.error(302, "can't create \"%s\"", {listing});
    return 1;
  }
  return 0;
}
