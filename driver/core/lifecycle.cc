#include "driver/core/lifecycle.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "common/osdep.h"
#include "common/target_memory.h"
#include "driver/chip/target_layout.h"
#include "driver/config/configuration.h"
#include "driver/core/alloc.h"
#include "driver/core/file_names.h"
#include "driver/core/input_guard.h"
#include "driver/core/run.h"
#include "driver/core/run_end.h"
#include "driver/core/run_files.h"
#include "driver/diagnostics/pass_formats.h"
#include "driver/diagnostics/sarif_log.h"
#include "driver/options/handlers.h"
#include "driver/options/option_parser.h"
#include "driver/pipeline/build.h"
#include "driver/pipeline/dependency_files.h"
#include "driver/pipeline/runner.h"

namespace tolvex {
namespace {

int status_from_errors(const Run& run) {
  return run.diag.errors_reported() || run.outcome.failed_passes != 0 ? 1 : 0;
}

// Whether an option row was processed at least once in this run.
bool option_given(Run& run, OptionId id) {
  const OptionEntry* row = find_option(run.options, id);
  return row != nullptr && row->count > 0;
}

}  // namespace

std::optional<int> prepare_run(Run& run, int argc, char** argv) {
  start_run(run, argc, argv);

  Diagnostics& diag = run.diag;
  diag.set_program_name("driver");
  diag.set_message_output(print_to_stderr);
  diag.set_error_limit(20);
  diag.set_message_formats(nullptr, nullptr, nullptr);

  read_language(run);
  choose_catalogue(run, true);
  diag.set_message_position(MessagePosition{});

  if (argc <= 1) {
    show_banner(run);
    if (stdin_is_terminal()) {
      diag.alert(Msg::NoArguments, "TOLVEX");
      return status_from_errors(run);
    }
    // The option parser reads the words from the pipe or file.
    std::fputs("Enter TOLVEX --HELP for help\n", stdout);
    std::fflush(stdout);
  }

  const bool stopped = parse_options(
      run, run.state.command_words, [&run](const std::string& word) { classify_input(run, word); }, "TOLVEX");
  // The messages are kept from the start for a log the options might ask for.
  if (!run.state.sarif_file) diag.message_log().stop();
  // A stopping option has done the whole job; an error it reported still
  // makes the run a failure, and an interrupt during it an interrupted run.
  if (stopped) {
    if (interrupted()) return 2;
    return diag.errors_reported() ? 1 : 0;
  }

  check_settings(run);
  settle_build_state(run);
  // Build tools take the status for the whole answer: in the gcc message
  // mode a wrong option stops the run before any pass runs and any output
  // is written, as gcc does.
  if (run.settings.ide == Ide::Gcc && diag.errors_reported()) return 1;
  open_deferred_error_file(run);
  return std::nullopt;
}

namespace {

// Everything from start-up to the end of the build; returns the status the
// exit path is entered with.
int run_driver(Run& run, int argc, char** argv, CommandRunner* runner) {
  if (const std::optional<int> ended = prepare_run(run, argc, argv)) return *ended;
  PassRunners runners(run, runner);
  build_all(run, runners.first());
  // An interrupt that came while the driver itself was working.
  if (interrupted()) return 2;
  return status_from_errors(run);
}

// A run whose output could not all be written (a closed pipe, a full disk)
// has not done its whole job: it does not end with success.
int with_output_check(int status) {
  const bool flushed = std::fflush(stdout) == 0 && std::fflush(stderr) == 0;
  if (status == 0 && (!flushed || std::ferror(stdout) || std::ferror(stderr))) return 1;
  return status;
}

int report_exhausted_memory(Run& run) {
  try {
    run.diag.fatal(Msg::OutOfMemory, failed_allocation_size());
  } catch (const RunEnd&) {
    // The message ends the run; the exit path follows here.
  } catch (const std::bad_alloc&) {
    // Not even the message could be composed.
  }
  return 1;
}

}  // namespace

void print_to_stderr(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void start_run(Run& run, int argc, char** argv) {
  BuildState& st = run.state;
  st.err_format = "%s (error)";
  st.warn_format = "%s (warning)";
  st.msg_format = "%s";
  st.command_words.clear();
  st.command_words.reserve(static_cast<std::size_t>(argc > 0 ? argc : 0));
  for (int i = 0; i < argc; ++i) st.command_words.emplace_back(argv[i] ? argv[i] : "");
  char version[32];
  std::snprintf(version, sizeof version, "%d.%02d", version_major, version_minor);
  st.version_string = version;
  apply_start_defaults(run);
}

void show_banner(Run& run) {
  if (run.state.banner_shown) return;
  run.state.banner_shown = true;
  if (run.settings.quiet) return;
  run.diag.print_line("KORVANE Tolvex COMPILER (Microchip dsPIC) V" + run.state.version_string);
}

void check_settings(Run& run) {
  DriverSettings& s = run.settings;
  BuildState& st = run.state;

  // --asopt / --copt take over from --opt; --opt=all (the default) means
  // global C optimisation at level 9 plus assembler optimisation.
  if (option_given(run, OptionId::asopt) || option_given(run, OptionId::copt) || s.asopt || s.copt.any())
    s.opt = (s.asopt ? Optimisations(Optimisation::Assembler) : Optimisations()) | s.copt;
  else if (s.opt.has(Optimisation::All))
    s.opt = Optimisations(Optimisation::CLevel9) | Optimisation::Assembler;

  if (s.debugger == Debugger::Icd2) st.preprocessor_options.emplace_back("-D__MPLAB_ICD2__");

  if (st.input_count == 0 && !s.setoption_mode) run.diag.alert(Msg::NoInputFiles);

  if (s.ide == Ide::Korvide) {
    export_pass_formats(run, "Error #%n: %f; %l: %s (col %c)", "Warning #%n: %f; %l: %s (col %c)",
                        "Advisory #%n: %f; %l: %s (col %c)");
  }

  if (s.getoption_mode && s.setoption_mode) run.diag.alert(Msg::GetoptionWithSetoption);
  // The passes are told of an identifier length only above their own.
  if (s.ident_length < default_ident_length) s.ident_length = default_ident_length;

  BuildPlan& plan = run.plan;
  plan.output_dir = output_dir(run);

  // A map file asked for with -M or --mapfile is an output of its own and
  // stays; otherwise the linker writes a temporary one for the summaries.
  std::optional<std::string> kept_map;
  if (st.map_requested) {
    if (st.requested_map_file && !st.requested_map_file->empty())
      kept_map = st.requested_map_file;
    else
      kept_map = output_name_with_ext(run, "map");
  }
  if (kept_map) {
    plan.temp_map_file.reset();
    plan.map_file = *kept_map;
  } else {
    plan.temp_map_file = new_temp_name(run);
    plan.map_file = *plan.temp_map_file;
  }
  plan.symbol_file = symbol_file_name(run);

  if (s.warn_level != 0) plan.warn_option = "-W" + std::to_string(s.warn_level);
  if (records_dependencies(run)) {
    plan.dependency_list = new_temp_name(run);
    run.files.add_temporary(*plan.dependency_list);
  }

  target_layout(run);

  if (run.outcome.failed_passes == 0 && !s.compile_to_asm && !s.compile_to_object && !s.scandep) {
    if (st.data_space && space_available(*st.data_space) == 0) run.diag.alert(Msg::NoDataMemory);
    if (st.program_space && space_available(*st.program_space) == 0) run.diag.alert(Msg::NoProgramMemory);
  }
}

void settle_build_state(Run& run) {
  BuildState& st = run.state;
  // User macros and include directories come before the installation's
  // headers, so the user's own headers are found first.
  std::vector<PreprocessorWord> user_words = st.user_preprocessor_words;
  std::stable_sort(user_words.begin(), user_words.end(),
                   [](const PreprocessorWord& a, const PreprocessorWord& b) { return a.position < b.position; });
  for (const auto& w : user_words) st.preprocessor_options.push_back(w.word);
  st.preprocessor_options.push_back(st.system_include_option);
  // The standard psects and what they hold, for the usage reports.
  describe_psects(run);
}

int driver_exit(Run& run, int status) {
  if (status == 0 && run.outcome.failed_passes != 0) status = 1;
  // The files of the run have one owner, which knows what goes.
  if (run.state.run_initialised) {
    try {
      run.files.remove_at_exit(run);
    } catch (const std::bad_alloc&) {
      // The temporary names go at process end in any case.
    }
  }
  run.state.chip.reset();
  run.conf.close();
  return status;
}

int driver_main(int argc, char** argv) {
  ignore_broken_pipe();
  auto run = std::make_unique<Run>();
  const int status = run_whole(*run, argc, argv, nullptr);
  // The run's records live until the process ends, which takes their memory
  // back at once: taking a large memory map apart record by record would
  // only cost time (clang's driver keeps its compiler the same way).
  static Run* const kept_until_exit = run.release();
  (void)kept_until_exit;
  return status;
}

int run_whole(Run& run, int argc, char** argv, CommandRunner* runner) {
  int status = 0;
  try {
    status = run_driver(run, argc, argv, runner);
  } catch (const RunEnd& end) {
    // --setup ends the process before anything needs cleaning up.
    if (!end.cleanup) return with_output_check(end.status);
    status = end.status;
  } catch (const std::bad_alloc&) {
    status = report_exhausted_memory(run);
  }
  status = driver_exit(run, status);
  return with_output_check(write_sarif_log(run, status));
}

}  // namespace tolvex
