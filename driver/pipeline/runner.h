// Running pass commands. The compile sequence hands every command to one
// CommandRunner; which runner that is decides whether a process starts
// (ProcessRunner), whether the command is only shown (EchoRunner, -V and
// --noexec) or whether it only meets an option file (OptionFileRunner,
// --getoption and --setoption). Tests put a runner of their own in.
#pragma once

#include <memory>

#include "driver/pipeline/command.h"

namespace tolvex {

struct Run;

class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  // Runs the command; true when it succeeded or nothing was to run.
  virtual bool run(const Command& command) = 0;
};

// Starts the pass from the installation's bin directory and waits for it.
// An interrupt that came before it starts, or while it ran, ends the run
// (status 2). A pass that cannot start is message 900; one that fails is
// message 908 unless the messages go to a tool.
class ProcessRunner final : public CommandRunner {
 public:
  explicit ProcessRunner(Run& run) : run_(run) {}
  bool run(const Command& command) override;

 private:
  Run& run_;
};

// Prints the command line as a shell reads it back (the program, then the
// words after the program-name word), then hands the command on; without a
// next runner (--noexec) the command counts as run. The dry run and the
// real run print the same text.
class EchoRunner final : public CommandRunner {
 public:
  EchoRunner(bool print, CommandRunner* next) : print_(print), next_(next) {}
  bool run(const Command& command) override;

 private:
  bool print_;
  CommandRunner* next_;
};

// --getoption writes the settable words of a pass that has an option file
// into that file and runs nothing. --setoption puts the lines of the pass's
// option file in the place of its settable words and hands the command on.
// Passes without an option file go on unchanged.
class OptionFileRunner final : public CommandRunner {
 public:
  OptionFileRunner(Run& run, CommandRunner* next) : run_(run), next_(next) {}
  bool run(const Command& command) override;

 private:
  Run& run_;
  CommandRunner* next_;
};

// The runners a run's options ask for, chained.
class PassRunners {
 public:
  explicit PassRunners(Run& run);
  CommandRunner& first() { return *first_; }

 private:
  std::unique_ptr<ProcessRunner> process_;
  std::unique_ptr<EchoRunner> echo_;
  std::unique_ptr<OptionFileRunner> option_files_;
  CommandRunner* first_ = nullptr;
};

// Runs one command through the runner: a command holding a word cut by
// format_word is refused (message 1145 for each); a failure counts in
// failed_passes.
bool run_command(Run& run, CommandRunner& runner, const Command& command);

}  // namespace tolvex
