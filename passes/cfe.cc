// Simulated C parser. Reads the preprocessed text, checks its structure
// (balanced brackets, declarations), works out the size and memory area of
// every global object and the shape of every function, and writes the
// intermediate form that the code generator reads.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "passlib.h"

namespace {

using passes::Position;

enum class Tk { Ident, Number, String, Char, Punct, End };
struct Token {
  Tk kind;
  std::string text;
  int file;  // index into the file names
  int line;
  int col;
};

struct Member;
struct Type {
  int size = 2;
  int align = 2;
  bool is_struct = false;
  bool is_float = false;
  bool is_void = false;
  bool is_bit = false;
  std::vector<Member> members;
};
struct Member {
  Type type;
  int offset = 0;
  int count = 1;  // array elements
  bool pointer = false;
};

struct Declarator {
  std::string name;
  int line = 0;
  int pointers = 0;
  bool const_object = false;
  std::vector<std::optional<long long>> dims;
  bool function = false;
  bool has_params = false;
  std::size_t params_begin = 0, params_end = 0;  // token range of the parameter list
  bool fn_pointer = false;
};

struct Attributes {
  std::optional<long long> vector;
  bool ymem = false;
};

struct Specifiers {
  bool is_static = false, is_extern = false, is_typedef = false;
  bool is_const = false, ymem = false, persistent = false;
  bool have_type = false;
  Type type;
  Attributes attr;
  std::size_t begin = 0, end = 0;  // token range (for prototypes)
};

struct Global {
  bool function = false;
  bool defined = false;
};

struct Var {
  std::string asm_name, psect;
  int size = 0, align = 1, line = 0;
  bool global = false;
  std::vector<unsigned char> init;
  bool has_init = false;
};

// The even addresses an interrupt function may take: the vector table and
// the alternative table.
struct VectorTable {
  long long first, last;
};
using VectorTables = std::vector<VectorTable>;
// The dsPIC30F tables; the driver gives any other layout with -QV.
const VectorTables dspic30f_vectors = {{0x4, 0x7E}, {0x84, 0xFE}};

// "-QV," followed by "first-last" of each range of slots, in hexadecimal
// and separated by commas; none when the text is not that.
std::optional<VectorTables> vector_tables(const std::string& text) {
  VectorTables tables;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    auto dash = item.find('-');
    if (dash == std::string::npos) return std::nullopt;
    auto first = passes::parse_number("0x" + item.substr(0, dash));
    auto last = passes::parse_number("0x" + item.substr(dash + 1));
    if (!first || !last || *last < *first) return std::nullopt;
    tables.push_back({static_cast<long long>(*first), static_cast<long long>(*last)});
  }
  if (tables.empty()) return std::nullopt;
  return tables;
}

class Parser {
 public:
  Parser(passes::Reporter& rep, std::string yword, VectorTables vectors)
      : rep_(rep), yword_(std::move(yword)), vectors_(std::move(vectors)) {}
  bool load(const std::string& text);
  void parse();
  std::string ir(const std::string& source, bool listing) const;
  std::string summary() const;
  std::string prototypes() const { return protos_; }
  std::string xref() const { return xref_.str(); }

 private:
  passes::Reporter& rep_;
  std::string yword_;
  VectorTables vectors_;
  std::vector<std::string> files_;
  std::vector<Token> t_;
  std::size_t p_ = 0;
  std::map<std::string, Type> typedefs_, tags_;
  std::map<std::string, long long> enums_;
  std::map<std::string, Global> globals_;
  std::vector<Var> vars_;
  std::vector<std::string> funcs_ir_;
  std::set<std::string> externs_, defined_funcs_;
  std::string protos_;
  std::ostringstream xref_;
  std::map<int, std::string> source_lines_;
  int strings_ = 0;
  std::string strings_ir_;

  const Token& cur() const { return t_[p_]; }
  bool at(const char* s) const { return t_[p_].kind != Tk::End && t_[p_].text == s; }
  bool eat(const char* s) {
    if (!at(s)) return false;
    ++p_;
    return true;
  }
  Position pos(const Token& t) const { return {files_[static_cast<std::size_t>(t.file)], t.line, t.col}; }
  void syntax(const std::string& what) {
    const Token& t = cur();
    rep_.error(320, "syntax error: %s (at \"%s\")", {what, t.kind == Tk::End ? "end of file" : t.text}, pos(t));
  }
  void recover();
  std::optional<Specifiers> specifiers();
  void attribute(Attributes& a);
  std::optional<Type> struct_or_union(bool is_union);
  bool enumeration();
  std::optional<Declarator> declarator();
  std::optional<long long> const_expr(std::size_t b, std::size_t e) const;
  std::size_t skip_balanced(std::size_t i) const;
  std::size_t expr_end(std::size_t i) const;
  int object_size(const Specifiers& s, const Declarator& d, Type& elem) const;
  void fill(const Type& type, bool pointer, int count, std::size_t b, std::size_t e,
            std::vector<unsigned char>& bytes, std::size_t at, const std::string& name);
  void declaration(const std::string& scope);
  void function_body(const Specifiers& s, const Declarator& d);
  void check_names(std::size_t begin, std::size_t end, const Declarator& d);
  bool declaration_start(std::size_t i, const std::set<std::string>& local_types) const;
  std::string text_of(std::size_t b, std::size_t e) const;
  std::string add_string(std::size_t& i);
};

