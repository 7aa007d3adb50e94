// The linker's map file and the three usage reports: the input is a map
// file, read into the layout of a real chip (30F6014) as after a link; the
// psect and memory maps are printed from it, and the hex map from the same
// text read as the hex merger's log.
#include <cstdint>

#include "driver/chip/target_layout.h"
#include "driver/core/run.h"
#include "driver/core/run_end.h"
#include "driver/reports/map_reader.h"
#include "driver/reports/usage_reports.h"
#include "tests/fuzz/fuzz_support.h"

using namespace tolvex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  Run run;
  fuzz::quiet_messages(run);
  fuzz::initialise_quiet_run(run);
  try {
    fuzz::lay_out_real_chip(run);
    {
      FilePtr map = fuzz::memory_file(text);
      read_map_file(map.get(), run.state.memory_spaces, run.diag);
    }
    describe_psects(run);
    print_psect_map(fuzz::null_output(), run.state.memory_spaces);
    print_memory_map(fuzz::null_output(), run.state.memory_spaces);
    FilePtr log = fuzz::memory_file(text);
    print_hex_map(fuzz::null_output(), log.get());
  } catch (const RunEnd&) {
    // The map reader's messages never end the run, but the error limit does.
  }
  return 0;
}
