// Simulated preprocessor: #include, object- and function-like #define,
// #undef, #if/#ifdef/#ifndef/#elif/#else/#endif, #error, #warning; -D/-U/-I
// words; make-style dependencies with -L or -LM-<file>; beside the output,
// the list of the files read, one name a line, with -LF-<file>.
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "passlib.h"

namespace {

using passes::Position;

enum class Tk { Ident, Number, String, Char, Punct, Space };
struct Token {
  Tk kind;
  std::string text;
  std::size_t at = 0;  // offset in the text tokenized; a replacement takes its macro name's
};

std::vector<Token> tokenize(const std::string& s) {
  std::vector<Token> out;
  std::size_t i = 0;
  auto is_id = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  while (i < s.size()) {
    char c = s[i];
    std::size_t b = i;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      // Kept as written, so that text without macros keeps its columns.
      while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
      out.push_back({Tk::Space, s.substr(b, i - b), b});
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      while (i < s.size() && is_id(s[i])) ++i;
      out.push_back({Tk::Ident, s.substr(b, i - b), b});
    } else if (std::isdigit(static_cast<unsigned char>(c)) ||
               (c == '.' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
      while (i < s.size() && (is_id(s[i]) || s[i] == '.')) ++i;
      out.push_back({Tk::Number, s.substr(b, i - b), b});
    } else if (c == '"' || c == '\'') {
      ++i;
      while (i < s.size() && s[i] != c) i += (s[i] == '\\' && i + 1 < s.size()) ? 2 : 1;
      if (i < s.size()) ++i;
      out.push_back({c == '"' ? Tk::String : Tk::Char, s.substr(b, i - b), b});
    } else {
      static const char* const ops[] = {"##", "<<=", ">>=", "...", "->", "++", "--", "<<", ">>", "<=", ">=",
                                        "==", "!=", "&&", "||", "+=", "-=", "*=", "/=", "%=", "&=",
                                        "|=", "^="};
      std::string op(1, c);
      for (const char* o : ops)
        if (s.compare(i, std::char_traits<char>::length(o), o) == 0) { op = o; break; }
      i += op.size();
      out.push_back({Tk::Punct, op, b});
    }
  }
  return out;
}

std::string join(const std::vector<Token>& t) {
  std::string s;
  for (const auto& x : t) s += x.text;
  return s;
}

// The text with each run of white space as one blank, as C compares macro
// bodies and spells stringified arguments.
std::string join_spaced(const std::vector<Token>& t) {
  std::string s;
  for (const auto& x : t) s += x.kind == Tk::Space ? " " : x.text;
  return s;
}

struct Macro {
  bool function = false;
  std::vector<std::string> params;
  bool variadic = false;
  std::vector<Token> body;
};

class Prep {
 public:
  explicit Prep(passes::Reporter& rep) : rep_(rep) {}
  std::map<std::string, Macro> macros;
  std::vector<std::string> user_dirs, system_dirs;
  std::vector<std::string> deps;
  std::ostringstream out;

  bool run_file(const std::string& path, int depth);

  void define_word(const std::string& def) {
    auto eq = def.find('=');
    std::string name = def.substr(0, eq);
    std::string body = eq == std::string::npos ? "1" : def.substr(eq + 1);
    define_line(name + " " + body, std::string::npos);
  }

 private:
  passes::Reporter& rep_;
  // The line being read: its place, the raw column of each character of
  // its text after comments and continuations, and where in that text the
  // part being tokenized begins.
  Position pos_;
  const std::vector<int>* cols_ = nullptr;
  std::size_t base_ = 0;

