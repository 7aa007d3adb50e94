// One run of the driver from entry to exit.
#pragma once

#include <optional>
#include <string_view>

namespace tolvex {

struct Run;

class CommandRunner;

// The process entry: runs everything and returns the exit status.
int driver_main(int argc, char** argv);
// One whole run in `run`, from start-up through the exit path, with
// `runner` (when given) in the place of the process runner: it gets every
// command a pass would run, or a dry run shows.
int run_whole(Run& run, int argc, char** argv, CommandRunner* runner);
// Everything before the build: start-up, the options and file arguments,
// the checks that follow them. The status the run ends with when it is over
// before any build (a stopping option, no arguments at a terminal, an
// option error in the gcc message mode); none when the build is to come.
std::optional<int> prepare_run(Run& run, int argc, char** argv);
// Start values, command_words, version_string, option defaults.
void start_run(Run& run, int argc, char** argv);
// The checks that run once all options are known: they settle the settings
// (the optimisation bits, the identifier length), name the run-wide files
// (map, symbol file, the dependency list) and lay out the target's memory.
void check_settings(Run& run);
// What the build reads of the state and the options leave to settle: the
// preprocessor's words in their final order, the standard psects of the
// usage reports.
void settle_build_state(Run& run);
// The exit path: removes the driver's intermediate files (unless --nodel),
// releases the chip and the configuration, and gives the final status.
int driver_exit(Run& run, int status);
void show_banner(Run& run);
// The diagnostics output of the driver: the text unchanged on standard error.
void print_to_stderr(std::string_view text);

}  // namespace tolvex
