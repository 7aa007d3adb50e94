// Numbered messages. The catalogue is outside input: its texts are parsed
// here conversion by conversion and never handed to printf as a format.
#include "driver/diagnostics/diagnostics.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <variant>

#include "common/osdep.h"
#include "common/path.h"
#include "driver/config/configuration.h"
#include "driver/core/run.h"
#include "driver/core/run_end.h"

namespace tolvex {
namespace {

constexpr std::size_t catalogue_line_chars = 255;
// Widths and precisions beyond the line length only cost memory.
constexpr unsigned long field_cap = 1024;

const char* const default_error_format = "(%n) %s (error)";
const char* const default_warning_format = "(%n) %s (warning)";
const char* const default_advisory_format = "%s";

// FilePtr (state.h) closes the catalogue file.
using Catalogue = std::vector<std::optional<MessageEntry>>;

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// atoi without its overflow: leading sign, then digits, saturated.
long long decimal_value(std::string_view s) {
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  long long v = 0;
  for (; i < s.size() && is_digit(s[i]); ++i) {
    if (v < LLONG_MAX / 10) v = v * 10 + (s[i] - '0');
  }
  return negative ? -v : v;
}

int int_value(std::string_view s) {
  const long long v = decimal_value(s);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// Splits the next catalogue line off `rest`: at most 255 characters, a
// longer line is read as several. The line end (LF or CR LF) is not part of
// the line; a line of exactly the limit keeps its own line end.
bool next_catalogue_line(std::string_view& rest, std::string_view& line) {
  if (rest.empty()) return false;
  const std::size_t limit = rest.size() < catalogue_line_chars ? rest.size() : catalogue_line_chars;
  std::size_t n = 0;
  while (n < limit && rest[n] != '\n') ++n;
  line = rest.substr(0, n);
  std::size_t used = n;
  if (n < rest.size() && rest[n] == '\n') {
    ++used;
  } else if (n == catalogue_line_chars) {
    if (rest.substr(n, 1) == "\n")
      ++used;
    else if (rest.substr(n, 2) == "\r\n")
      used += 2;
  }
  if (!line.empty() && line.back() == '\r' && used > n) line.remove_suffix(1);
  rest.remove_prefix(used);
  return true;
}

// The kinds named by a letter: F(atal), E(rror), M(essage).
std::optional<MessageKind> lettered_kind(char letter) {
  switch (letter) {
    case 'F':
    case 'f':
      return MessageKind::Fatal;
    case 'E':
    case 'e':
      return MessageKind::Error;
    case 'M':
    case 'm':
      return MessageKind::Advisory;
    default:
      return std::nullopt;
  }
}

enum class LineResult { Comment, Stored, MalformedStored, Malformed };

LineResult parse_catalogue_line(std::string_view line, MessageEntry& entry) {
  if (!line.empty() && line[0] == '#') return LineResult::Comment;
  std::size_t i = 0;
  while (i < line.size() && is_blank(line[i])) ++i;
  const std::size_t number_start = i;
  while (i < line.size() && !is_blank(line[i])) ++i;
  const std::string_view number_field = line.substr(number_start, i - number_start);
  while (i < line.size() && is_blank(line[i])) ++i;
  const std::size_t kind_start = i;
  while (i < line.size() && !is_blank(line[i])) ++i;
  const std::string_view kind_field = line.substr(kind_start, i - kind_start);
  if (number_field.empty() || kind_field.empty()) return LineResult::Malformed;
  // The text starts after the single blank that ends the kind field.
  if (i + 1 >= line.size()) return LineResult::Malformed;
  const long long number = decimal_value(number_field);
  if (number < 0 || number > static_cast<long long>(max_message_number)) return LineResult::Malformed;

  entry = MessageEntry{};
  entry.number = static_cast<unsigned>(number);
  entry.text = std::string(line.substr(i + 1));
  if (const auto lettered = lettered_kind(kind_field[0])) {
    entry.kind = *lettered;
  } else if (is_digit(kind_field[0]) || kind_field[0] == '-') {
    entry.kind = MessageKind::Warning;
    entry.level = int_value(kind_field);
  } else {
    return LineResult::MalformedStored;  // kept, of kind None
  }
  return LineResult::Stored;
}

const MessageEntry* find_entry(const Catalogue& catalogue, unsigned number) {
  if (number >= catalogue.size() || !catalogue[number]) return nullptr;
  return &*catalogue[number];
}

// ---- formatting of catalogue text ------------------------------------------

struct Conversion {
  std::string flags;
  std::optional<unsigned long> width;
  bool left = false;  // from '-' or a negative '*' width
  std::optional<unsigned long> precision;
  int h_count = 0;
  bool wide = false;  // l, ll, j, z, t, q, L
  char conv = 0;
};

void pad_into(std::string& out, std::string_view s, const Conversion& c) {
  const std::size_t width = c.width.value_or(0);
  if (s.size() >= width) {
    out += s;
  } else if (c.left || c.flags.find('-') != std::string::npos) {
    out += s;
    out.append(width - s.size(), ' ');
  } else {
    out.append(width - s.size(), ' ');
    out += s;
  }
}

// A printf conversion built from the parsed, validated parts only, with the
// length that matches the value actually passed.
std::string build_spec(const Conversion& c, const char* length, char conv) {
  std::string fmt = "%";
  for (char f : c.flags) {
    if (f == '-' || f == '+' || f == ' ' || f == '#' || f == '0') fmt += f;
  }
  if (c.left && c.flags.find('-') == std::string::npos) fmt += '-';
  if (c.width) fmt += std::to_string(*c.width);
  if (c.precision) fmt += "." + std::to_string(*c.precision);
  fmt += length;
  fmt += conv;
  return fmt;
}

template <class T>
std::string print_value(const std::string& fmt, T value) {
  char small[64];
  const int n = std::snprintf(small, sizeof small, fmt.c_str(), value);
  if (n < 0) return {};
  if (static_cast<std::size_t>(n) < sizeof small) return std::string(small, static_cast<std::size_t>(n));
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), fmt.c_str(), value);
  big.resize(static_cast<std::size_t>(n));
  return big;
}

std::string text_of_number(const MsgArg& arg) {
  if (const auto* s = std::get_if<long long>(&arg)) return std::to_string(*s);
  if (const auto* u = std::get_if<unsigned long long>(&arg)) return std::to_string(*u);
  if (const auto* d = std::get_if<double>(&arg)) return print_value("%g", *d);
  return std::get<std::string>(arg);
}

// The bits of an integer argument, as C would pass them.
unsigned long long integer_bits(const MsgArg& arg) {
  if (const auto* s = std::get_if<long long>(&arg)) return static_cast<unsigned long long>(*s);
  return std::get<unsigned long long>(arg);
}

void format_integer(std::string& out, const Conversion& c, const MsgArg& arg) {
  const bool is_signed_conv = c.conv == 'd' || c.conv == 'i';
  if (const auto* d = std::get_if<double>(&arg)) {
    Conversion g = c;
    g.precision.reset();
    out += print_value(build_spec(g, "", 'g'), *d);
    return;
  }
  long long sv = 0;
  unsigned long long uv = 0;
  bool negative_source = false;
  if (const auto* s = std::get_if<long long>(&arg)) {
    sv = *s;
    uv = static_cast<unsigned long long>(*s);
    negative_source = *s < 0;
  } else {
    uv = std::get<unsigned long long>(arg);
    sv = static_cast<long long>(uv);
  }
  if (c.h_count >= 2) {
    sv = static_cast<signed char>(sv);
    uv = static_cast<unsigned char>(uv);
  } else if (c.h_count == 1) {
    sv = static_cast<short>(sv);
    uv = static_cast<unsigned short>(uv);
  } else if (!c.wide && negative_source && sv >= INT_MIN) {
    // A plain %u or %x of a negative int shows the int's bits, as in C.
    uv = static_cast<unsigned int>(static_cast<int>(sv));
  }
  if (is_signed_conv) {
    if (std::holds_alternative<unsigned long long>(arg) && c.h_count == 0)
      out += print_value(build_spec(c, "ll", 'u'), uv);
    else
      out += print_value(build_spec(c, "ll", 'd'), sv);
  } else {
    out += print_value(build_spec(c, "ll", c.conv), uv);
  }
}

void format_floating(std::string& out, const Conversion& c, const MsgArg& arg) {
  double v = 0;
  if (const auto* d = std::get_if<double>(&arg))
    v = *d;
  else if (const auto* s = std::get_if<long long>(&arg))
    v = static_cast<double>(*s);
  else
    v = static_cast<double>(std::get<unsigned long long>(arg));
  out += print_value(build_spec(c, "", c.conv), v);
}

void format_one(std::string& out, const Conversion& c, const MsgArg* arg) {
  if (!arg) return;  // too few arguments: nothing to print
  if (const auto* text = std::get_if<std::string>(arg)) {
    std::string s = *text;
    if (c.conv == 's' && c.precision) truncate_utf8(s, *c.precision);
    pad_into(out, s, c);
    return;
  }
  switch (c.conv) {
    case 'd':
    case 'i':
    case 'u':
    case 'o':
    case 'x':
    case 'X':
      format_integer(out, c, *arg);
      return;
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
      format_floating(out, c, *arg);
      return;
    case 'c': {
      if (std::holds_alternative<double>(*arg)) {
        pad_into(out, text_of_number(*arg), c);
        return;
      }
      const auto byte = static_cast<unsigned char>(integer_bits(*arg));
      if (byte == 0) return;  // a NUL would end the line early
      pad_into(out, std::string(1, static_cast<char>(byte)), c);
      return;
    }
    case 'p': {
      if (std::holds_alternative<double>(*arg)) {
        pad_into(out, text_of_number(*arg), c);
        return;
      }
      pad_into(out, print_value("0x%llx", integer_bits(*arg)), c);
      return;
    }
    default: {  // 's' and anything else that takes text
      std::string s = text_of_number(*arg);
      pad_into(out, s, c);
      return;
    }
  }
}

unsigned long parse_count(std::string_view text, std::size_t& j) {
  unsigned long v = 0;
  while (j < text.size() && is_digit(text[j])) {
    if (v < field_cap) v = v * 10 + static_cast<unsigned long>(text[j] - '0');
    ++j;
  }
  return v > field_cap ? field_cap : v;
}

// The text of the system's last error, read before anything else can
// change errno.
std::string system_error_text() {
  const int e = errno;
  const char* s = std::strerror(e);
  return s ? s : "";
}

MessageKind kind_from_text(std::string_view kind, int& level) {
  level = 10;
  if (!kind.empty() && (is_digit(kind[0]) || (kind[0] == '-' && kind.size() > 1 && is_digit(kind[1])))) {
    level = int_value(kind);
    return MessageKind::Warning;
  }
  if (kind.empty()) return MessageKind::Warning;
  return lettered_kind(kind[0]).value_or(MessageKind::Warning);
}

void strip_line_end(std::string& s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
}

}  // namespace