  // The place of the character at offset `at` of the current line's text;
  // column 1 when that is not known.
  Position place(std::size_t at) const {
    int column = 1;
    if (cols_ && at < cols_->size()) column = (*cols_)[at];
    return {pos_.file, pos_.line, column};
  }
  // A definition from the text at offset rest_at of the current line (npos:
  // from a -D word).
  void define_line(const std::string& rest, std::size_t rest_at);
  std::vector<Token> expand(const std::vector<Token>& in, std::set<std::string>& active);
  std::optional<long long> eval_if(const std::string& expr);
  std::optional<std::string> find_include(const std::string& name, bool quoted, const std::string& from);
};

void Prep::define_line(const std::string& rest, std::size_t rest_at) {
  auto t = tokenize(rest);
  auto where = [&](std::size_t at) { return rest_at == std::string::npos ? Position{} : place(rest_at + at); };
  const Position pos = where(0);
  std::size_t i = 0;
  while (i < t.size() && t[i].kind == Tk::Space) ++i;
  if (i >= t.size() || t[i].kind != Tk::Ident) {
    rep_.error(310, "bad macro definition \"%s\"", {rest}, pos);
    return;
  }
  const Position name_pos = where(t[i].at);
  std::string name = t[i++].text;
  Macro m;
  if (i < t.size() && t[i].text == "(") {
    m.function = true;
    ++i;
    while (i < t.size() && t[i].text != ")") {
      if (t[i].kind == Tk::Ident) m.params.push_back(t[i].text);
      else if (t[i].text == "...") { m.variadic = true; m.params.push_back("__VA_ARGS__"); }
      ++i;
    }
    if (i >= t.size()) {
      rep_.error(310, "bad macro definition \"%s\"", {rest}, pos);
      return;
    }
    ++i;
  }
  while (i < t.size() && t[i].kind == Tk::Space) ++i;
  m.body.assign(t.begin() + static_cast<std::ptrdiff_t>(i), t.end());
  while (!m.body.empty() && m.body.back().kind == Tk::Space) m.body.pop_back();
  auto old = macros.find(name);
  if (old != macros.end() && join_spaced(old->second.body) != join_spaced(m.body))
    rep_.warning(311, "macro \"%s\" redefined", {name}, name_pos, 1);
  macros[name] = m;
}

std::vector<Token> Prep::expand(const std::vector<Token>& in, std::set<std::string>& active) {
  std::vector<Token> res;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const Token& t = in[i];
    auto it = t.kind == Tk::Ident ? macros.find(t.text) : macros.end();
    if (it == macros.end() || active.count(t.text)) {
      res.push_back(t);
      continue;
    }
    const Macro m = it->second;
    std::vector<Token> subst;
    if (!m.function) {
      subst = m.body;
    } else {
      std::size_t j = i + 1;
      while (j < in.size() && in[j].kind == Tk::Space) ++j;
      if (j >= in.size() || in[j].text != "(") {
        res.push_back(t);
        continue;
      }
      std::vector<std::vector<Token>> args(1);
      int depth = 0;
      ++j;
      for (; j < in.size(); ++j) {
        const std::string& x = in[j].text;
        if (x == "(") ++depth;
        if (x == ")" && depth-- == 0) break;
        if (x == "," && depth == 0 && !(m.variadic && args.size() == m.params.size())) {
          args.emplace_back();
          continue;
        }
        args.back().push_back(in[j]);
      }
      if (j >= in.size()) {
        rep_.error(318, "unterminated call of macro \"%s\"", {t.text}, place(base_ + t.at));
        res.push_back(t);
        continue;
      }
      i = j;
      if (args.size() == 1 && args[0].empty() && m.params.empty()) args.clear();
      if (args.size() != m.params.size() && !(m.variadic && args.size() + 1 == m.params.size())) {
        rep_.error(313, "macro \"%s\" expects %d arguments, %d given",
                   {t.text, std::to_string(m.params.size()), std::to_string(args.size())}, place(base_ + t.at));
        continue;
      }
      args.resize(m.params.size());
      auto param = [&](const std::string& n) -> int {
        for (std::size_t k = 0; k < m.params.size(); ++k)
          if (m.params[k] == n) return static_cast<int>(k);
        return -1;
      };
      for (std::size_t k = 0; k < m.body.size(); ++k) {
        const Token& b = m.body[k];
        int p = b.kind == Tk::Ident ? param(b.text) : -1;
        if (b.text == "#" && k + 1 < m.body.size() && param(m.body[k + 1].text) >= 0) {
          std::string s = join_spaced(args[static_cast<std::size_t>(param(m.body[k + 1].text))]);
          std::string q = "\"";
          for (char c : s) {
            if (c == '"' || c == '\\') q += '\\';
            q += c;
          }
          subst.push_back({Tk::String, q + "\""});
          ++k;
        } else if (p >= 0) {
          bool pasted = (k + 1 < m.body.size() && m.body[k + 1].text == "##") ||
                        (k > 0 && m.body[k - 1].text == "##");
          std::vector<Token> a = args[static_cast<std::size_t>(p)];
          if (!pasted) a = expand(a, active);
          subst.insert(subst.end(), a.begin(), a.end());
        } else {
          subst.push_back(b);
        }
      }
    }
    // Token pasting.
    std::vector<Token> pasted;
    for (std::size_t k = 0; k < subst.size(); ++k) {
      if (subst[k].text == "##") {
        while (!pasted.empty() && pasted.back().kind == Tk::Space) pasted.pop_back();
        std::size_t n = k + 1;
        while (n < subst.size() && subst[n].kind == Tk::Space) ++n;
        std::string joined = (pasted.empty() ? "" : pasted.back().text) + (n < subst.size() ? subst[n].text : "");
        if (!pasted.empty()) pasted.pop_back();
        auto re = tokenize(joined);
        pasted.insert(pasted.end(), re.begin(), re.end());
        k = n;
      } else {
        pasted.push_back(subst[k]);
      }
    }
    for (auto& x : pasted) x.at = t.at;
    active.insert(t.text);
    auto done = expand(pasted, active);
    active.erase(t.text);
    res.insert(res.end(), done.begin(), done.end());
  }
  return res;
}