bool Parser::load(const std::string& text) {
  int file = 0, line = 1;
  files_.push_back("");
  std::vector<std::size_t> stack;
  bool ok = true;
  for (const auto& raw : passes::split_lines(text)) {
    std::size_t i = raw.find_first_not_of(" \t");
    if (i != std::string::npos && raw[i] == '#') {
      // Line marker: # <line> "<file>"; other directives (#pragma) are ignored.
      if (auto marker = passes::line_marker(raw)) {
        if (marker->file) {
          int idx = -1;
          for (std::size_t k = 0; k < files_.size(); ++k)
            if (files_[k] == *marker->file) idx = static_cast<int>(k);
          if (idx < 0) {
            files_.push_back(*marker->file);
            idx = static_cast<int>(files_.size() - 1);
          }
          file = idx;
        }
        line = marker->line;
        continue;
      }
      ++line;
      continue;
    }
    if (file == 1) source_lines_[line] = raw;
    const std::string& s = raw;
    std::size_t k = 0;
    auto is_id = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; };
    while (k < s.size()) {
      char c = s[k];
      std::size_t b = k;
      if (std::isspace(static_cast<unsigned char>(c))) { ++k; continue; }
      Token tok{Tk::Punct, "", file, line, static_cast<int>(k + 1)};
      if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
        while (k < s.size() && is_id(s[k])) ++k;
        tok.kind = Tk::Ident;
      } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                 (c == '.' && k + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[k + 1])))) {
        while (k < s.size() && (is_id(s[k]) || s[k] == '.' ||
                                ((s[k] == '+' || s[k] == '-') && (s[k - 1] == 'e' || s[k - 1] == 'E') &&
                                 !(s[b] == '0' && b + 1 < s.size() && (s[b + 1] == 'x' || s[b + 1] == 'X')))))
          ++k;
        tok.kind = Tk::Number;
      } else if (c == '"' || c == '\'') {
        ++k;
        while (k < s.size() && s[k] != c) k += (s[k] == '\\' && k + 1 < s.size()) ? 2 : 1;
        if (k >= s.size()) {
          rep_.error(320, "syntax error: %s (at \"%s\")", {"unterminated literal", s.substr(b)},
                     {files_[static_cast<std::size_t>(file)], line, static_cast<int>(b + 1)});
          ok = false;
          break;
        }
        ++k;
        tok.kind = c == '"' ? Tk::String : Tk::Char;
      } else {
        static const char* const ops[] = {"<<=", ">>=", "...", "->", "++", "--", "<<", ">>", "<=", ">=", "==",
                                          "!=", "&&", "||", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^="};
        std::size_t len = 1;
        for (const char* o : ops)
          if (s.compare(k, std::strlen(o), o) == 0) { len = std::strlen(o); break; }
        k += len;
      }
      tok.text = s.substr(b, k - b);
      // Brackets must balance; a mismatch is reported where it shows.
      if (tok.text == "(" || tok.text == "[" || tok.text == "{") {
        stack.push_back(t_.size());
      } else if (tok.text == ")" || tok.text == "]" || tok.text == "}") {
        const char* open = tok.text == ")" ? "(" : tok.text == "]" ? "[" : "{";
        if (stack.empty() || t_[stack.back()].text != open) {
          rep_.error(321, "unbalanced \"%s\"", {tok.text}, pos(tok));
          return false;
        }
        stack.pop_back();
      }
      t_.push_back(tok);
    }
    ++line;
  }
  if (!stack.empty()) {
    const Token& o = t_[stack.back()];
    rep_.error(322, "unexpected end of file: \"%s\" opened on line %d is not closed",
               {o.text, std::to_string(o.line)}, pos(o));
    return false;
  }
  t_.push_back({Tk::End, "", file, line, 1});
  return ok;
}

std::size_t Parser::skip_balanced(std::size_t i) const {
  // i is at an opening bracket; returns the index after its partner.
  int depth = 0;
  for (; t_[i].kind != Tk::End; ++i) {
    const std::string& x = t_[i].text;
    if (x == "(" || x == "[" || x == "{") ++depth;
    if (x == ")" || x == "]" || x == "}") {
      if (--depth == 0) return i + 1;
    }
  }
  return i;
}

std::size_t Parser::expr_end(std::size_t i) const {
  // End of an initialiser or expression: the next "," or ";" at depth 0.
  while (t_[i].kind != Tk::End) {
    const std::string& x = t_[i].text;
    if (x == "(" || x == "[" || x == "{") { i = skip_balanced(i); continue; }
    if (x == "," || x == ";" || x == ")" || x == "]" || x == "}") return i;
    ++i;
  }
  return i;
}

void Parser::recover() {
  while (cur().kind != Tk::End) {
    if (at("{")) { p_ = skip_balanced(p_); if (at(";")) ++p_; return; }
    if (eat(";")) return;
    ++p_;
  }
}

void Parser::attribute(Attributes& a) {
  // __attribute__((name(args), ...)); p_ is at the keyword.
  ++p_;
  if (!at("(")) { syntax("\"(\" expected after __attribute__"); return; }
  std::size_t end = skip_balanced(p_);
  for (std::size_t i = p_; i < end; ++i) {
    const std::string& n = t_[i].text;
    if ((n == "interrupt" || n == "__interrupt__") && t_[i + 1].text == "(") {
      std::size_t close = skip_balanced(i + 1);
      a.vector = const_expr(i + 2, close - 1);
      if (!a.vector) a.vector = -1;
      i = close - 1;
    } else if ((n == "space" || n == "__space__") && t_[i + 1].text == "(") {
      std::string s = t_[i + 2].text;
      if (s == "ydata" || s == "ymemory" || s == "ybss") a.ymem = true;
    }
  }
  p_ = end;
}