void truncate_utf8(std::string& s, std::size_t max) {
  if (s.size() <= max) return;
  std::size_t cut = max;
  std::size_t i = max;
  auto byte = [&s](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  // The first dropped byte continues a sequence: drop the whole sequence.
  while (i > 0 && max - i < 4 && (byte(i) & 0xC0) == 0x80) --i;
  if (i < max && byte(i) >= 0xC0) cut = i;
  s.resize(cut);
}

std::string format_message_text(std::string_view text, const MsgArgs& args, std::string_view system_error,
                                std::size_t* args_taken) {
  std::string out;
  std::size_t next_arg = 0;
  std::size_t taken = 0;
  auto take_next = [&]() -> const MsgArg* {
    const std::size_t k = next_arg++;
    if (next_arg > taken) taken = next_arg;
    return k < args.size() ? &args[k] : nullptr;
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const char ch = text[i];
    if (ch != '%') {
      out += ch;
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    if (j >= text.size()) {  // a lone % at the end stays as it is
      out += '%';
      break;
    }
    if (text[j] == '%') {
      out += '%';
      i = j + 1;
      continue;
    }
    Conversion c;
    std::optional<std::size_t> position;
    {
      std::size_t k = j;
      const unsigned long n = parse_count(text, k);
      if (k > j && k < text.size() && text[k] == '$' && n > 0) {
        position = n - 1;
        j = k + 1;
      }
    }
    while (j < text.size() && std::strchr("-+ #0'", text[j]) != nullptr) c.flags += text[j++];
    if (j < text.size() && text[j] == '*') {
      ++j;
      if (const MsgArg* w = take_next()) {
        long long v = 0;
        if (const auto* s = std::get_if<long long>(w))
          v = *s;
        else if (const auto* u = std::get_if<unsigned long long>(w))
          v = static_cast<long long>(*u > field_cap ? field_cap : *u);
        if (v < 0) {
          c.left = true;
          v = v < -static_cast<long long>(field_cap) ? static_cast<long long>(field_cap) : -v;
        }
        c.width = static_cast<unsigned long>(v > static_cast<long long>(field_cap) ? field_cap : v);
      }
    } else if (j < text.size() && is_digit(text[j])) {
      c.width = parse_count(text, j);
    }
    if (j < text.size() && text[j] == '.') {
      ++j;
      if (j < text.size() && text[j] == '*') {
        ++j;
        if (const MsgArg* p = take_next()) {
          if (const auto* s = std::get_if<long long>(p)) {
            if (*s >= 0) c.precision = static_cast<unsigned long>(*s > static_cast<long long>(field_cap) ? field_cap : *s);
          } else if (const auto* u = std::get_if<unsigned long long>(p)) {
            c.precision = static_cast<unsigned long>(*u > field_cap ? field_cap : *u);
          }
        }
      } else {
        c.precision = parse_count(text, j);
      }
    }
    while (j < text.size() && std::strchr("hlLqjzt", text[j]) != nullptr) {
      if (text[j] == 'h')
        ++c.h_count;
      else
        c.wide = true;
      ++j;
    }
    if (j >= text.size()) {  // an unfinished conversion is copied as text
      out.append(text.substr(i));
      break;
    }
    c.conv = text[j];
    const std::size_t end = j + 1;
    auto fetch = [&]() -> const MsgArg* {
      if (!position) return take_next();
      if (*position + 1 > taken) taken = *position + 1;
      return *position < args.size() ? &args[*position] : nullptr;
    };
    switch (c.conv) {
      case 'm':
        pad_into(out, system_error, c);
        break;
      case 'n':
        fetch();  // would write through a pointer: takes its argument, prints nothing
        break;
      case 'd':
      case 'i':
      case 'u':
      case 'o':
      case 'x':
      case 'X':
      case 'c':
      case 's':
      case 'p':
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        format_one(out, c, fetch());
        break;
      default:
        out.append(text.substr(i, end - i));
        break;
    }
    i = end;
  }
  if (args_taken) *args_taken = taken;
  return out;
}

// ---- Diagnostics -----------------------------------------------------------

struct Diagnostics::Impl {
  FilePtr open_file;
  std::optional<Catalogue> loaded;
  // The English catalogue used for numbers missing in another language,
  // read once per path so that its faults are reported once.
  std::optional<std::string> english_loaded_path;
  Catalogue english;
  std::string error_format = default_error_format;
  std::string warning_format = default_warning_format;
  std::string advisory_format = default_advisory_format;
};

namespace {

// Reads every entry of `file` into `into`; malformed lines are reported
// through `diag` with `path`.
void read_catalogue(Diagnostics& diag, std::FILE* file, const std::string& path, Catalogue& into) {
  try {
    std::string content;
    std::rewind(file);
    char chunk[4096];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) content.append(chunk, got);
    std::string_view rest = content;
    std::string_view line;
    unsigned line_number = 0;
    while (next_catalogue_line(rest, line)) {
      ++line_number;
      MessageEntry entry;
      const LineResult r = parse_catalogue_line(line, entry);
      if (r == LineResult::Comment) continue;
      if (r == LineResult::Malformed || r == LineResult::MalformedStored)
        diag.alert_numbered(3, "M", "Malformed error information on line %u, in file %s\n", line_number, path);
      if (r == LineResult::Stored || r == LineResult::MalformedStored) {
        if (entry.number >= into.size()) into.resize(entry.number + 1);
        into[entry.number] = std::move(entry);
      }
    }
  } catch (const std::bad_alloc&) {
    // Out of memory while loading: keep what was read.
  }
}

}  // namespace

Diagnostics::Diagnostics() : impl_(std::make_unique<Impl>()) {}
Diagnostics::~Diagnostics() = default;

void Diagnostics::set_message_formats(const char* error, const char* warning, const char* advisory) {
  auto pick = [](const char* given, const char* variable, const char* fallback) -> std::string {
    if (given) return given;
    if (const char* env = std::getenv(variable)) return env;
    return fallback;
  };
  impl_->error_format = pick(error, "KVC_ERR_FORMAT", default_error_format);
  impl_->warning_format = pick(warning, "KVC_WARN_FORMAT", default_warning_format);
  impl_->advisory_format = pick(advisory, "KVC_MSG_FORMAT", default_advisory_format);
}

int Diagnostics::set_error_limit(int limit) {
  const int previous = error_limit_;
  error_limit_ = limit;
  return previous;
}

int Diagnostics::set_warning_threshold(int level) {
  const int previous = warning_threshold_;
  warning_threshold_ = level;
  return previous;
}

bool Diagnostics::open_catalogue(const std::optional<std::string>& path) {
  std::optional<std::string> chosen = path;
  if (!chosen) {
    if (const char* env = std::getenv("KVC_ERR_FILE")) chosen = std::string(env);
  }
  if (chosen) catalogue_path_ = chosen;
  impl_->open_file.reset();
  if (!catalogue_path_) return false;
  // A directory opens for reading on some systems but holds no catalogue.
  if (is_directory(*catalogue_path_)) return false;
  FilePtr f(std::fopen(catalogue_path_->c_str(), "rb"));
  if (!f) return false;
  impl_->open_file = std::move(f);
  impl_->loaded.reset();
  return true;
}

void Diagnostics::load_if_needed() {
  if (impl_->loaded || !impl_->open_file) return;
  FilePtr file = std::move(impl_->open_file);
  impl_->loaded.emplace();
  read_catalogue(*this, file.get(), catalogue_path_.value_or(""), *impl_->loaded);
}

const MessageEntry* Diagnostics::lookup(unsigned number) {
  load_if_needed();
  if (!impl_->loaded) return nullptr;
  return find_entry(*impl_->loaded, number);
}

const MessageEntry* Diagnostics::english_entry(unsigned number) {
  if (!english_catalogue_) return nullptr;
  if (impl_->english_loaded_path != english_catalogue_) {
    impl_->english.clear();
    impl_->english_loaded_path = english_catalogue_;
    FilePtr f(std::fopen(english_catalogue_->c_str(), "rb"));
    if (f) read_catalogue(*this, f.get(), *english_catalogue_, impl_->english);
  }
  return find_entry(impl_->english, number);
}

void Diagnostics::count_error() {
  const bool limit_passed = static_cast<long long>(error_count_) >= error_limit_;
  ++error_count_;
  if (limit_passed) {
    alert_numbered(1, "M", "too many errors (%u)", error_count_);
    end_run(1);
  }
}

void Diagnostics::send(MessageKind kind, unsigned number, std::string_view text, const MsgArgs& args,
                       const std::string& system_error) {
  std::string words;
  if (!custom_format_mode_ && kind != MessageKind::Advisory) words = "(" + std::to_string(number) + ") ";
  words += format_message_text(text, args, system_error);
  // A line end in the words (a map line as read, a text ending in "\n")
  // is the line's own end, not a line of its own.
  strip_line_end(words);
  truncate_utf8(words, message_words_limit);

  std::string line;
  const bool warning_like = kind == MessageKind::Warning || kind == MessageKind::None;
  if (custom_format_mode_) {
    const std::string& format = kind == MessageKind::Fatal || kind == MessageKind::Error ? impl_->error_format
                                : kind == MessageKind::Advisory                         ? impl_->advisory_format
                                                                                        : impl_->warning_format;
    for (std::size_t i = 0; i < format.size(); ++i) {
      if (format[i] != '%') {
        line += format[i];
        continue;
      }
      if (++i >= format.size()) break;
      switch (format[i]) {
        case 'a':
          line += program_name_;
          break;
        case 'c':
          if (position_.column)
            line += std::to_string(static_cast<unsigned>(*position_.column - position_.line_start.value_or(0)));
          break;
        case 'f':
          if (position_.file) line += *position_.file;
          break;
        case 'l':
          if (position_.line) line += std::to_string(*position_.line);
          break;
        case 'm':
          line += system_error;
          break;
        case 'n':
          line += std::to_string(number);
          break;
        case 's':
          line += words;
          break;
        default:
          line += format[i];
          break;
      }
    }
  } else {
    if (position_.file) line += *position_.file + ": ";
    if (position_.line) line += std::to_string(*position_.line) + ": ";
    line += words;
    if (warning_like) line += " (warning)";
  }
  emit(std::move(line));
}

void Diagnostics::emit(std::string line) {
  truncate_utf8(line, message_line_limit - 1);
  line += '\n';
  if (output_)
    output_(line);
  else
    std::fwrite(line.data(), 1, line.size(), stderr);
}

int Diagnostics::report(unsigned number, const MsgArgs& args) {
  const std::string system_error = system_error_text();
  load_if_needed();
  const MessageEntry* found = impl_->loaded ? find_entry(*impl_->loaded, number) : nullptr;
  if (!found) found = english_entry(number);
  if (!found) {
    alert_numbered(2, "M",
                   english_catalogue_
                       ? "error/warning (%u) generated, but no description available (even tried English)\n"
                       : "error/warning (%u) generated, but no description available\n",
                   number);
    count_error();
    return 1;
  }
  const MessageEntry entry = *found;
  if (entry.kind == MessageKind::Warning && entry.level < warning_threshold_) return 0;
  send(entry.kind, number, entry.text, args, system_error);
  switch (entry.kind) {
    case MessageKind::Error:
      count_error();
      break;
    case MessageKind::Warning:
      ++warning_count_;
      break;
    case MessageKind::Fatal:
      end_run(1);
    default:
      break;
  }
  return 1;
}

int Diagnostics::alert_text_numbered(unsigned number, std::string_view kind_text, std::string_view format,
                                     const MsgArgs& args) {
  const std::string system_error = system_error_text();
  int level = 10;
  const MessageKind kind = kind_from_text(kind_text, level);
  if (kind == MessageKind::Error) count_error();
  // Only warnings are ever suppressed: a fatal message must end the run.
  if (kind == MessageKind::Warning && level < warning_threshold_) return 0;
  send(kind, number, format, args, system_error);
  if (kind == MessageKind::Fatal) end_run(1);
  return 1;
}

int Diagnostics::report_text(std::string_view kind, std::string_view format, const MsgArgs& args) {
  return alert_text_numbered(0, kind, format, args);
}

void Diagnostics::print_line(std::string_view text) { emit(std::string(text)); }

const char* catalogue_file_name(int language) {
  return language == 2 ? "fre_msgs.txt" : language == 4 ? "ger_msgs.txt" : "eng_msgs.txt";
}

void choose_catalogue(Run& run, bool initial) {
  Diagnostics& diag = run.diag;
  const int language = run.settings.language;
  if (language == 0 && diag.open_catalogue(std::nullopt)) return;

  bool configured = run.conf.open();
  if (!configured && !initial) {
    require_configuration(run);  // ends the run without a configuration
    configured = run.conf.open();
  }

  const std::optional<std::string> dat = configured ? run.conf.installation_path(DatDir) : std::nullopt;
  const std::optional<std::string> path = dat ? path_join(*dat, catalogue_file_name(language)) : std::nullopt;

  if (language == 1)
    diag.set_english_catalogue(std::nullopt);
  else
    diag.set_english_catalogue(dat ? path_join(*dat, "eng_msgs.txt") : std::nullopt);

  if (!configured) return;
  if (path && diag.open_catalogue(path)) return;
  const auto fallback_dir = path_join("..", "dat");
  const auto fallback = fallback_dir ? path_join(*fallback_dir, "eng_msgs.txt") : std::nullopt;
  if (fallback && diag.open_catalogue(fallback)) return;
  diag.print_line("Unable to find a message file");
  end_run(2);
}

}  // namespace tolvex