// Integer expression of #if, after defined() and macro replacement.
class Expr {
 public:
  explicit Expr(std::vector<Token> t) : t_(std::move(t)) {}
  std::optional<long long> parse() {
    long long v = cond();
    if (bad_ || p_ != t_.size()) return std::nullopt;
    return v;
  }

 private:
  std::vector<Token> t_;
  std::size_t p_ = 0;
  bool bad_ = false;
  bool at(const char* s) const { return p_ < t_.size() && t_[p_].text == s; }
  bool eat(const char* s) {
    if (!at(s)) return false;
    ++p_;
    return true;
  }
  long long cond() {
    long long c = binary(0);
    if (eat("?")) {
      long long a = cond();
      if (!eat(":")) bad_ = true;
      long long b = cond();
      return c ? a : b;
    }
    return c;
  }
  static int prec(const std::string& op) {
    static const std::map<std::string, int> p = {{"||", 1}, {"&&", 2}, {"|", 3}, {"^", 4}, {"&", 5},
                                                 {"==", 6}, {"!=", 6}, {"<", 7}, {">", 7}, {"<=", 7},
                                                 {">=", 7}, {"<<", 8}, {">>", 8}, {"+", 9}, {"-", 9},
                                                 {"*", 10}, {"/", 10}, {"%", 10}};
    auto it = p.find(op);
    return it == p.end() ? -1 : it->second;
  }
  long long binary(int min) {
    long long l = unary();
    while (p_ < t_.size() && t_[p_].kind == Tk::Punct && prec(t_[p_].text) > min) {
      std::string op = t_[p_++].text;
      long long r = binary(prec(op));
      if (op == "||") l = l || r;
      else if (op == "&&") l = l && r;
      else if (op == "|") l |= r;
      else if (op == "^") l ^= r;
      else if (op == "&") l &= r;
      else if (op == "==") l = l == r;
      else if (op == "!=") l = l != r;
      else if (op == "<") l = l < r;
      else if (op == ">") l = l > r;
      else if (op == "<=") l = l <= r;
      else if (op == ">=") l = l >= r;
      else if (op == "<<") l = (r >= 0 && r < 63) ? l << r : 0;
      else if (op == ">>") l = (r >= 0 && r < 63) ? l >> r : 0;
      else if (op == "+") l += r;
      else if (op == "-") l -= r;
      else if (op == "*") l *= r;
      else if (r == 0) bad_ = true;
      else if (op == "/") l /= r;
      else l %= r;
    }
    return l;
  }
  long long unary() {
    if (eat("!")) return !unary();
    if (eat("-")) return -unary();
    if (eat("+")) return unary();
    if (eat("~")) return ~unary();
    if (eat("(")) {
      long long v = cond();
      if (!eat(")")) bad_ = true;
      return v;
    }
    if (p_ < t_.size() && (t_[p_].kind == Tk::Number || t_[p_].kind == Tk::Char)) {
      auto v = passes::parse_number(t_[p_++].text);
      if (!v) bad_ = true;
      return v ? static_cast<long long>(*v) : 0;
    }
    if (p_ < t_.size() && t_[p_].kind == Tk::Ident) {
      ++p_;
      return 0;
    }
    bad_ = true;
    return 0;
  }
};