std::optional<Type> Parser::struct_or_union(bool is_union) {
  std::string tag;
  if (cur().kind == Tk::Ident) tag = t_[p_++].text;
  if (!at("{")) {
    auto it = tags_.find(tag);
    if (it != tags_.end()) return it->second;
    Type incomplete;
    incomplete.is_struct = true;
    incomplete.size = 0;
    return incomplete;
  }
  ++p_;
  Type st;
  st.is_struct = true;
  st.size = 0;
  st.align = 1;
  int bit_used = 16;  // bits used in the current bit-field unit
  while (!at("}") && cur().kind != Tk::End) {
    auto decl_specs = specifiers();
    if (!decl_specs) { recover(); continue; }
    do {
      Declarator d;
      if (!at(":")) {
        auto dd = declarator();
        if (!dd) { recover(); break; }
        d = *dd;
      }
      if (eat(":")) {
        std::size_t e = expr_end(p_);
        auto w = const_expr(p_, e);
        p_ = e;
        int width = w ? static_cast<int>(*w) : 1;
        if (bit_used + width > 16) {
          st.size = (st.size + 1) & ~1;
          if (!is_union) st.size += 2; else st.size = std::max(st.size, 2);
          bit_used = 0;
        }
        bit_used += width;
        st.align = std::max(st.align, 2);
        continue;
      }
      bit_used = 16;
      Type elem;
      Member m;
      int sz = object_size(*decl_specs, d, elem);
      m.type = elem;
      m.pointer = d.pointers > 0;
      m.count = 1;
      for (auto& dim : d.dims) m.count *= dim ? static_cast<int>(*dim) : 0;
      int al = m.pointer ? 2 : elem.align;
      if (is_union) {
        m.offset = 0;
        st.size = std::max(st.size, sz);
      } else {
        st.size = (st.size + al - 1) / al * al;
        m.offset = st.size;
        st.size += sz;
      }
      st.align = std::max(st.align, al);
      st.members.push_back(m);
    } while (eat(","));
    if (!eat(";")) { syntax("\";\" expected in member list"); recover(); }
  }
  eat("}");
  st.size = (st.size + st.align - 1) / st.align * st.align;
  if (!tag.empty()) tags_[tag] = st;
  return st;
}

bool Parser::enumeration() {
  if (cur().kind == Tk::Ident) ++p_;
  if (!eat("{")) return true;
  long long next = 0;
  while (!at("}") && cur().kind != Tk::End) {
    if (cur().kind != Tk::Ident) { syntax("enumerator expected"); return false; }
    std::string name = t_[p_++].text;
    if (eat("=")) {
      std::size_t e = expr_end(p_);
      auto v = const_expr(p_, e);
      if (!v) { syntax("constant expected"); return false; }
      next = *v;
      p_ = e;
    }
    enums_[name] = next++;
    if (!eat(",")) break;
  }
  if (!eat("}")) { syntax("\"}\" expected after enumerators"); return false; }
  return true;
}

std::optional<Specifiers> Parser::specifiers() {
  Specifiers s;
  s.begin = p_;
  int longs = 0;
  bool is_short = false, is_char = false, is_int = false, is_signed_word = false;
  std::string base;
  for (;;) {
    if (cur().kind != Tk::Ident) break;
    const std::string w = cur().text;
    if (w == "static") s.is_static = true;
    else if (w == "extern") s.is_extern = true;
    else if (w == "typedef") s.is_typedef = true;
    else if (w == "const") s.is_const = true;
    else if (w == "persistent") s.persistent = true;
    else if (w == yword_ || w == "ydata") s.ymem = true;
    else if (w == "volatile" || w == "auto" || w == "register" || w == "near" || w == "far" ||
             w == "inline" || w == "interrupt" || w == "__extension__") {
    } else if (w == "__attribute__" || w == "__attribute") {
      attribute(s.attr);
      continue;
    } else if (w == "void" || w == "float" || w == "double" || w == "_Bool" || w == "bit") {
      if (!base.empty()) break;
      base = w;
    } else if (w == "char") is_char = true;
    else if (w == "short") is_short = true;
    else if (w == "int") is_int = true;
    else if (w == "long") ++longs;
    else if (w == "signed" || w == "unsigned") is_signed_word = true;
    else if (w == "struct" || w == "union") {
      ++p_;
      auto st = struct_or_union(w == "union");
      if (!st) return std::nullopt;
      s.type = *st;
      base = "struct";
      continue;
    } else if (w == "enum") {
      ++p_;
      if (!enumeration()) return std::nullopt;
      base = "enum";
      continue;
    } else if (typedefs_.count(w) && base.empty() && !is_char && !is_short && !is_int && !longs &&
               !is_signed_word) {
      s.type = typedefs_[w];
      base = "typedef";
    } else {
      break;
    }
    ++p_;
  }
  s.end = p_;
  s.have_type = !base.empty() || is_char || is_short || is_int || longs || is_signed_word;
  if (base == "struct" || base == "typedef") return s;
  Type t;
  if (base == "void") { t.size = 0; t.align = 1; t.is_void = true; }
  else if (base == "float" || base == "double") { t.size = longs ? 8 : 4; t.is_float = true; }
  else if (base == "bit") { t.size = 0; t.align = 1; t.is_bit = true; }
  else if (base == "_Bool" || is_char) { t.size = 1; t.align = 1; }
  else if (longs >= 2) t.size = 8;
  else if (longs == 1) t.size = 4;
  else if (is_short) t.size = 2;
  else t.size = 2;
  s.type = t;
  return s;
}

std::optional<Declarator> Parser::declarator() {
  Declarator d;
  bool pointer_const = false;
  while (at("*")) {
    ++p_;
    ++d.pointers;
    pointer_const = false;
    while (at("const") || at("volatile") || at("near") || at("far")) {
      if (at("const")) pointer_const = true;
      ++p_;
    }
  }
  d.const_object = pointer_const;
  Attributes ignored;
  while (at("__attribute__") || at("__attribute")) attribute(ignored);
  if (at("(")) {
    ++p_;
    auto inner = declarator();
    if (!inner) return std::nullopt;
    if (!eat(")")) { syntax("\")\" expected in declarator"); return std::nullopt; }
    Declarator outer = *inner;
    bool was_pointer = outer.pointers > 0;
    while (at("(") || at("[")) {
      if (at("(")) {
        if (!was_pointer) {
          outer.function = true;
          outer.has_params = true;
          outer.params_begin = p_;
          outer.params_end = skip_balanced(p_);
        }
        p_ = skip_balanced(p_);
      } else {
        p_ = skip_balanced(p_);
      }
    }
    outer.fn_pointer = was_pointer;
    outer.pointers += d.pointers;
    return outer;
  }
  if (cur().kind != Tk::Ident) { syntax("identifier expected"); return std::nullopt; }
  static const std::set<std::string> reserved = {"if", "else", "while", "for", "do", "return", "switch",
                                                 "case", "default", "break", "continue", "goto", "sizeof"};
  if (reserved.count(cur().text)) { syntax("identifier expected"); return std::nullopt; }
  d.name = cur().text;
  d.line = cur().line;
  ++p_;
  for (;;) {
    if (at("[")) {
      std::size_t close = skip_balanced(p_);
      if (close == p_ + 2) {
        d.dims.emplace_back(std::nullopt);
      } else {
        auto v = const_expr(p_ + 1, close - 1);
        if (!v || *v < 0) {
          rep_.error(324, "array size of \"%s\" is not a constant", {d.name}, pos(cur()));
          v = 1;
        }
        d.dims.emplace_back(v);
      }
      p_ = close;
    } else if (at("(")) {
      d.function = true;
      d.has_params = true;
      d.params_begin = p_;
      d.params_end = skip_balanced(p_);
      p_ = d.params_end;
    } else {
      break;
    }
  }
  return d;
}

