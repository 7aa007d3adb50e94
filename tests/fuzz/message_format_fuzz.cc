// The message formatter: catalogue text with the message's values, and the
// line formats of KVC_ERR_FORMAT and its kin (outside text as well). The
// first line of the input is the text; each further line is one value:
// "i<decimal>", "u<decimal>", "f<number>" or any other text.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "driver/core/run_end.h"
#include "driver/diagnostics/diagnostics.h"
#include "driver/diagnostics/message_format.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/unit/test_support.h"

using namespace tolvex;
using tolvex::testing::valid_utf8;

namespace {

constexpr std::size_t max_values = 16;

MsgArg value_of(std::string_view line) {
  const std::string rest(line.substr(line.empty() ? 0 : 1));
  if (!line.empty()) {
    switch (line[0]) {
      case 'i':
        return std::strtoll(rest.c_str(), nullptr, 10);
      case 'u':
        return std::strtoull(rest.c_str(), nullptr, 10);
      case 'f':
        return std::strtod(rest.c_str(), nullptr);
      default:
        break;
    }
  }
  return std::string(line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [text, rest] = fuzz::first_line(fuzz::as_text(data, size));
  MsgArgs args;
  for (std::string_view line : fuzz::lines_of(rest)) {
    if (args.size() == max_values) break;
    args.push_back(value_of(line));
  }

  errno = 0;
  std::size_t taken = 0;
  const std::string words = format_message_text(text, args, "No such file or directory", &taken);

  // Shortening never splits a character of well-formed text, and keeps a
  // prefix within the limit.
  for (std::size_t max : {std::size_t{0}, std::size_t{1}, words.size() / 2, std::size_t{511}}) {
    std::string cut = words;
    truncate_utf8(cut, max);
    fuzz::require(cut.size() <= max || cut.size() == words.size(), "truncate_utf8 beyond the limit");
    fuzz::require(words.compare(0, cut.size(), cut) == 0, "truncate_utf8 not a prefix");
    if (valid_utf8(words)) fuzz::require(valid_utf8(cut), "truncate_utf8 split a character", words);
  }

  // The text as the line format of every kind, in the custom format mode.
  Diagnostics diag;
  diag.set_message_output([](std::string_view line) {
    fuzz::require(!line.empty() && line.back() == '\n', "message line without its end");
    fuzz::require(line.size() <= message_line_limit, "message line beyond the limit");
  });
  diag.set_error_limit(1000);
  const std::string format(text);
  diag.set_message_formats(format.c_str(), format.c_str(), format.c_str());
  diag.set_program_name("driver");
  diag.set_message_position(MessagePosition{"main.c", 12u, 3u, 10u});
  for (const bool custom : {true, false}) {
    diag.set_custom_format_mode(custom);
    for (const char* kind : {"E", "0", "-9", "M", "x", "", "F"}) {
      try {
        diag.report_text(kind, text, args);
      } catch (const RunEnd&) {
        // A fatal kind ends the run: a normal outcome.
      }
    }
  }
  return 0;
}
