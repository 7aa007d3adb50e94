#include "passlib.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace passes {
namespace {

// True when the variable is set to this pass's name or to "all".
bool names_pass(const char* var, const char* name) {
  const char* v = std::getenv(var);
  if (!v) return false;
  std::string list = v;
  std::string::size_type pos = 0;
  while (pos <= list.size()) {
    auto comma = list.find(',', pos);
    std::string item = list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    auto colon = item.find(':');
    std::string who = item.substr(0, colon);
    if (who == name || who == "all") return true;
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return false;
}


// The line of a message in its format: %a the pass, %f %l %c the position,
// %m the system error, %n the number, %s the words. A group %{...%} is kept
// only when each %f, %l and %c directly inside it has a value, so that a
// format can leave out the positions a message lacks.
std::string expand_format(const std::string& format, const std::string& pass, const Position& pos, int number,
                          const std::string& words) {
  std::vector<std::pair<std::string, bool>> groups{{"", true}};  // text, complete
  auto position_value = [&](bool present, const std::string& text) {
    if (present) groups.back().first += text;
    else groups.back().second = false;
  };
  auto close = [&] {
    auto inner = groups.back();
    groups.pop_back();
    if (inner.second) groups.back().first += inner.first;
  };
  for (std::size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (c != '%') { groups.back().first += c; continue; }
    if (++i >= format.size()) break;
    switch (format[i]) {
      case '{': groups.emplace_back("", true); break;
      case '}': if (groups.size() > 1) close(); break;
      case 'a': groups.back().first += pass; break;
      case 'c': position_value(pos.column > 0, std::to_string(pos.column)); break;
      case 'f': position_value(!pos.file.empty(), pos.file); break;
      case 'l': position_value(pos.line > 0, std::to_string(pos.line)); break;
      case 'm': groups.back().first += std::strerror(errno); break;
      case 'n': groups.back().first += std::to_string(number); break;
      case 's': groups.back().first += words; break;
      default: groups.back().first += format[i]; break;
    }
  }
  while (groups.size() > 1) close();
  return groups.front().first;
}
}  // namespace

std::vector<std::string> start(const char* name, int argc, char** argv) {
  std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (const char* log = std::getenv("TOLVEX_PASS_LOG")) {
    std::ofstream out(log, std::ios::app);
    out << name;
    for (const auto& w : words) out << ' ' << w;
    out << '\n';
  }
  if (names_pass("TOLVEX_PASS_SLEEP", name))
    std::this_thread::sleep_for(std::chrono::seconds(30));
  if (names_pass("TOLVEX_PASS_CRASH", name)) std::abort();
  if (names_pass("TOLVEX_PASS_FAIL", name)) {
    const char* status = std::getenv("TOLVEX_PASS_STATUS");
    std::exit(status ? std::atoi(status) : 1);
  }
  return words;
}

Reporter::Reporter(std::string pass, std::vector<std::string>& words) : pass_(std::move(pass)) {
  std::size_t i = 0;
  if (i < words.size() && ends_with(words[i], ".exe")) ++i;
  for (; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (starts_with(w, "-W") && w.size() > 2 &&
        (std::isdigit(static_cast<unsigned char>(w[2])) || w[2] == '-')) {
      threshold_ = std::atoi(w.c_str() + 2);
    } else if (starts_with(w, "--edf=")) {
      catalogue_ = w.substr(6);
    } else if (starts_with(w, "--emax=")) {
      emax_ = std::atoi(w.c_str() + 7);
    } else {
      break;
    }
  }
  words.erase(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(i));
}

std::optional<Reporter::Entry> Reporter::lookup(int number) const {
  if (!loaded_) {
    loaded_ = true;
    if (auto text = catalogue_.empty() ? std::nullopt : read_file(catalogue_)) {
      for (const auto& line : split_lines(*text)) {
        if (line.empty() || line[0] == '#') continue;
        std::size_t p = 0;
        auto field = [&]() {
          while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
          std::size_t b = p;
          while (p < line.size() && line[p] != ' ' && line[p] != '\t') ++p;
          return line.substr(b, p - b);
        };
        std::string num = field();
        std::string kind = field();
        if (num.empty() || kind.empty() || p >= line.size()) continue;
        int n = std::atoi(num.c_str());
        if (n < 0 || n > 10000) continue;
        Entry e{Kind::Warning, 0, line.substr(p + 1)};
        char k = kind[0];
        if (k == 'F' || k == 'f') e.kind = Kind::Fatal;
        else if (k == 'E' || k == 'e') e.kind = Kind::Error;
        else if (k == 'M' || k == 'm') e.kind = Kind::Advisory;
        else if (std::isdigit(static_cast<unsigned char>(k)) || k == '-') e.level = std::atoi(kind.c_str());
        if (static_cast<std::size_t>(n) >= entries_.size()) entries_.resize(static_cast<std::size_t>(n) + 1);
        entries_[static_cast<std::size_t>(n)] = e;
      }
    }
  }
  if (number >= 0 && static_cast<std::size_t>(number) < entries_.size())
    return entries_[static_cast<std::size_t>(number)];
  return std::nullopt;
}

void Reporter::report(int number, Kind kind, const std::string& text,
                      const std::vector<std::string>& args, const Position& pos, int level) {
  Entry e{kind, level, text};
  if (auto found = lookup(number)) e = *found;
  if (e.kind == Kind::Warning && e.level < threshold_) return;
  std::string words = format_message(e.text, args);
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r')) words.pop_back();

  const char* var = e.kind == Kind::Advisory ? "KVC_MSG_FORMAT"
                    : e.kind == Kind::Warning ? "KVC_WARN_FORMAT" : "KVC_ERR_FORMAT";
  std::string format;
  if (const char* v = std::getenv(var)) {
    format = v;
  } else {
    // The driver's own layout: position first, the number in parentheses.
    format = pos.file.empty() ? "" : (pos.line > 0 ? "%f:%l: " : "%f: ");
    format += e.kind == Kind::Advisory ? "%s"
              : e.kind == Kind::Warning ? "(%n) %s (warning)" : "(%n) %s (error)";
  }
  const std::string line = expand_format(format, pass_, pos, number, words);
  std::cerr << line << '\n' << std::flush;
  if (e.kind == Kind::Fatal) std::exit(1);
  if (e.kind == Kind::Error) {
    ++errors_;
    if (emax_ > 0 && errors_ > emax_) {
      std::cerr << format_message("too many errors (%d)", {std::to_string(errors_)}) << '\n';
      std::exit(1);
    }
  }
}

std::string format_message(const std::string& text, const std::vector<std::string>& args) {
  std::string out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') { out += text[i]; continue; }
    std::size_t b = i++;
    if (i < text.size() && text[i] == '%') { out += '%'; continue; }
    std::string flags;
    while (i < text.size() && std::strchr("-+ #0", text[i])) flags += text[i++];
    std::string width, prec;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) width += text[i++];
    if (i < text.size() && text[i] == '.') {
      ++i;
      prec = ".";
      while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) prec += text[i++];
    }
    while (i < text.size() && std::strchr("hlLqjzt", text[i])) ++i;
    if (i >= text.size()) { out += text.substr(b); break; }
    char conv = text[i];
    std::string arg = next < args.size() ? args[next] : std::string();
    if (!std::strchr("sdiuxXoc", conv)) { out += text.substr(b, i - b + 1); continue; }
    ++next;
    char buf[512];
    std::string conv_fmt = "%" + flags + width + prec;
    if (conv == 's') {
      conv_fmt += 's';
      std::snprintf(buf, sizeof buf, conv_fmt.c_str(), arg.c_str());
    } else if (conv == 'c') {
      conv_fmt += 'c';
      std::snprintf(buf, sizeof buf, conv_fmt.c_str(), arg.empty() ? ' ' : arg[0]);
    } else {
      long long v = std::strtoll(arg.c_str(), nullptr, 0);
      conv_fmt += "ll";
      conv_fmt += conv;
      std::snprintf(buf, sizeof buf, conv_fmt.c_str(), v);
    }
    out += buf;
  }
  return out;
}

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string cur;
  for (char c : text) {
    if (c == '\n') {
      if (!cur.empty() && cur.back() == '\r') cur.pop_back();
      lines.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) lines.push_back(cur);
  return lines;
}