// Integer constant expression over the tokens [b, e).
std::optional<long long> Parser::const_expr(std::size_t b, std::size_t e) const {
  struct Eval {
    const Parser& ps;
    std::size_t p, e;
    bool bad = false;
    bool at(const char* s) const { return p < e && ps.t_[p].text == s; }
    bool eat(const char* s) { if (!at(s)) return false; ++p; return true; }
    static int prec(const std::string& op) {
      static const std::map<std::string, int> m = {{"||", 1}, {"&&", 2}, {"|", 3}, {"^", 4}, {"&", 5},
                                                   {"==", 6}, {"!=", 6}, {"<", 7}, {">", 7}, {"<=", 7},
                                                   {">=", 7}, {"<<", 8}, {">>", 8}, {"+", 9}, {"-", 9},
                                                   {"*", 10}, {"/", 10}, {"%", 10}};
      auto it = m.find(op);
      return it == m.end() ? -1 : it->second;
    }
    long long cond() {
      long long c = bin(0);
      if (eat("?")) { long long a = cond(); if (!eat(":")) bad = true; long long x = cond(); return c ? a : x; }
      return c;
    }
    long long bin(int min) {
      long long l = un();
      while (p < e && ps.t_[p].kind == Tk::Punct && prec(ps.t_[p].text) > min) {
        std::string op = ps.t_[p++].text;
        long long r = bin(prec(op));
        if (op == "||") l = l || r; else if (op == "&&") l = l && r; else if (op == "|") l |= r;
        else if (op == "^") l ^= r; else if (op == "&") l &= r; else if (op == "==") l = l == r;
        else if (op == "!=") l = l != r; else if (op == "<") l = l < r; else if (op == ">") l = l > r;
        else if (op == "<=") l = l <= r; else if (op == ">=") l = l >= r;
        else if (op == "<<") l = (r >= 0 && r < 63) ? l << r : 0;
        else if (op == ">>") l = (r >= 0 && r < 63) ? l >> r : 0;
        else if (op == "+") l += r; else if (op == "-") l -= r; else if (op == "*") l *= r;
        else if (r == 0) bad = true; else if (op == "/") l /= r; else l %= r;
      }
      return l;
    }
    long long un() {
      if (p >= e) { bad = true; return 0; }
      if (eat("-")) return -un();
      if (eat("+")) return un();
      if (eat("~")) return ~un();
      if (eat("!")) return !un();
      if (at("sizeof")) {
        ++p;
        bool paren = eat("(");
        long long v = 2;
        if (p < e) {
          const std::string& n = ps.t_[p].text;
          static const std::map<std::string, int> sizes = {{"char", 1}, {"short", 2}, {"int", 2},
                                                           {"long", 4}, {"float", 4}, {"double", 4}};
          if (sizes.count(n)) v = sizes.at(n);
          else if (ps.typedefs_.count(n)) v = ps.typedefs_.at(n).size;
          else if ((n == "struct" || n == "union") && p + 1 < e && ps.tags_.count(ps.t_[p + 1].text))
            v = ps.tags_.at(ps.t_[p + 1].text).size;
          else {
            for (const auto& var : ps.vars_)
              if (var.asm_name == "_" + n) v = var.size;
          }
        }
        if (paren) { while (p < e && !at(")")) ++p; eat(")"); }
        else ++p;
        return v;
      }
      if (eat("(")) {
        // A cast is skipped; a parenthesised expression is evaluated.
        const std::string& n = ps.t_[p].text;
        static const std::set<std::string> tw = {"char", "short", "int", "long", "unsigned", "signed",
                                                 "float", "double", "void", "const", "volatile", "struct"};
        if (tw.count(n) || ps.typedefs_.count(n)) {
          while (p < e && !at(")")) ++p;
          eat(")");
          return un();
        }
        long long v = cond();
        if (!eat(")")) bad = true;
        return v;
      }
      const Token& t = ps.t_[p++];
      if (t.kind == Tk::Number || t.kind == Tk::Char) {
        auto v = passes::parse_number(t.text);
        if (!v && t.kind == Tk::Number && t.text.find_first_of(".eE") != std::string::npos)
          return static_cast<long long>(std::strtod(t.text.c_str(), nullptr));
        if (!v) bad = true;
        return v ? static_cast<long long>(*v) : 0;
      }
      if (t.kind == Tk::Ident && ps.enums_.count(t.text)) return ps.enums_.at(t.text);
      bad = true;
      return 0;
    }
  } ev{*this, b, e};
  if (b >= e) return std::nullopt;
  long long v = ev.cond();
  if (ev.bad || ev.p != e) return std::nullopt;
  return v;
}

int Parser::object_size(const Specifiers& s, const Declarator& d, Type& elem) const {
  elem = s.type;
  long long n = 1;
  for (const auto& dim : d.dims) n *= dim ? *dim : 0;
  int unit = d.pointers > 0 ? 2 : s.type.size;
  if (d.pointers > 0) { elem = Type(); elem.size = 2; }
  return static_cast<int>(n * unit);
}

