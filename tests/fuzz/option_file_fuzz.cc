// --setoption files: the first line of the input is the pass (a digit, taken
// modulo the eight passes that have option sets), the rest is the file. Its
// words take the places of the pass's settable words.
//
// Properties: every byte but the line ends becomes part of a word, no word
// is longer than the limit; merging keeps the pass's own words and gives
// every read word a place; what --getoption writes from the words reads
// back as the same words.
#include <cstdint>
#include <string>

#include "driver/core/run.h"
#include "driver/core/run_end.h"
#include "driver/pipeline/command.h"
#include "driver/pipeline/option_files.h"
#include "tests/fuzz/fuzz_support.h"

using namespace tolvex;

namespace {

constexpr std::size_t option_line_limit = 255;
constexpr int passes_with_option_sets = 8;

std::vector<std::string> texts(const Command& args) {
  std::vector<std::string> out;
  for (const CommandWord& w : args.words) out.push_back(w.text);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [params, body] = fuzz::first_line(fuzz::as_text(data, size));
  const int digit = params.empty() ? 0 : static_cast<unsigned char>(params[0]);
  const auto pass = static_cast<PassId>(digit % passes_with_option_sets);
  const auto slot = static_cast<std::size_t>(pass);

  Run run;
  fuzz::quiet_messages(run);
  const fuzz::ScratchFile file("options.txt", body);
  try {
    run.state.setoption_files.at(slot) = file.path();
    const Command from = read_option_file(run, pass);
    std::size_t chars = 0;
    for (const CommandWord& w : from.words) {
      fuzz::require(w.text.size() <= option_line_limit, "option word beyond the limit");
      fuzz::require(w.text.find('\n') == std::string::npos, "line end in an option word");
      fuzz::require(!w.settable, "a read word is marked settable");
      chars += w.text.size();
    }
    std::size_t line_ends = 0;
    for (char c : body) line_ends += c == '\n';
    fuzz::require(chars == body.size() - line_ends, "bytes of the option file were lost");

    Command args(pass);
    args.add("-q");
    args.add_settable("-O");
    args.add_settable("-Zg9");
    args.add("main.c");
    merge_option_words(args, from);
    fuzz::require(args.words.size() == 2 + from.words.size(), "merging lost or added words");
    fuzz::require(args.words.front().text == "-q" && args.words.back().text == "main.c",
                  "the pass's own words moved");

    // A C string holds no NUL: such a word cannot be written whole.
    if (body.find('\0') != std::string_view::npos) return 0;
    Command settable(pass);
    for (const CommandWord& w : from.words) settable.add_settable(w.text);
    const fuzz::ScratchFile written("written.txt", "");
    run.state.getoption_files.at(slot) = written.path();
    run.state.setoption_files.at(slot) = written.path();
    write_option_file(run, settable);
    fuzz::require(texts(read_option_file(run, pass)) == texts(from), "--getoption words do not read back");
  } catch (const RunEnd&) {
    fuzz::broken("a readable option file ended the run");
  }
  return 0;
}