std::optional<long long> Prep::eval_if(const std::string& expr) {
  auto t = tokenize(expr);
  std::vector<Token> d;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i].kind == Tk::Ident && t[i].text == "defined") {
      std::size_t j = i + 1;
      while (j < t.size() && t[j].kind == Tk::Space) ++j;
      bool paren = j < t.size() && t[j].text == "(";
      if (paren) {
        ++j;
        while (j < t.size() && t[j].kind == Tk::Space) ++j;
      }
      if (j >= t.size() || t[j].kind != Tk::Ident) return std::nullopt;
      bool def = macros.count(t[j].text) > 0;
      if (paren) {
        ++j;
        while (j < t.size() && t[j].kind == Tk::Space) ++j;
        if (j >= t.size() || t[j].text != ")") return std::nullopt;
      }
      d.push_back({Tk::Number, def ? "1" : "0"});
      i = j;
    } else {
      d.push_back(t[i]);
    }
  }
  std::set<std::string> active;
  auto e = expand(d, active);
  std::vector<Token> clean;
  for (auto& x : e)
    if (x.kind != Tk::Space) clean.push_back(x);
  return Expr(clean).parse();
}

std::optional<std::string> Prep::find_include(const std::string& name, bool quoted, const std::string& from) {
  auto exists = [](const std::string& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
  };
  if (!name.empty() && name[0] == '/') return exists(name) ? std::optional<std::string>(name) : std::nullopt;
  if (quoted) {
    std::string p = passes::dir_of(from) + name;
    if (exists(p)) return p;
  }
  for (const auto* dirs : {&user_dirs, &system_dirs})
    for (const auto& d : *dirs) {
      std::string p = d.empty() ? name : (d.back() == '/' ? d + name : d + "/" + name);
      if (exists(p)) return p;
    }
  return std::nullopt;
}

// A physical line after comments and continuations, with the column of
// each of its characters in the file (what messages point at).
struct CleanLine {
  std::string text;
  std::vector<int> cols;
};

