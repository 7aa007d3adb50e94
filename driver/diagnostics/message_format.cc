// Catalogue texts formatted with type-safe arguments. The catalogue is
// outside input: its texts are parsed here conversion by conversion and
// never handed to printf as a format.
#include "driver/diagnostics/message_format.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <variant>

namespace tolvex {
namespace {

// Widths and precisions beyond the line length only cost memory.
constexpr unsigned long field_cap = 1024;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// What a conversion letter prints. The letters are listed here alone; the
// text parser and the printer both go by this.
enum class ConversionClass { Integer, Floating, Character, Pointer, Text, SystemError, Count, Unknown };

ConversionClass conversion_class(char conv) {
  switch (conv) {
    case 'd':
    case 'i':
    case 'u':
    case 'o':
    case 'x':
    case 'X':
      return ConversionClass::Integer;
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
      return ConversionClass::Floating;
    case 'c':
      return ConversionClass::Character;
    case 'p':
      return ConversionClass::Pointer;
    case 's':
      return ConversionClass::Text;
    case 'm':
      return ConversionClass::SystemError;
    case 'n':
      return ConversionClass::Count;
    default:
      return ConversionClass::Unknown;
  }
}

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
  switch (conversion_class(c.conv)) {
    case ConversionClass::Integer:
      format_integer(out, c, *arg);
      return;
    case ConversionClass::Floating:
      format_floating(out, c, *arg);
      return;
    case ConversionClass::Character: {
      if (std::holds_alternative<double>(*arg)) {
        pad_into(out, text_of_number(*arg), c);
        return;
      }
      const auto byte = static_cast<unsigned char>(integer_bits(*arg));
      if (byte == 0) return;  // a NUL would end the line early
      pad_into(out, std::string(1, static_cast<char>(byte)), c);
      return;
    }
    case ConversionClass::Pointer: {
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
    switch (conversion_class(c.conv)) {
      case ConversionClass::SystemError:
        pad_into(out, system_error, c);
        break;
      case ConversionClass::Count:
        fetch();  // would write through a pointer: takes its argument, prints nothing
        break;
      case ConversionClass::Unknown:
        out.append(text.substr(i, end - i));
        break;
      default:
        format_one(out, c, fetch());
        break;
    }
    i = end;
  }
  if (args_taken) *args_taken = taken;
  return out;
}

}  // namespace tolvex
