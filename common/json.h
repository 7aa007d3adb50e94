// JSON text: a small writer that lays out objects and arrays with
// indentation, and a reader that gives a value tree or the place of the
// first error. Only what the driver's reports need, no dependency.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvex {

class JsonWriter {
 public:
  // Appends to `out`; the text is complete once every container is closed.
  explicit JsonWriter(std::string& out) : out_(out) {}

  // A compact container is written on one line, with what it holds.
  void begin_object(bool compact = false);
  void end_object();
  void begin_array(bool compact = false);
  void end_array();
  // The name of the next member of the open object.
  void key(std::string_view name);

  void value(std::string_view text);
  void value(const char* text) { value(std::string_view(text)); }
  void value(std::uint64_t number);
  void value(std::int64_t number);
  void value(unsigned number) { value(std::uint64_t{number}); }
  void value(int number) { value(std::int64_t{number}); }
  // A number with `decimals` digits after the point.
  void value(double number, int decimals);
  // A number as it was written in a text parse_json read (JsonValue::text).
  void number(std::string_view spelled);
  void value(bool flag);
  void null();

 private:
  struct Frame {
    bool compact;
    bool empty = true;
  };
  void begin_value();
  void open(char bracket, bool compact);
  void close(char bracket);
  void newline();

  std::string& out_;
  std::vector<Frame> frames_;
  bool after_key_ = false;
};

// The text as a JSON string literal, quotes included. A byte that belongs
// to no well-formed UTF-8 character (a file name in Latin-1, say) is written
// as the escape of the lone surrogate U+DC80 + (byte - 0x80), as Python's
// surrogateescape error handler does, so the text stays valid JSON and
// parse_json gives back the same bytes.
std::string json_quote(std::string_view text);

struct JsonValue {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool flag = false;
  double number = 0;
  std::string text;  // a string's text; a number as the text wrote it
  std::vector<JsonValue> items;   // the elements of an array, the members' values of an object
  std::vector<std::string> keys;  // the members' names of an object, beside items

  bool is(Kind k) const { return kind == k; }
  // The value of the first member of that name; none when this is no
  // object or has no such member.
  const JsonValue* find(std::string_view name) const;
  // A number that is a whole number from 0 to 2^53: its value.
  std::optional<std::uint64_t> whole_number() const;
};

struct JsonError {
  std::size_t line = 0;    // from 1
  std::size_t column = 0;  // from 1, in bytes
};

// Nesting deeper than this many containers is refused as an error (it is
// never a report).
inline constexpr std::size_t json_max_depth = 200;

// The value of a whole JSON text (white space around it allowed); none with
// the place of the first error. A lone low surrogate from \uDC80 to \uDCFF
// gives the byte json_quote wrote it for; other lone surrogates are errors.
std::optional<JsonValue> parse_json(std::string_view text, JsonError* error = nullptr);

// A value parse_json read, written back with its members in their order and
// its numbers as they were spelled (arrays of nothing but scalars on one
// line): parse_json gives back the same value.
void write_json_value(JsonWriter& writer, const JsonValue& value);

}  // namespace tolvex