std::string Parser::text_of(std::size_t b, std::size_t e) const {
  std::string s;
  for (std::size_t i = b; i < e; ++i) {
    const std::string& x = t_[i].text;
    bool word = std::isalnum(static_cast<unsigned char>(x[0])) || x[0] == '_';
    bool prev_word = !s.empty() && (std::isalnum(static_cast<unsigned char>(s.back())) || s.back() == '_');
    if (!s.empty() && ((word && prev_word) || x == "*" || (x == "(" && prev_word && false) ||
                       (s.back() == ',') || (word && s.back() == '*' && false)))
      s += ' ';
    s += x;
  }
  return s;
}

// Decodes a string literal token (and those that follow it) into bytes.
static std::vector<unsigned char> literal_bytes(const std::string& lit) {
  std::vector<unsigned char> b;
  for (std::size_t i = 1; i + 1 < lit.size(); ++i) {
    char c = lit[i];
    if (c != '\\' || i + 2 >= lit.size()) { b.push_back(static_cast<unsigned char>(c)); continue; }
    char n = lit[++i];
    switch (n) {
      case 'n': b.push_back(10); break;
      case 't': b.push_back(9); break;
      case 'r': b.push_back(13); break;
      case '0': b.push_back(0); break;
      case 'x': {
        unsigned v = 0;
        while (i + 1 < lit.size() - 1 && std::isxdigit(static_cast<unsigned char>(lit[i + 1])))
          v = v * 16 + static_cast<unsigned>(std::stoi(std::string(1, lit[++i]), nullptr, 16));
        b.push_back(static_cast<unsigned char>(v));
        break;
      }
      default: b.push_back(static_cast<unsigned char>(n)); break;
    }
  }
  return b;
}

std::string Parser::add_string(std::size_t& i) {
  std::vector<unsigned char> bytes;
  while (t_[i].kind == Tk::String) {
    auto b = literal_bytes(t_[i].text);
    bytes.insert(bytes.end(), b.begin(), b.end());
    ++i;
  }
  bytes.push_back(0);
  std::string label = "STR_" + std::to_string(++strings_);
  strings_ir_ += "str " + label;
  for (auto c : bytes) strings_ir_ += " " + passes::hex(c, 2);
  strings_ir_ += "\n";
  return label;
}

void Parser::fill(const Type& type, bool pointer, int count, std::size_t b, std::size_t e,
                  std::vector<unsigned char>& bytes, std::size_t at, const std::string& name) {
  int esize = pointer ? 2 : type.size;
  auto put = [&](std::size_t off, long long v, int size) {
    for (int k = 0; k < size; ++k)
      if (off + static_cast<std::size_t>(k) < bytes.size())
        bytes[off + static_cast<std::size_t>(k)] = static_cast<unsigned char>((v >> (8 * k)) & 0xFF);
  };
  auto scalar = [&](std::size_t sb, std::size_t se, std::size_t off) {
    if (sb < se && t_[sb].kind == Tk::String) {
      std::size_t i = sb;
      add_string(i);  // the pointer itself stays 0 in the object
      return;
    }
    if (!pointer && type.is_float && se == sb + 1 && t_[sb].kind == Tk::Number) {
      float f = std::strtof(t_[sb].text.c_str(), nullptr);
      unsigned char raw[sizeof f];
      std::memcpy(raw, &f, sizeof f);
      for (std::size_t k = 0; k < sizeof f && off + k < bytes.size(); ++k) bytes[off + k] = raw[k];
      return;
    }
    auto v = const_expr(sb, se);
    if (!v && !(sb < se && (t_[sb].text == "&" || t_[sb].kind == Tk::Ident)))
      rep_.warning(329, "non-constant initialiser for \"%s\" is taken as 0", {name}, pos(t_[sb < se ? sb : b]), 1);
    put(off, v.value_or(0), esize);
  };
  bool aggregate = count > 1 || (type.is_struct && !pointer) || count == 0;
  if (!aggregate) {
    if (b < e && t_[b].text == "{") scalar(b + 1, expr_end(b + 1), at);
    else scalar(b, e, at);
    return;
  }
  if (b < e && t_[b].kind == Tk::String && !pointer && type.size == 1) {
    auto s = literal_bytes(t_[b].text);
    for (std::size_t k = 0; k < s.size() && at + k < bytes.size(); ++k) bytes[at + k] = s[k];
    return;
  }
  if (b >= e || t_[b].text != "{") {
    scalar(b, e, at);
    return;
  }
  std::size_t close = skip_balanced(b) - 1;
  std::size_t i = b + 1;
  int index = 0;
  if (count > 1 || count == 0) {
    while (i < close) {
      std::size_t end = expr_end(i);
      std::size_t off = at + static_cast<std::size_t>(index) * static_cast<std::size_t>(esize);
      if (off < bytes.size()) fill(type, pointer, 1, i, end, bytes, off, name);
      ++index;
      i = end < close ? end + 1 : end;
    }
  } else {
    for (const auto& m : type.members) {
      if (i >= close) break;
      std::size_t end = expr_end(i);
      fill(m.type, m.pointer, m.count, i, end, bytes, at + static_cast<std::size_t>(m.offset), name);
      i = end < close ? end + 1 : end;
    }
  }
}

void Parser::parse() {
  while (cur().kind != Tk::End && rep_.errors() < 50) {
    if (eat(";")) continue;
    declaration("");
  }
}

