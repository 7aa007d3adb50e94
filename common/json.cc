#include "common/json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tolvex {

// ---- writing ----

namespace {

// The length of the well-formed UTF-8 sequence that starts at text[i], 0
// when none does (a stray continuation byte, an overlong form, a surrogate,
// a code point past U+10FFFF, a sequence cut short).
std::size_t utf8_length(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u; };
  const unsigned c = byte(0);
  if (c < 0x80) return 1;
  const auto tail = [&](std::size_t k, unsigned lo = 0x80, unsigned hi = 0xBF) {
    const unsigned t = byte(k);
    return i + k < text.size() && t >= lo && t <= hi;
  };
  if (c >= 0xC2 && c <= 0xDF) return tail(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    const unsigned lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
    return tail(1, lo, hi) && tail(2) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    const unsigned lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
    return tail(1, lo, hi) && tail(2) && tail(3) ? 4 : 0;
  }
  return 0;
}

}  // namespace

std::string json_quote(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80) {
      // A byte of no UTF-8 character (a file name in another encoding) is
      // the lone surrogate U+DC80 + (byte - 0x80), as Python's
      // surrogateescape writes it; the reader turns it back into the byte.
      const std::size_t length = utf8_length(text, i);
      if (length == 0) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04X", 0xDC00u + c);
        out += buf;
      } else {
        out.append(text.substr(i, length));
        i += length - 1;
      }
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

void JsonWriter::newline() {
  out_ += '\n';
  out_.append(2 * frames_.size(), ' ');
}

void JsonWriter::begin_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (frames_.empty()) return;
  Frame& f = frames_.back();
  if (!f.empty) out_ += ',';
  if (f.compact) {
    if (!f.empty) out_ += ' ';
  } else {
    newline();
  }
  f.empty = false;
}

void JsonWriter::open(char bracket, bool compact) {
  begin_value();
  out_ += bracket;
  // Inside a compact container everything stays on its line.
  frames_.push_back({compact || (!frames_.empty() && frames_.back().compact)});
}

void JsonWriter::close(char bracket) {
  const Frame f = frames_.back();
  frames_.pop_back();
  if (!f.compact && !f.empty) newline();
  out_ += bracket;
  if (frames_.empty()) out_ += '\n';
}

void JsonWriter::begin_object(bool compact) { open('{', compact); }
void JsonWriter::end_object() { close('}'); }
void JsonWriter::begin_array(bool compact) { open('[', compact); }
void JsonWriter::end_array() { close(']'); }

void JsonWriter::key(std::string_view name) {
  begin_value();
  out_ += json_quote(name);
  out_ += ": ";
  after_key_ = true;
}

void JsonWriter::value(std::string_view text) {
  begin_value();
  out_ += json_quote(text);
}

void JsonWriter::value(std::uint64_t number) {
  begin_value();
  out_ += std::to_string(number);
}

void JsonWriter::value(std::int64_t number) {
  begin_value();
  out_ += std::to_string(number);
}

void JsonWriter::value(double number, int decimals) {
  begin_value();
  if (!std::isfinite(number)) {
    out_ += "null";
    return;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, number);
  out_ += buf;
}

void JsonWriter::number(std::string_view spelled) {
  begin_value();
  out_ += spelled;
}

void JsonWriter::value(bool flag) {
  begin_value();
  out_ += flag ? "true" : "false";
}

void JsonWriter::null() {
  begin_value();
  out_ += "null";
}

// ---- reading ----

const JsonValue* JsonValue::find(std::string_view name) const {
  if (kind != Kind::Object) return nullptr;
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (keys[i] == name) return &items[i];
  return nullptr;
}

std::optional<std::uint64_t> JsonValue::whole_number() const {
  if (kind != Kind::Number || !(number >= 0) || number > 9007199254740992.0 || std::floor(number) != number)
    return std::nullopt;
  return static_cast<std::uint64_t>(number);
}

namespace {

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  std::optional<JsonValue> document() {
    skip_space();
    JsonValue v;
    if (!read_value(v, 0)) return std::nullopt;
    skip_space();
    if (pos_ != text_.size()) return std::nullopt;
    return v;
  }