std::vector<std::string> split_words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

bool write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out << text;
  out.close();
  return static_cast<bool>(out);
}

bool starts_with(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

bool ends_with(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::optional<std::uint64_t> parse_number(const std::string& t) {
  if (t.empty()) return std::nullopt;
  if (t.size() >= 3 && t.front() == '\'' && t.back() == '\'') {
    if (t.size() == 3) return static_cast<unsigned char>(t[1]);
    if (t.size() == 4 && t[1] == '\\') {
      switch (t[2]) {
        case 'n': return 10;
        case 't': return 9;
        case 'r': return 13;
        case '0': return 0;
        default: return static_cast<unsigned char>(t[2]);
      }
    }
    return std::nullopt;
  }
  // A number begins with a digit; that is what keeps FFh a name and makes
  // the driver write 0FFh.
  if (!std::isdigit(static_cast<unsigned char>(t[0]))) return std::nullopt;
  std::string s = t;
  int base = 10;
  // The h suffix is looked for before the 0b prefix: 0BFFh is hexadecimal.
  const bool prefixed = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  const bool suffixed = !prefixed && (s.back() == 'h' || s.back() == 'H');
  if (prefixed) { base = 16; s = s.substr(2); }
  else if (suffixed) { base = 16; s.pop_back(); }
  else if (s.size() > 2 && s[0] == '0' && (s[1] == 'b' || s[1] == 'B')) { base = 2; s = s.substr(2); }
  // C's integer suffixes.
  if (!suffixed)
    while (!s.empty() && std::strchr("uUlL", s.back())) s.pop_back();
  if (s.empty()) return std::nullopt;
  if (base == 10 && s.size() > 1 && s[0] == '0') base = 8;
  std::uint64_t v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return std::nullopt;
    if (d >= base) return std::nullopt;
    v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
  }
  return v;
}

std::optional<std::vector<AddressSpan>> parse_ranges(const std::string& text) {
  std::vector<AddressSpan> ranges;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    const auto dash = item.find('-');
    if (dash == std::string::npos) return std::nullopt;
    std::string high = item.substr(dash + 1);
    // The count's x follows the high address; the x of a 0x prefix is no count.
    const bool prefixed = high.size() > 1 && high[0] == '0' && (high[1] == 'x' || high[1] == 'X');
    const auto x = high.find('x', prefixed ? 2 : 0);
    std::uint64_t count = 1;
    if (x != std::string::npos) {
      const std::string digits = high.substr(x + 1);
      if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9)
        return std::nullopt;
      count = std::stoull(digits);
      high.resize(x);
    }
    const auto lo = parse_number(item.substr(0, dash));
    const auto hi = parse_number(high);
    if (!lo || !hi || *hi < *lo || count < 1) return std::nullopt;
    const std::uint64_t size = *hi - *lo + 1;
    for (std::uint64_t k = 0; k < count; ++k) ranges.push_back({*lo + size * k, *hi + size * k});
  }
  return ranges;
}