void Parser::declaration(const std::string& scope) {
  std::size_t start = p_;
  auto decl_specs = specifiers();
  if (!decl_specs) { recover(); return; }
  if (!decl_specs->have_type && cur().kind == Tk::Ident && t_[p_ + 1].kind == Tk::Ident) {
    rep_.error(327, "undefined type \"%s\"", {cur().text}, pos(cur()));
    recover();
    return;
  }
  if (!decl_specs->have_type && p_ == start) {
    // Old-style implicit int is accepted for a declarator; anything else is not.
    if (cur().kind != Tk::Ident && !at("*")) {
      syntax("declaration expected");
      recover();
      return;
    }
  }
  if (at(";")) { ++p_; return; }  // struct, union or enum alone
  for (;;) {
    auto d = declarator();
    if (!d) { recover(); return; }
    Attributes attr = decl_specs->attr;
    while (at("__attribute__") || at("__attribute")) attribute(attr);
    if (decl_specs->is_typedef) {
      Type elem;
      int sz = object_size(*decl_specs, *d, elem);
      Type t = d->pointers ? elem : decl_specs->type;
      if (!d->dims.empty() || d->pointers) { t.size = sz; t.align = d->pointers ? 2 : decl_specs->type.align; t.members.clear(); t.is_struct = false; }
      if (!d->dims.empty() && !d->pointers && decl_specs->type.is_struct) { t.is_struct = false; }
      typedefs_[d->name] = t;
    } else if (d->function && !d->fn_pointer) {
      auto& g = globals_[d->name];
      g.function = true;
      std::string asm_name = "_" + d->name;
      if (at("{") && scope.empty()) {
        if (g.defined) rep_.error(323, "redefinition of \"%s\"", {d->name}, pos(t_[p_]));
        g.defined = true;
        defined_funcs_.insert(asm_name);
        externs_.erase(asm_name);
        Specifiers s = *decl_specs;
        s.attr = attr;
        // The prototype line: storage class, type and declarator as written.
        std::string decl = text_of(decl_specs->begin, decl_specs->end);
        std::string head;
        for (std::size_t i = decl_specs->end; i < d->params_begin; ++i) head += (head.empty() ? "" : "") + t_[i].text;
        std::string proto = (decl_specs->is_static ? "" : "extern ") + decl + " " + head +
                            text_of(d->params_begin, d->params_end) + ";";
        protos_ += proto + "\n";
        xref_ << d->name << '\t' << files_[static_cast<std::size_t>(t_[start].file)] << '\t' << d->line << "\tD\n";
        function_body(s, *d);
        return;
      }
    } else {
      Type elem;
      int size = object_size(*decl_specs, *d, elem);
      Var v;
      v.asm_name = scope.empty() ? "_" + d->name : "_" + scope + "$" + d->name;
      v.line = d->line;
      v.global = scope.empty() && !decl_specs->is_static;
      bool cobj = d->pointers ? d->const_object : decl_specs->is_const;
      bool ymem = decl_specs->ymem || attr.ymem;
      std::size_t init_b = 0, init_e = 0;
      if (eat("=")) {
        init_b = p_;
        init_e = expr_end(p_);
        p_ = init_e;
        v.has_init = true;
        if (!d->dims.empty() && !d->dims[0]) {
          // Unsized array: the initialiser gives the count.
          long long n = 0;
          if (t_[init_b].kind == Tk::String) n = static_cast<long long>(literal_bytes(t_[init_b].text).size()) + 1;
          else if (t_[init_b].text == "{") {
            std::size_t close = skip_balanced(init_b) - 1;
            for (std::size_t i = init_b + 1; i < close; ++n) {
              std::size_t end = expr_end(i);
              i = end < close ? end + 1 : end;
            }
          }
          d->dims[0] = n;
          size = object_size(*decl_specs, *d, elem);
        }
      }
      if (decl_specs->is_extern && !v.has_init) {
        globals_[d->name];
      } else {
        if (globals_.count(d->name) && globals_[d->name].defined && scope.empty() && v.has_init)
          rep_.error(323, "redefinition of \"%s\"", {d->name}, pos(t_[p_ - 1]));
        auto& g = globals_[d->name];
        bool tentative_again = g.defined && !v.has_init && scope.empty();
        g.defined = true;
        v.size = size;
        v.align = (d->pointers || elem.align >= 2) ? 2 : 1;
        if (decl_specs->type.is_bit && !d->pointers) {
          v.psect = decl_specs->persistent ? (ymem ? "ynvbit" : "nvbit") : (ymem ? "ybitbss" : "bitbss");
          long long n = 1;
          for (auto& dim : d->dims) n *= dim ? *dim : 0;
          v.size = static_cast<int>(n);
          v.has_init = false;
        } else if (cobj && v.has_init) {
          v.psect = "const";
        } else if (decl_specs->persistent) {
          v.psect = ymem ? "ynvram" : "nvram";
        } else if (v.has_init) {
          v.psect = ymem ? "ydata" : "data";
        } else {
          v.psect = ymem ? "ybss" : "bss";
        }
        if (v.has_init && v.psect != "bitbss") {
          v.init.assign(static_cast<std::size_t>(std::max(size, 0)), 0);
          long long count = 1;
          for (auto& dim : d->dims) count *= dim ? *dim : 0;
          fill(elem, d->pointers > 0, d->dims.empty() ? 1 : static_cast<int>(count), init_b, init_e, v.init,
               0, d->name);
        }
        if (size == 0 && !decl_specs->type.is_bit)
          rep_.error(328, "size of \"%s\" is unknown", {d->name}, pos(t_[p_ > 0 ? p_ - 1 : 0]));
        else if (!tentative_again)
          vars_.push_back(v);
        xref_ << d->name << '\t' << files_[static_cast<std::size_t>(t_[start].file)] << '\t' << d->line << "\tD\n";
      }
    }
    if (eat(",")) continue;
    if (eat(";")) return;
    syntax("\";\" expected after declaration");
    recover();
    return;
  }
}

namespace {

// Words that are no names: C's keywords and this compiler's own.
const std::set<std::string> reserved_words = {
    "auto", "break", "case", "char", "const", "continue", "default", "do", "double", "else", "enum",
    "extern", "float", "for", "goto", "if", "inline", "int", "long", "register", "restrict", "return",
    "short", "signed", "sizeof", "static", "struct", "switch", "typedef", "union", "unsigned", "void",
    "volatile", "while", "_Bool", "_Complex", "_Imaginary", "_Alignas", "_Alignof", "_Atomic", "_Generic",
    "_Noreturn", "_Static_assert", "_Thread_local", "asm", "bit", "persistent", "near", "far", "interrupt",
    "ydata"};

// The words that begin a declaration inside a function body.
const std::set<std::string> declaration_words = {
    "auto", "char", "const", "double", "enum", "extern", "float", "inline", "int", "long", "register",
    "short", "signed", "static", "struct", "typedef", "union", "unsigned", "void", "volatile", "_Bool",
    "bit", "persistent", "near", "far", "ydata", "__attribute__", "__attribute", "__extension__"};

}  // namespace

