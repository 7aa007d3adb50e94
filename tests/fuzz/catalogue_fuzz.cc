// The message catalogue: the input is a catalogue file. It is parsed, every
// entry is formatted, and the diagnostics read it from a file and raise its
// numbers as the driver would (also as the English fallback of another
// language).
#include <cstdint>
#include <vector>

#include "driver/core/run_end.h"
#include "driver/diagnostics/catalogue.h"
#include "driver/diagnostics/diagnostics.h"
#include "driver/diagnostics/message_format.h"
#include "tests/fuzz/fuzz_support.h"

using namespace tolvex;

namespace {

// Values of every kind, and a text that holds conversions itself.
const MsgArgs sample_args = msg_args("main.c", 42, -7, 2.5, 'x', "%s%n%m", 0xFFFFFFFFu);

// A bound on the lines parse_catalogue can see: one per line end, one for a
// last line without one, and one per 255 characters of a longer line.
unsigned line_bound(std::string_view text) {
  unsigned ends = 0;
  for (char c : text) ends += c == '\n';
  return ends + 1 + static_cast<unsigned>(text.size() / 255);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);

  Catalogue catalogue;
  std::vector<unsigned> malformed;
  parse_catalogue(text, catalogue, [&](unsigned line) { malformed.push_back(line); });
  const unsigned bound = line_bound(text);
  for (std::size_t i = 0; i < malformed.size(); ++i) {
    fuzz::require(malformed[i] >= 1 && malformed[i] <= bound, "malformed line outside the text");
    fuzz::require(i == 0 || malformed[i] > malformed[i - 1], "malformed lines out of order");
  }

  std::vector<unsigned> numbers;
  for (unsigned n = 0; n <= max_message_number + 1; ++n) {
    const MessageEntry* entry = catalogue.find(n);
    if (!entry) continue;
    fuzz::require(n <= max_message_number, "entry beyond the highest number");
    fuzz::require(entry->number == n, "entry stored under another number");
    std::size_t taken = 0;
    format_message_text(entry->text, sample_args, "No such file or directory", &taken);
    numbers.push_back(n);
  }

  // The same text read by the diagnostics from a file, in both roles.
  const fuzz::ScratchFile file("catalogue.txt", text);
  for (const bool as_english : {false, true}) {
    Diagnostics diag;
    diag.set_message_output([](std::string_view line) {
      fuzz::require(!line.empty() && line.back() == '\n', "message line without its end");
      fuzz::require(line.size() <= message_line_limit, "message line beyond the limit");
    });
    diag.set_error_limit(1000);
    if (as_english) {
      diag.set_english_catalogue(file.path());
    } else {
      fuzz::require(diag.open_catalogue(file.path()), "catalogue file does not open");
    }
    std::size_t raised = 0;
    for (unsigned n : numbers) {
      if (++raised > 64) break;
      try {
        diag.report(n, sample_args);
      } catch (const RunEnd&) {
        // A fatal entry ends the run: a normal outcome.
      }
    }
    try {
      diag.report(max_message_number + 1, sample_args);  // never in a catalogue
    } catch (const RunEnd&) {
    }
  }
  return 0;
}