// Joins continued lines and removes comments; each physical line keeps its
// place so that line numbers stay right. An unterminated comment leaves the
// place where it began (line and column) in open_comment.
std::vector<CleanLine> clean_lines(const std::string& text, std::optional<Position>& open_comment) {
  std::vector<std::string> raw = passes::split_lines(text);
  std::vector<CleanLine> lines(raw.size());
  bool in_comment = false;
  Position comment;
  for (std::size_t n = 0; n < raw.size(); ++n) {
    const std::string& l = raw[n];
    CleanLine& o = lines[n];
    auto put = [&](char c, std::size_t i) {
      o.text += c;
      o.cols.push_back(static_cast<int>(i + 1));
    };
    char quote = 0;
    for (std::size_t i = 0; i < l.size(); ++i) {
      char c = l[i];
      // A comment becomes as many blanks as it has characters on the line.
      if (in_comment) {
        put(' ', i);
        if (c == '*' && i + 1 < l.size() && l[i + 1] == '/') {
          in_comment = false;
          ++i;
          put(' ', i);
        }
        continue;
      }
      if (quote) {
        put(c, i);
        if (c == '\\' && i + 1 < l.size()) { ++i; put(l[i], i); }
        else if (c == quote) quote = 0;
        continue;
      }
      if (c == '"' || c == '\'') { quote = c; put(c, i); continue; }
      if (c == '/' && i + 1 < l.size() && l[i + 1] == '/') break;
      if (c == '/' && i + 1 < l.size() && l[i + 1] == '*') {
        in_comment = true;
        comment = {"", static_cast<int>(n + 1), static_cast<int>(i + 1)};
        put(' ', i);
        ++i;
        put(' ', i);
        continue;
      }
      put(c, i);
    }
  }
  if (in_comment) open_comment = comment;
  // Backslash continuations: the joined text goes on the first line; its
  // characters keep their columns in the lines they came from.
  std::vector<bool> joined(lines.size(), false);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (joined[i]) continue;
    std::size_t j = i + 1;
    while (!lines[i].text.empty() && lines[i].text.back() == '\\' && j < lines.size()) {
      lines[i].text.pop_back();
      lines[i].cols.pop_back();
      lines[i].text += lines[j].text;
      lines[i].cols.insert(lines[i].cols.end(), lines[j].cols.begin(), lines[j].cols.end());
      lines[j] = {};
      joined[j] = true;
      ++j;
    }
  }
  return lines;
}