bool Parser::declaration_start(std::size_t i, const std::set<std::string>& local_types) const {
  const Token& t = t_[i];
  if (t.kind != Tk::Ident || t_[i + 1].text == ":") return false;
  return declaration_words.count(t.text) || t.text == yword_ || typedefs_.count(t.text) ||
         local_types.count(t.text);
}

// Every name a statement of the body uses must be declared before: at file
// level, as a parameter, or by a declaration of the body (blocks are not told
// apart, so a name declared in one block counts in the others). Calls are
// left to the implicit declaration of functions; members, labels, tags and
// the implementation's reserved names (two leading underscores) are not
// names of this kind. Each name is reported once.
void Parser::check_names(std::size_t begin, std::size_t end, const Declarator& d) {
  std::set<std::string> locals, local_types, reported;
  for (std::size_t i = d.params_begin; i < d.params_end; ++i)
    if (t_[i].kind == Tk::Ident) locals.insert(t_[i].text);
  auto known = [&](const std::string& n) {
    return reserved_words.count(n) || n == yword_ || passes::starts_with(n, "__") || locals.count(n) ||
           local_types.count(n) || globals_.count(n) || enums_.count(n) || typedefs_.count(n);
  };
  auto check = [&](std::size_t i) {
    const Token& t = t_[i];
    if (t.kind != Tk::Ident || known(t.text)) return;
    const std::string& before = i > begin ? t_[i - 1].text : std::string();
    if (before == "." || before == "->" || before == "goto" || before == "struct" || before == "union" ||
        before == "enum" || t_[i + 1].text == "(")
      return;
    if (reported.insert(t.text).second)
      rep_.error(330, "undeclared identifier \"%s\": declare it before its use or include its header", {t.text}, pos(t));
  };
  bool statement_start = true;
  for (std::size_t i = begin; i < end;) {
    const Token& t = t_[i];
    if (t.kind == Tk::Ident && (t.text == "__attribute__" || t.text == "__attribute" || t.text == "asm" ||
                                t.text == "__asm__" || t.text == "__asm")) {
      // Attribute words and assembler text are no names of the program.
      std::size_t k = i + 1;
      while (k < end && t_[k].kind == Tk::Ident) ++k;
      i = k < end && t_[k].text == "(" ? skip_balanced(k) : k;
      statement_start = false;
      continue;
    }
    if (statement_start && declaration_start(i, local_types)) {
      // A declaration: its declarators declare names, its initialisers use them.
      const bool is_typedef = t.text == "typedef";
      int depth = 0;
      bool initialiser = false;
      for (; i < end; ++i) {
        const std::string& w = t_[i].text;
        if (t_[i].kind == Tk::Punct) {
          if (w == "(" || w == "[" || w == "{") ++depth;
          else if (w == ")" || w == "]" || w == "}") --depth;
          else if (depth == 0 && w == "=") initialiser = true;
          else if (depth == 0 && w == ",") initialiser = false;
          else if (depth == 0 && w == ";") break;
          if (depth < 0) break;
        } else if (t_[i].kind == Tk::Ident) {
          if (initialiser) check(i);
          else if (!known(w)) (is_typedef ? local_types : locals).insert(w);
        }
      }
      if (i < end && t_[i].text == ";") ++i;
      statement_start = true;
      continue;
    }
    if (statement_start && t.kind == Tk::Ident && t_[i + 1].text == ":" && !reserved_words.count(t.text)) {
      i += 2;  // a label
      continue;
    }
    if (t.kind == Tk::Ident && (t.text == "case" || t.text == "default")) {
      // Up to the ":" the words are a constant expression.
      for (++i; i < end && t_[i].text != ":"; ++i) check(i);
      ++i;
      statement_start = true;
      continue;
    }
    check(i);
    statement_start = t.text == ";" || t.text == "{" || t.text == "}" || t.text == "else" || t.text == "do" ||
                      (t.text == "(" && i > begin && t_[i - 1].text == "for");
    ++i;
  }
}