  JsonError where() const {
    JsonError e{1, 1};
    for (std::size_t i = 0; i < pos_ && i < text_.size(); ++i) {
      if (text_[i] == '\n') {
        ++e.line;
        e.column = 1;
      } else {
        ++e.column;
      }
    }
    return e;
  }

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return at_end() ? '\0' : text_[pos_]; }

  void skip_space() {
    while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++pos_;
  }

  bool literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  bool read_value(JsonValue& v, std::size_t depth) {
    if (depth >= json_max_depth) return false;
    switch (peek()) {
      case '{': return read_object(v, depth);
      case '[': return read_array(v, depth);
      case '"': v.kind = JsonValue::Kind::String; return read_string(v.text);
      case 't': v.kind = JsonValue::Kind::Bool; v.flag = true; return literal("true");
      case 'f': v.kind = JsonValue::Kind::Bool; return literal("false");
      case 'n': v.kind = JsonValue::Kind::Null; return literal("null");
      default: return read_number(v);
    }
  }

  bool read_object(JsonValue& v, std::size_t depth) {
    v.kind = JsonValue::Kind::Object;
    ++pos_;
    skip_space();
    if (peek() == '}') {
      ++pos_;
      return true;
    }
    while (true) {
      skip_space();
      std::string name;
      if (peek() != '"' || !read_string(name)) return false;
      skip_space();
      if (peek() != ':') return false;
      ++pos_;
      skip_space();
      JsonValue member;
      if (!read_value(member, depth + 1)) return false;
      v.keys.push_back(std::move(name));
      v.items.push_back(std::move(member));
      skip_space();
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() != '}') return false;
      ++pos_;
      return true;
    }
  }

  bool read_array(JsonValue& v, std::size_t depth) {
    v.kind = JsonValue::Kind::Array;
    ++pos_;
    skip_space();
    if (peek() == ']') {
      ++pos_;
      return true;
    }
    while (true) {
      skip_space();
      JsonValue item;
      if (!read_value(item, depth + 1)) return false;
      v.items.push_back(std::move(item));
      skip_space();
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() != ']') return false;
      ++pos_;
      return true;
    }
  }

  static void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  bool read_hex4(std::uint32_t& value) {
    if (text_.size() - pos_ < 4) return false;
    value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[pos_];
      int digit;
      if (c >= '0' && c <= '9') digit = c - '0';
      else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      else return false;
      value = value * 16 + static_cast<std::uint32_t>(digit);
      ++pos_;
    }
    return true;
  }

  bool read_string(std::string& out) {
    ++pos_;  // the opening quote
    while (true) {
      if (at_end()) return false;
      const char c = text_[pos_];
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out += c;
        ++pos_;
        continue;
      }
      ++pos_;
      if (at_end()) return false;
      const char e = text_[pos_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          std::uint32_t cp;
          if (!read_hex4(cp)) return false;
          if (cp >= 0xD800 && cp < 0xDC00) {
            // A high surrogate takes the low one that must follow.
            std::uint32_t low;
            if (!literal("\\u") || !read_hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xDC80 && cp <= 0xDCFF) {
            // A lone low surrogate of this range stands for a byte of no
            // UTF-8 character (json_quote).
            out += static_cast<char>(cp - 0xDC00);
            break;
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return false;
          }
          append_utf8(out, cp);
          break;
        }
        default: --pos_; return false;
      }
    }
  }

  bool digits() {
    const std::size_t start = pos_;
    while (!at_end() && peek() >= '0' && peek() <= '9') ++pos_;
    return pos_ > start;
  }

  bool read_number(JsonValue& v) {
    const std::size_t start = pos_;
    if (peek() == '-') ++pos_;
    if (peek() == '0') {
      ++pos_;
    } else if (!digits()) {
      return false;
    }
    if (peek() == '.') {
      ++pos_;
      if (!digits()) return false;
    }
    if (peek() == 'e' || peek() == 'E') {
      ++pos_;
      if (peek() == '+' || peek() == '-') ++pos_;
      if (!digits()) return false;
    }
    v.kind = JsonValue::Kind::Number;
    // The grammar is checked above; strtod (in the C locale the driver
    // keeps) gives the value, infinite or 0 beyond the range of a double.
    const std::string word(text_.substr(start, pos_ - start));
    v.number = std::strtod(word.c_str(), nullptr);
    v.text = word;
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

std::optional<JsonValue> parse_json(std::string_view text, JsonError* error) {
  Reader reader(text);
  std::optional<JsonValue> v = reader.document();
  if (!v && error) *error = reader.where();
  return v;
}

void write_json_value(JsonWriter& writer, const JsonValue& value) {
  using Kind = JsonValue::Kind;
  switch (value.kind) {
    case Kind::Null: writer.null(); return;
    case Kind::Bool: writer.value(value.flag); return;
    case Kind::Number:
      // A number made rather than read has no spelling: 17 digits keep it
      // exact.
      if (!value.text.empty()) {
        writer.number(value.text);
      } else if (!std::isfinite(value.number)) {
        writer.null();
      } else {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.17g", value.number);
        writer.number(buf);
      }
      return;
    case Kind::String: writer.value(value.text); return;
    case Kind::Array: {
      bool scalars = true;
      for (const JsonValue& item : value.items) scalars = scalars && !item.is(Kind::Array) && !item.is(Kind::Object);
      writer.begin_array(scalars);
      for (const JsonValue& item : value.items) write_json_value(writer, item);
      writer.end_array();
      return;
    }
    case Kind::Object:
      writer.begin_object();
      for (std::size_t i = 0; i < value.items.size(); ++i) {
        writer.key(value.keys[i]);
        write_json_value(writer, value.items[i]);
      }
      writer.end_object();
      return;
  }
}

}  // namespace tolvex
