// Command files and the words of standard input: the input is the file.
// It is read as "@file" reads it, as a pipe on standard input is read, and
// line by line as at a terminal.
//
// Properties: the command file and the pipe give the same words; no word is
// longer than the limit; the program-name place is empty.
#include <cstdint>
#include <string>
#include <vector>

#include "driver/core/run.h"
#include "driver/core/run_end.h"
#include "driver/options/argument_source.h"
#include "tests/fuzz/fuzz_support.h"

using namespace tolvex;

namespace {

void check_words(const std::vector<std::string>& words) {
  fuzz::require(!words.empty() && words[0].empty(), "no empty program-name place");
  for (const std::string& w : words) fuzz::require(w.size() <= max_word_length, "word beyond the limit");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);

  std::vector<std::string> piped;
  {
    Run run;
    fuzz::quiet_messages(run);
    FilePtr in = fuzz::memory_file(text);
    piped = getargs(run, in.get(), false, "TOLVEX");
    check_words(piped);
  }
  {
    Run run;
    fuzz::quiet_messages(run);
    const fuzz::ScratchFile file("command.txt", text);
    try {
      const std::vector<std::string> from_file =
          settle_arguments(run, {"tolvex", "main.c", "@" + file.path(), "-V"}, "TOLVEX");
      fuzz::require(from_file == piped, "the command file and the pipe give different words");
    } catch (const RunEnd&) {
      fuzz::broken("a readable command file ended the run");
    }
  }
  {
    Run run;
    fuzz::quiet_messages(run);
    FilePtr in = fuzz::memory_file(text);
    // A terminal gives one line at a time, until the input ends.
    for (int line = 0; line < 64 && !std::feof(in.get()); ++line) check_words(getargs(run, in.get(), true, "TOLVEX"));
  }
  return 0;
}