void Parser::function_body(const Specifiers& s, const Declarator& d) {
  std::string asm_name = "_" + d.name;
  long long vector = 0;
  if (s.attr.vector) vector = *s.attr.vector;
  else if (passes::starts_with(d.name, "vector_")) {
    auto v = passes::parse_number("0x" + d.name.substr(7));
    if (v) vector = static_cast<long long>(*v);
  }
  if (s.attr.vector || vector != 0) {
    bool ok = false;
    for (const VectorTable& table : vectors_) ok = ok || (vector >= table.first && vector <= table.last);
    ok = ok && vector % 2 == 0;
    if (!ok) {
      // The message names the chip's own ranges of slots.
      std::string ranges;
      for (const VectorTable& table : vectors_)
        ranges += (ranges.empty() ? "" : ", ") + passes::hex(static_cast<std::uint64_t>(table.first)) + "-" +
                  passes::hex(static_cast<std::uint64_t>(table.last));
      rep_.error(325, "bad interrupt vector %s for \"%s\" (an even address in %s)",
                 {vector < 0 ? std::string("?") : "0x" + passes::hex(static_cast<std::uint64_t>(vector)), d.name,
                  ranges},
                 pos(cur()));
      vector = 0;
    }
  }
  std::ostringstream o;
  o << "func " << asm_name << ' ' << (s.is_static ? 0 : 1) << ' ' << d.line << ' '
    << passes::hex(static_cast<std::uint64_t>(vector)) << '\n';
  std::size_t end = skip_balanced(p_);
  check_names(p_ + 1, end - 1, d);
  ++p_;  // "{"
  int weight = 0;
  int line = cur().line;
  int last_src = 0;
  auto flush = [&](int at_line) {
    if (weight > 0) o << "stmt " << at_line << ' ' << weight << '\n';
    weight = 0;
  };
  static const std::set<std::string> keywords = {"if", "while", "for", "switch", "return", "sizeof", "do",
                                                 "else", "case", "default", "break", "continue", "goto"};
  while (p_ + 1 < end) {
    const Token& t = cur();
    if (t.line != last_src && source_lines_.count(t.line) && t.file == 1) {
      o << "src " << t.line << ' ' << source_lines_[t.line] << '\n';
      last_src = t.line;
    }
    if (t.text == "static" && t.kind == Tk::Ident) {
      flush(line);
      declaration(d.name);
      continue;
    }
    if (t.kind == Tk::String) {
      std::size_t i = p_;
      std::string label = add_string(i);
      o << "ref " << label << ' ' << t.line << '\n';
      weight += 1;
      p_ = i;
      continue;
    }
    if (t.kind == Tk::Ident && t_[p_ + 1].text == "(" && !keywords.count(t.text) && !typedefs_.count(t.text)) {
      auto g = globals_.find(t.text);
      bool known_var = g != globals_.end() && !g->second.function;
      if (!known_var) {
        if (g == globals_.end()) {
          rep_.warning(326, "function \"%s\" declared implicitly", {t.text}, pos(t), 1);
          globals_[t.text].function = true;
        }
        std::string callee = "_" + t.text;
        if (!defined_funcs_.count(callee)) externs_.insert(callee);
        flush(line);
        o << "call " << callee << ' ' << t.line << '\n';
        xref_ << t.text << '\t' << files_[static_cast<std::size_t>(t.file)] << '\t' << t.line << "\tR\n";
        ++p_;
        continue;
      }
    }
    if (t.kind == Tk::Ident && globals_.count(t.text))
      xref_ << t.text << '\t' << files_[static_cast<std::size_t>(t.file)] << '\t' << t.line << "\tR\n";
    if (t.text == ";" || t.text == "{" || t.text == "}") {
      flush(line);
      line = t_[p_ + 1].line;
    } else if (t.kind != Tk::Punct || (t.text != "(" && t.text != ")" && t.text != ",")) {
      ++weight;
    }
    ++p_;
  }
  flush(line);
  p_ = end;
  o << "endfunc " << t_[end - 1].line << '\n';
  funcs_ir_.push_back(o.str());
}

std::string Parser::ir(const std::string& source, bool listing) const {
  std::ostringstream o;
  o << "TOLVEX-IR 1\nsource " << passes::quote_name(source) << "\nlisting " << (listing ? 1 : 0) << '\n';
  for (const auto& v : vars_) {
    o << "var " << v.asm_name << ' ' << v.psect << ' ' << v.size << ' ' << v.align << ' ' << (v.global ? 1 : 0)
      << ' ' << v.line;
    if (v.has_init && !v.init.empty())
      for (auto c : v.init) o << ' ' << passes::hex(c, 2);
    o << '\n';
  }
  o << strings_ir_;
  for (const auto& f : funcs_ir_) o << f;
  for (const auto& e : externs_)
    if (!defined_funcs_.count(e)) o << "extern " << e << '\n';
  return o.str();
}

std::string Parser::summary() const {
  std::ostringstream o;
  o << "Tolvex parser symbol summary\n";
  for (const auto& v : vars_)
    o << v.asm_name.substr(1) << "\tobject\t" << v.psect << '\t' << v.size << '\t' << v.line << '\n';
  for (const auto& f : defined_funcs_) o << f.substr(1) << "\tfunction\ttext\n";
  return o.str();
}

}  // namespace

int main(int argc, char** argv) {
  auto words = passes::start("cfe", argc, argv);
  passes::Reporter rep("cfe", words);
  std::vector<std::string> files;
  std::string xref_file, proto_file, yword = "ydata";
  VectorTables vectors = dspic30f_vectors;
  bool listing = false;
  for (const auto& raw : words) {
    std::string w = passes::unquote(raw);
    if (passes::starts_with(w, "-c") && w.size() > 2) xref_file = w.substr(2);
    else if (passes::starts_with(w, "-p") && w.size() > 2) proto_file = w.substr(2);
    else if (passes::starts_with(w, "-QY,")) yword = w.substr(4);
    else if (passes::starts_with(w, "-QV,")) {
      // A word that is no list of tables leaves the tables as they are.
      if (auto tables = vector_tables(w.substr(4))) vectors = *tables;
    }
    else if (w == "-S") listing = true;
    else if (!w.empty() && w[0] == '-') {
      // -N, -E1, -D, -strict, -u, -G, -M, -B, -Q: accepted, no effect here.
    } else files.push_back(w);
  }
  if (files.size() < 3) {
    rep.error(303, "missing file names: %s expected", {"input and two output"});
    return 1;
  }
  const std::string& in = files[files.size() - 3];
  auto text = passes::read_file(in);
  if (!text) {
    rep.error(301, "can't open \"%s\"", {in});
    return 1;
  }
  Parser parser(rep, yword, vectors);
  if (!parser.load(*text)) return 1;
  parser.parse();
  if (rep.errors() > 0) return 1;
  // The source the text came from: the first line marker's file.
  std::string source = in;
  for (const auto& line : passes::split_lines(*text)) {
    auto marker = passes::line_marker(line);
    if (marker && marker->file) {
      source = *marker->file;
      break;
    }
  }
  bool ok = passes::write_file(files[files.size() - 2], parser.ir(source, listing)) &&
            passes::write_file(files.back(), parser.summary());
  if (!ok) {
    rep.error(302, "can't create \"%s\"", {files[files.size() - 2]});
    return 1;
  }
  if (!xref_file.empty()) {
    std::ofstream x(xref_file, std::ios::app);
    x << parser.xref();
  }
  if (!proto_file.empty() && !passes::write_file(proto_file, parser.prototypes())) {
    rep.error(302, "can't create \"%s\"", {proto_file});
    return 1;
  }
  return 0;
}
