// The linker's symbol file and the start-up module written from it. The
// first line of the input holds up to four hexadecimal numbers: the
// --runtime bits (default 1000F), the large model (non-zero), --ide (1
// korvide, 2 mplab) and the chip (odd: 33FJ128GP706, with the dsPIC33F
// vector layout; else 30F6014); the rest is the symbol file, read into the
// layout of that real chip as the final link stage reads it.
//
// Properties: the module is written whole for both stages (it ends with the
// jump to main), and every name of the table keeps a value.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "driver/core/run.h"
#include "driver/core/run_end.h"
#include "driver/startup/startup_module.h"
#include "tests/fuzz/fuzz_support.h"

using namespace tolvex;

namespace {

constexpr std::string_view module_end = "\tgoto\t_main\n\n\tend\tstart\n";

struct Settings {
  std::uint32_t runtime = 0x1000F;
  std::uint32_t large_model = 0;
  std::int32_t ide = 0;
  bool dspic33f = false;
};

Settings settings_of(std::string_view line) {
  Settings s;
  const std::string text(line);
  const char* p = text.c_str();
  unsigned long values[4] = {s.runtime, 0, 0, 0};
  for (unsigned long& v : values) {
    char* end = nullptr;
    const unsigned long read = std::strtoul(p, &end, 16);
    if (end == p) break;
    v = read;
    p = end;
  }
  s.runtime = static_cast<std::uint32_t>(values[0]);
  s.large_model = values[1] != 0;
  s.ide = static_cast<std::int32_t>(values[2] % 3);
  s.dspic33f = values[3] % 2 != 0;
  return s;
}

std::string write_module(Run& run, bool prelink) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* out = ::open_memstream(&text, &size);
  if (!out) fuzz::broken("open_memstream failed");
  write_startup_header(run, out, prelink);
  write_startup_module(run, out);
  std::fclose(out);
  std::string module(text, size);
  std::free(text);
  return module;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [params, symbols] = fuzz::first_line(fuzz::as_text(data, size));
  const Settings settings = settings_of(params);

  Run run;
  fuzz::quiet_messages(run);
  fuzz::initialise_quiet_run(run);
  try {
    fuzz::lay_out_real_chip(run, settings.dspic33f ? "33FJ128GP706" : "30F6014");
    run.settings.runtime = RuntimeItems::from_bits(settings.runtime);
    run.settings.memory_model = settings.large_model ? MemoryModel::Large : MemoryModel::Small;
    run.settings.ide = static_cast<Ide>(settings.ide);
    run.state.version_string = "9.50";
    run.state.command_words = {"tolvex", settings.dspic33f ? "--chip=33FJ128GP706" : "--chip=30F6014", "main.c"};

    const std::string prelink = write_module(run, true);
    fuzz::require(prelink.ends_with(module_end), "prelink module cut short");

    const fuzz::ScratchFile file("main.sym", symbols);
    fuzz::require(read_symbol_file(run, file.path()), "a readable symbol file was not read");
    fuzz::require(run.startup.symbols.size() == startup_symbol_table(selected_vector_layout(run)).size(),
                  "the symbol table changed names");
    const std::string final_module = write_module(run, false);
    fuzz::require(final_module.ends_with(module_end), "final module cut short");
  } catch (const RunEnd&) {
    // The error limit: a normal outcome.
  }
  return 0;
}