bool Prep::run_file(const std::string& path, int depth) {
  auto text = passes::read_file(path);
  if (!text) {
    rep_.error(301, "can't open \"%s\"", {path});
    return false;
  }
  std::optional<Position> open_comment;
  const auto lines = clean_lines(*text, open_comment);
  struct Cond {
    bool outer;   // the enclosing region is active
    bool taken;   // some branch was taken
    bool active;  // this branch is active
    bool seen_else;
    Position opened;
  };
  std::vector<Cond> conds;
  auto active = [&]() { return conds.empty() || conds.back().active; };
  out << "# 1 " << passes::quote_name(path) << "\n";
  bool ok = true;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    pos_ = {path, static_cast<int>(n + 1), 1};
    cols_ = &lines[n].cols;
    base_ = 0;
    const std::string& line = lines[n].text;
    std::size_t p = line.find_first_not_of(" \t");
    if (p == std::string::npos || line[p] != '#') {
      if (active()) {
        std::set<std::string> act;
        out << join(expand(tokenize(line), act)) << '\n';
      } else {
        out << '\n';
      }
      continue;
    }
    std::size_t q = line.find_first_not_of(" \t", p + 1);
    std::size_t e = q == std::string::npos ? q : line.find_first_of(" \t(", q);
    std::string dir = q == std::string::npos ? "" : line.substr(q, e == std::string::npos ? e : e - q);
    std::string rest = e == std::string::npos ? "" : line.substr(e);
    auto trim = [](std::string s) {
      auto b = s.find_first_not_of(" \t");
      auto f = s.find_last_not_of(" \t");
      return b == std::string::npos ? std::string() : s.substr(b, f - b + 1);
    };
    rest = trim(rest);
    // Messages about a directive point at its name, about its operand at
    // the operand.
    const Position at_dir = place(q == std::string::npos ? p : q);
    const std::size_t rest_at = rest.empty() ? line.size() : line.find(rest, e);
    const Position at_rest = place(rest_at);
    base_ = rest_at;
    bool emitted = false;
    if (dir == "if" || dir == "ifdef" || dir == "ifndef") {
      bool v = false;
      if (active()) {
        if (dir == "if") {
          auto r = eval_if(rest);
          if (!r) { rep_.error(312, "bad #if expression \"%s\"", {rest}, at_rest); ok = false; }
          v = r && *r != 0;
        } else {
          std::string name = trim(rest.substr(0, rest.find_first_of(" \t")));
          v = macros.count(name) > 0;
          if (dir == "ifndef") v = !v;
        }
      }
      conds.push_back({active(), v, active() && v, false, at_dir});
    } else if (dir == "elif") {
      if (conds.empty() || conds.back().seen_else) {
        rep_.error(309, "#%s without #if", {dir}, at_dir);
        ok = false;
      } else {
        Cond& c = conds.back();
        bool v = false;
        if (c.outer && !c.taken) {
          auto r = eval_if(rest);
          if (!r) { rep_.error(312, "bad #if expression \"%s\"", {rest}, at_rest); ok = false; }
          v = r && *r != 0;
        }
        c.active = c.outer && !c.taken && v;
        c.taken = c.taken || v;
      }
    } else if (dir == "else") {
      if (conds.empty() || conds.back().seen_else) {
        rep_.error(309, "#%s without #if", {dir}, at_dir);
        ok = false;
      } else {
        Cond& c = conds.back();
        c.active = c.outer && !c.taken;
        c.taken = true;
        c.seen_else = true;
      }
    } else if (dir == "endif") {
      if (conds.empty()) {
        rep_.error(309, "#%s without #if", {dir}, at_dir);
        ok = false;
      } else {
        conds.pop_back();
      }
    } else if (!active()) {
      // Skipped region: other directives are not looked at.
    } else if (dir == "define") {
      define_line(rest, rest_at);
    } else if (dir == "undef") {
      macros.erase(trim(rest));
    } else if (dir == "include") {
      std::string target = rest;
      if (!target.empty() && target[0] != '"' && target[0] != '<') {
        std::set<std::string> act;
        target = trim(join(expand(tokenize(target), act)));
      }
      std::string name;
      bool quoted = false;
      if (target.size() > 2 && target[0] == '"' && target.find('"', 1) != std::string::npos) {
        name = target.substr(1, target.find('"', 1) - 1);
        quoted = true;
      } else if (target.size() > 2 && target[0] == '<' && target.find('>') != std::string::npos) {
        name = target.substr(1, target.find('>') - 1);
      }
      if (name.empty()) {
        rep_.error(316, "bad #include \"%s\"", {rest}, at_rest);
        ok = false;
      } else if (depth >= 32) {
        rep_.error(314, "#include nesting too deep at \"%s\"", {name}, at_rest);
        ok = false;
      } else if (auto found = find_include(name, quoted, path)) {
        bool seen = false;
        for (const auto& d : deps) seen = seen || d == *found;
        if (!seen) deps.push_back(*found);
        if (!run_file(*found, depth + 1)) ok = false;
        out << "# " << n + 2 << ' ' << passes::quote_name(path) << "\n";
        emitted = true;
      } else {
        rep_.error(305, "can't find include file \"%s\"", {name}, at_rest);
        ok = false;
      }
    } else if (dir == "error") {
      rep_.error(306, "#error %s", {rest}, at_dir);
      ok = false;
    } else if (dir == "warning") {
      rep_.warning(307, "#warning %s", {rest}, at_dir, 1);
    } else if (dir == "pragma" || dir == "line" || dir == "asm" || dir == "endasm") {
      out << line.substr(p) << '\n';
      emitted = true;
    } else if (!dir.empty() && !std::isdigit(static_cast<unsigned char>(dir[0]))) {
      rep_.error(317, "unknown directive \"#%s\"", {dir}, at_dir);
      ok = false;
    }
    if (!emitted) out << '\n';
  }
  cols_ = nullptr;
  if (open_comment)
    rep_.warning(315, "unterminated comment in \"%s\"", {path}, {path, open_comment->line, open_comment->column}, 1);
  if (!conds.empty()) {
    rep_.error(308, "unterminated #if (opened on line %d)", {std::to_string(conds.back().opened.line)},
               conds.back().opened);
    ok = false;
  }
  return ok;
}

