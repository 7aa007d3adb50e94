// Shared behaviour of the simulated passes: the word log, forced failures,
// crashes and delays chosen through the environment; the common words of
// every pass run; numbered messages in the exported formats; small text and
// number helpers.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <string>
#include <vector>

namespace passes {

// Records the words of this run (one line appended to $TOLVEX_PASS_LOG) and
// applies TOLVEX_PASS_FAIL / TOLVEX_PASS_CRASH / TOLVEX_PASS_SLEEP when they
// name this pass. Returns the words after the program-name word.
std::vector<std::string> start(const char* name, int argc, char** argv);

enum class Kind { Fatal, Error, Warning, Advisory };

// Where a message points at; an empty file means no position.
struct Position {
  std::string file;
  int line = 0;
  int column = 0;
};

// Numbered messages of one pass. The wording comes from the --edf catalogue
// when it has the number, else from the built-in text; the line layout from
// KVC_ERR_FORMAT / KVC_WARN_FORMAT / KVC_MSG_FORMAT, whose %{...%} groups
// drop the positions a message lacks (as the driver's formats do).
class Reporter {
 public:
  // Takes the common words ("<name>.exe", -W<n>, --edf=, --emax=) off the
  // front of words.
  Reporter(std::string pass, std::vector<std::string>& words);

  // Shows the message (unless it is a warning below the -W threshold).
  // A fatal message, or an error past --emax, ends the process with status 1.
  void report(int number, Kind kind, const std::string& text,
              const std::vector<std::string>& args, const Position& pos = {},
              int level = 1);
  void error(int number, const std::string& text, const std::vector<std::string>& args = {},
             const Position& pos = {}) {
    report(number, Kind::Error, text, args, pos);
  }
  void warning(int number, const std::string& text, const std::vector<std::string>& args = {},
               const Position& pos = {}, int level = 1) {
    report(number, Kind::Warning, text, args, pos, level);
  }
  int errors() const { return errors_; }

 private:
  struct Entry {
    Kind kind;
    int level;
    std::string text;
  };
  std::optional<Entry> lookup(int number) const;

  std::string pass_;
  std::string catalogue_;
  int threshold_ = 0;
  int emax_ = 0;
  int errors_ = 0;
  mutable bool loaded_ = false;
  mutable std::vector<std::optional<Entry>> entries_;
};

// Fills the printf-style conversions of text with the arguments in order
// (numeric conversions read their argument as a number); never reads past
// the arguments given.
std::string format_message(const std::string& text, const std::vector<std::string>& args);

// Whole-file helpers; read_file gives nothing when the file cannot be read.
std::optional<std::string> read_file(const std::string& path);
std::vector<std::string> split_lines(const std::string& text);
std::vector<std::string> split_words(const std::string& line);
bool write_file(const std::string& path, const std::string& text);
bool starts_with(const std::string& s, const std::string& prefix);
bool ends_with(const std::string& s, const std::string& suffix);
std::string lower(std::string s);

// A number as the tools and the driver write it: 0x1F, 01Fh, 0BFFh (the h
// suffix wins over a 0b prefix), 0b101, 'a', decimal, C's 017 and 10UL.
// It begins with a digit (or is a character constant): FFh is a name.
std::optional<std::uint64_t> parse_number(const std::string& text);
std::string hex(std::uint64_t value, int digits = 0);

// The address ranges of a linker class word (-ACLASS=...): LOW-HIGH items
// separated by commas, where LOW-HIGHxCOUNT stands for COUNT blocks of that
// size one after another. Nothing when an item is not of that form.
struct AddressSpan {
  std::uint64_t low = 0, high = 0;
  bool operator==(const AddressSpan&) const = default;
};
std::optional<std::vector<AddressSpan>> parse_ranges(const std::string& text);

// An Intel hex file of the data records (address, bytes), with an extended
// linear address record wherever the upper 16 address bits change.
using HexRecords = std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>>;
std::string intel_hex(const HexRecords& records);

}  // namespace passes

namespace passes {
// A file-name word as the driver passes it: a name holding blanks arrives
// enclosed in double quotes.
std::string unquote(const std::string& word);
// The directory part of a path ("" for a bare name) and the name part.
std::string dir_of(const std::string& path);
std::string base_of(const std::string& path);
// The name with its extension (from the last "." of the name part) replaced.
std::string with_ext(const std::string& path, const std::string& ext);

// A file name as the passes' text carries it (line markers, the parser's
// intermediate form, the assembler's file directive): in double quotes, a
// backslash or quote escaped by a backslash and a control byte written as
// three octal digits, as gcc's preprocessor writes names; every other byte,
// blanks and non-ASCII ones too, as it is.
std::string quote_name(const std::string& name);
// Reads a name so quoted that starts at text[pos] with its opening quote;
// pos ends after the closing quote. Nothing when there is no closing quote.
std::optional<std::string> read_quoted_name(const std::string& text, std::size_t& pos);

// A preprocessor line marker, '# LINE "FILE"' (blanks before the '#' and
// words after the name, such as gcc's flags, allowed; the name may be left
// out): the next line is line LINE of FILE.
struct LineMarker {
  int line = 0;
  std::optional<std::string> file;
};
std::optional<LineMarker> line_marker(const std::string& text);
}  // namespace passes