std::string hex(std::uint64_t value, int digits) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*llX", digits, static_cast<unsigned long long>(value));
  return buf;
}

}  // namespace passes

namespace passes {

std::string unquote(const std::string& word) {
  if (word.size() >= 2 && word.front() == '"' && word.back() == '"') return word.substr(1, word.size() - 2);
  return word;
}

std::string dir_of(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string base_of(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string with_ext(const std::string& path, const std::string& ext) {
  std::string dir = dir_of(path), name = base_of(path);
  auto dot = name.find_last_of('.');
  if (dot != std::string::npos) name = name.substr(0, dot);
  return dir + name + (ext.empty() ? "" : "." + ext);
}

std::string intel_hex(const HexRecords& records) {
  std::string out;
  char buf[16];
  auto rec = [&](std::uint32_t addr, int type, const std::vector<std::uint8_t>& data) {
    unsigned sum = static_cast<unsigned>(data.size()) + ((addr >> 8) & 0xFF) + (addr & 0xFF) + static_cast<unsigned>(type);
    std::snprintf(buf, sizeof buf, ":%02X%04X%02X", static_cast<unsigned>(data.size()), addr & 0xFFFF, type);
    out += buf;
    for (auto b : data) {
      std::snprintf(buf, sizeof buf, "%02X", b);
      out += buf;
      sum += b;
    }
    std::snprintf(buf, sizeof buf, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
    out += buf;
  };
  std::uint32_t upper = 0;
  for (const auto& [a, data] : records) {
    if ((a >> 16) != upper) {
      upper = a >> 16;
      rec(0, 4, {static_cast<std::uint8_t>(upper >> 8), static_cast<std::uint8_t>(upper)});
    }
    rec(a & 0xFFFF, 0, data);
  }
  out += ":00000001FF\n";
  return out;
}

std::string quote_name(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (b < 0x20 || b == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", b);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::optional<std::string> read_quoted_name(const std::string& text, std::size_t& pos) {
  if (pos >= text.size() || text[pos] != '"') return std::nullopt;
  std::string name;
  for (std::size_t i = pos + 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      pos = i + 1;
      return name;
    }
    if (c != '\\' || i + 1 >= text.size()) {
      name += c;
      continue;
    }
    c = text[++i];
    if (c >= '0' && c <= '7') {
      int v = 0;
      for (int n = 0; n < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++n, ++i) v = v * 8 + (text[i] - '0');
      --i;
      name += static_cast<char>(v & 0xFF);
    } else {
      name += c;
    }
  }
  return std::nullopt;
}

std::optional<LineMarker> line_marker(const std::string& text) {
  std::size_t i = text.find_first_not_of(" \t");
  if (i == std::string::npos || text[i] != '#') return std::nullopt;
  i = text.find_first_not_of(" \t", i + 1);
  if (i == std::string::npos || !std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
  LineMarker m;
  const std::size_t digits = i;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
  if (i - digits > 9) return std::nullopt;
  m.line = std::stoi(text.substr(digits, i - digits));
  const std::size_t name = text.find_first_not_of(" \t", i);
  if (name == std::string::npos) return m;
  if (name == i) return std::nullopt;  // the digits run into other text
  std::size_t end = name;
  m.file = read_quoted_name(text, end);
  if (!m.file) return std::nullopt;
  return m;
}

}  // namespace passes
