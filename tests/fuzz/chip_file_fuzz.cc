// The chip-information file, with the memory layout and the linker words
// made from the chip found. The first line of the input is the chip name to
// look up (after a tab, "i" selects the ICD2 debugger); the rest is the file.
// The file is also listed as --chipinfo lists it.
#include <cstdint>
#include <string>

#include "common/target_memory.h"
#include "driver/chip/chip_file.h"
#include "driver/chip/linker_class_words.h"
#include "driver/chip/target_layout.h"
#include "driver/core/run.h"
#include "driver/core/run_end.h"
#include "driver/pipeline/command.h"
#include "tests/fuzz/fuzz_support.h"

using namespace tolvex;

namespace {

const std::string chip_path = "chip.ini";

void check_linker_words(const Command& args) {
  for (const CommandWord& w : args.words) fuzz::require(!w.text.empty(), "empty linker word");
}

void look_up(std::string_view name, std::string_view file, bool icd2) {
  Run run;
  fuzz::quiet_messages(run);
  fuzz::initialise_quiet_run(run);
  if (icd2) run.settings.debugger = Debugger::Icd2;
  try {
    run.state.chip = chip_read(file, chip_path, name, run.diag, run.chip_range_hook, nullptr);
    if (!run.state.chip) return;
    target_layout(run);
    // What the final link stage asks of the layout, in its order.
    run.target.altvectors_used = true;
    reserve_altvectors(run);
    Command args(PassId::Lnkr);
    for (MemorySpace* space : {run.state.program_space, run.state.data_space})
      for (std::string& word : space_linker_options(*space)) args.add_settable(std::move(word));
    layout_linker_options(run, args);
    check_linker_words(args);
    describe_psects(run);
    space_available(*run.state.program_space);
    space_available(*run.state.data_space);
  } catch (const RunEnd&) {
    // A fatal message about the file: a normal outcome.
  }
}

void list(std::string_view file) {
  Run run;
  fuzz::quiet_messages(run);
  fuzz::initialise_quiet_run(run);
  const ChipCallback each = [](const ChipRecord& chip) {
    fuzz::require(!chip.name.empty(), "chip listed without a name");
    for (const AddressRange& r : chip.ranges) fuzz::require(r.lo <= r.hi, "chip range upside down");
    return 0;
  };
  try {
    chip_read(file, chip_path, "", run.diag, run.chip_range_hook, &each);
  } catch (const RunEnd&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [params, file] = fuzz::first_line(fuzz::as_text(data, size));
  const auto tab = params.find('\t');
  const std::string_view name = params.substr(0, tab);
  const bool icd2 = tab != std::string_view::npos && params.substr(tab).find('i') != std::string_view::npos;
  look_up(name, file, icd2);
  list(file);
  return 0;
}
