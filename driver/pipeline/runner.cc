#include "driver/pipeline/runner.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/osdep.h"
#include "driver/core/run.h"
#include "driver/core/run_end.h"
#include "driver/pipeline/option_files.h"

namespace tolvex {

bool ProcessRunner::run(const Command& command) {
  const std::string path = command_program(command);
  std::vector<std::string> argv;
  for (const std::string& w : command_argv(command)) argv.push_back(quote_if_spaces(w));

  // An interrupt that came between two passes stops the run before the next.
  if (interrupted()) end_run(2);
  std::fflush(stdout);
  std::fflush(stderr);
  SpawnResult result;
  if (command.program) {
    result = spawn_wait(path, argv);
  } else {
    // No installation directory: there is no program to start.
    result.status = -1;
    result.error = std::strerror(ENOENT);
  }
  if (interrupted()) end_run(2);

  if (result.status == -1) run_.diag.alert(Msg::CannotRunPass, path, result.error);
  if (result.status != 0 && !run_.settings.tool_formats) run_.diag.alert(Msg::PassFailed, result.status);
  return result.status == 0;
}

bool EchoRunner::run(const Command& command) {
  if (print_) {
    // The plain words, each quoted once for the shell; the child gets them
    // prepared for its own command line.
    const std::vector<std::string> argv = command_argv(command);
    std::string line = quote_for_shell(command_program(command));
    for (std::size_t i = 1; i < argv.size(); ++i) {
      line += ' ';
      line += quote_for_shell(argv[i]);
    }
    line += '\n';
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
  }
  return next_ ? next_->run(command) : true;
}

bool OptionFileRunner::run(const Command& command) {
  const auto pass = static_cast<std::size_t>(command.pass);
  if (run_.settings.getoption_mode) {
    if (run_.state.getoption_files.at(pass)) write_option_file(run_, command);
    return true;
  }
  if (!run_.state.setoption_files.at(pass)) return next_->run(command);
  Command merged = command;
  merge_option_words(merged, read_option_file(run_, command.pass));
  return next_->run(merged);
}

PassRunners::PassRunners(Run& run) {
  const DriverSettings& s = run.settings;
  CommandRunner* next = nullptr;
  if (!s.noexec && !s.getoption_mode) {
    process_ = std::make_unique<ProcessRunner>(run);
    next = process_.get();
  }
  if (s.verbose || s.noexec) {
    echo_ = std::make_unique<EchoRunner>(s.verbose, next);
    next = echo_.get();
  }
  if (s.getoption_mode || s.setoption_mode) {
    option_files_ = std::make_unique<OptionFileRunner>(run, next);
    next = option_files_.get();
  }
  first_ = next;
}

bool run_command(Run& run, CommandRunner& runner, const Command& command) {
  // A cut word would name the wrong file: the pass never sees it.
  std::size_t cut = command.cut_words();
  if (cut == 0 && !run.settings.getoption_mode)
    for (const Word& w : command.common) cut += w.cut ? 1 : 0;
  if (cut != 0) {
    for (std::size_t i = 0; i < cut; ++i) run.diag.alert(Msg::WordCut);
    ++run.outcome.failed_passes;
    return false;
  }
  const bool ok = runner.run(command);
  if (!ok) ++run.outcome.failed_passes;
  return ok;
}

}  // namespace tolvex