std::string installation_include() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  auto inc = std::filesystem::weakly_canonical(exe.parent_path() / ".." / "include", ec);
  return ec ? std::string() : inc.string();
}

}  // namespace

int main(int argc, char** argv) {
  auto words = passes::start("prep", argc, argv);
  passes::Reporter rep("prep", words);
  Prep pp(rep);
  std::vector<std::string> files;
  std::string dep_mode_file;
  std::string dep_list_file;
  bool dep_only = false;
  std::vector<std::pair<char, std::string>> defs;
  std::string sys = installation_include();
  for (const auto& raw : words) {
    std::string w = passes::unquote(raw);
    if (passes::starts_with(w, "-LM-")) dep_mode_file = w.substr(4);
    else if (passes::starts_with(w, "-LF-")) dep_list_file = w.substr(4);
    else if (w == "-L") dep_only = true;
    else if (passes::starts_with(w, "-D") && w.size() > 2) defs.emplace_back('D', w.substr(2));
    else if (passes::starts_with(w, "-U") && w.size() > 2) defs.emplace_back('U', w.substr(2));
    else if (passes::starts_with(w, "-I") && w.size() > 2) {
      std::string d = w.substr(2);
      std::error_code ec;
      bool is_sys = !sys.empty() && std::filesystem::weakly_canonical(d, ec).string() == sys;
      (is_sys ? pp.system_dirs : pp.user_dirs).push_back(d);
    } else if (!w.empty() && w[0] == '-') {
      // -S, -SP, -E1, -N and words of other versions: nothing to do here.
    } else {
      files.push_back(w);
    }
  }
  if (files.size() < 2) {
    rep.error(303, "missing file names: %s expected", {"source and output"});
    return 1;
  }
  for (const auto& [k, d] : defs) {
    if (k == 'D') pp.define_word(d);
    else pp.macros.erase(d);
  }
  const std::string& source = files[files.size() - 2];
  const std::string& output = files.back();
  bool ok = pp.run_file(source, 0);
  if (!ok || rep.errors() > 0) return 1;
  auto deps_text = [&](const std::string& depfile) {
    std::string obj = passes::with_ext(depfile, "obj");
    std::string t = obj + ":";
    std::size_t len = t.size();
    std::vector<std::string> all{source};
    all.insert(all.end(), pp.deps.begin(), pp.deps.end());
    for (const auto& d : all) {
      if (len + d.size() + 1 > 76) {
        t += " \\\n ";
        len = 1;
      }
      t += " " + d;
      len += d.size() + 1;
    }
    return t + "\n";
  };
  if (dep_only) {
    if (!passes::write_file(output, deps_text(output))) {
      rep.error(302, "can't create \"%s\"", {output});
      return 1;
    }
    return 0;
  }
  // The source first, then every file it includes in the order first read;
  // each name whole on its line, so that any name but one holding a line
  // end reads back as it was found.
  if (!dep_list_file.empty()) {
    std::string list = source + "\n";
    for (const auto& d : pp.deps) list += d + "\n";
    if (!passes::write_file(dep_list_file, list)) {
      rep.error(302, "can't create \"%s\"", {dep_list_file});
      return 1;
    }
  }
  if (!dep_mode_file.empty() && !passes::write_file(dep_mode_file, deps_text(dep_mode_file))) {
    rep.error(302, "can't create \"%s\"", {dep_mode_file});
    return 1;
  }
  if (!passes::write_file(output, pp.out.str())) {
    rep.error(302, "can't create \"%s\"", {output});
    return 1;
  }
  return 0;
}
