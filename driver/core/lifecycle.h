// One run of the driver from entry to exit.
#pragma once

#include <string_view>

namespace tolvex {

struct Run;

class CommandRunner;

// The process entry: runs everything and returns the exit status.
int driver_main(int argc, char** argv);
// One whole run in `run`, from start-up through the exit path, with every
// pass command going to `runner` (none: the runners the options ask for).
int run_whole(Run& run, int argc, char** argv, CommandRunner* runner);
// Start values, command_words, version_string, option defaults.
void start_run(Run& run, int argc, char** argv);
// The checks that run once all options are known.
void check_settings(Run& run);
// The exit path: removes the driver's intermediate files (unless --nodel),
// releases the chip and the configuration, and gives the final status.
int driver_exit(Run& run, int status);
void show_banner(Run& run);
// The diagnostics output of the driver: the text unchanged on standard error.
void print_to_stderr(std::string_view text);

}  // namespace tolvex
