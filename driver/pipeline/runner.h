// Running the jobs of a plan. The scheduler hands every pass command and
// every step of the driver to one CommandRunner; which runner that is
// decides whether a process starts (ProcessRunner), whether the command is
// only shown (EchoRunner, -V and --noexec) or whether it only meets an
// option file (OptionFileRunner, --getoption and --setoption), and whether
// the steps that read and write the build's files are taken. Runners that
// only show or record commands finish each at once, so the scheduler never
// starts a second job beside them; tests put a runner of their own in.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/osdep.h"
#include "driver/pipeline/command.h"
#include "driver/pipeline/job_graph.h"
#include "driver/pipeline/job_output.h"

namespace tolvex {

struct Run;
class Diagnostics;

// How a pass job ended.
struct PassResult {
  JobId job = 0;
  bool ok = true;
  // The pass really ran (and wrote its outputs), as opposed to being
  // shown, recorded or met with an option file.
  bool ran = false;
  int status = 0;     // the process's exit status; -1 when it could not start
  std::string error;    // the system's text when it could not start,
  std::string program;  // and the program that could not
};

class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  // Whether another pass may start now beside those running.
  virtual bool can_start() = 0;
  // Starts the pass of a job; what it prints goes to `out`, which stays
  // valid until the job's result has been finished.
  virtual void start(JobId job, const Command& command, JobOutput& out) = 0;
  // A job that has ended; none when none runs.
  virtual std::optional<PassResult> wait() = 0;
  // At the job's turn, in plan order: the messages its end calls for.
  virtual void finish(const PassResult&) {}
  // Takes a step of the driver's, or leaves it (a step that reads or
  // writes the build's files, in a run whose passes do not run); the
  // result's `ran` tells which.
  virtual StepResult take(const Step& step, const StepContext& context) = 0;
  // Stops every running pass and reaps it.
  virtual void abort() {}
};

// A runner that deals with each command at once: run() answers it, and
// the scheduler gets the answer back from wait().
class ImmediateRunner : public CommandRunner {
 public:
  bool can_start() override { return answers_.empty(); }
  void start(JobId job, const Command& command, JobOutput& out) override;
  std::optional<PassResult> wait() override;
  StepResult take(const Step& step, const StepContext& context) override;

 protected:
  // True when the command succeeded.
  virtual bool run(const Command& command, JobOutput& out) = 0;
  // Whether the steps that read and write the build's files are taken.
  virtual bool takes_build_steps() const { return true; }

 private:
  std::deque<PassResult> answers_;
};

// Starts passes from the installation's bin directory: up to `slots` at
// once, each beyond the first only with a token of the GNU make jobserver
// the driver runs under, when there is one. A pass that cannot start is
// message 900; one that fails is message 908 unless the messages go to a
// tool.
class ProcessRunner final : public CommandRunner {
 public:
  ProcessRunner(Diagnostics& diag, bool report_failures, std::size_t slots, JobTokens* tokens);
  ~ProcessRunner() override;
  bool can_start() override;
  void start(JobId job, const Command& command, JobOutput& out) override;
  std::optional<PassResult> wait() override;
  void finish(const PassResult& result) override;
  StepResult take(const Step& step, const StepContext& context) override;
  void abort() override;

 private:
  void give_back_spare_tokens();

  Diagnostics& diag_;
  bool report_failures_;
  std::size_t slots_;
  JobTokens* tokens_;  // none: no jobserver
  std::size_t tokens_held_ = 0;
  PassProcesses processes_;
  std::deque<PassResult> not_started_;
};

// Prints the command line as a shell reads it back (the program, then the
// words after the program-name word), then hands the command on; without a
// next runner the command counts as run. In a dry run (--noexec) only the
// steps that print are taken. The dry run and the real run print the same
// text.
class EchoRunner final : public CommandRunner {
 public:
  // `to_error`: the lines go to standard error (standard output is a JSON
  // report for a program to read).
  EchoRunner(bool print, CommandRunner* next, bool dry, bool to_error = false)
      : print_(print), dry_(dry), to_error_(to_error), next_(next) {}
  bool can_start() override;
  void start(JobId job, const Command& command, JobOutput& out) override;
  std::optional<PassResult> wait() override;
  void finish(const PassResult& result) override;
  StepResult take(const Step& step, const StepContext& context) override;
  void abort() override;

 private:
  bool print_;
  bool dry_;
  bool to_error_;
  CommandRunner* next_;
  std::deque<PassResult> shown_;
};

// --getoption writes the settable words of a pass that has an option file
// into that file and runs nothing (nor any step that reads or writes the
// build's files). --setoption puts the lines of the pass's option file in
// the place of its settable words and hands the command on. Passes without
// an option file go on unchanged.
class OptionFileRunner final : public CommandRunner {
 public:
  OptionFileRunner(Run& run, CommandRunner* next) : run_(run), next_(next) {}
  bool can_start() override;
  void start(JobId job, const Command& command, JobOutput& out) override;
  std::optional<PassResult> wait() override;
  void finish(const PassResult& result) override;
  StepResult take(const Step& step, const StepContext& context) override;
  void abort() override;

 private:
  Run& run_;
  CommandRunner* next_;
  std::deque<PassResult> written_;
};

// The runners a run's options ask for, chained. `passes`, when given, takes
// the process runner's place (a test's fake): it gets every command a pass
// would run, and in a dry run every command shown.
class PassRunners {
 public:
  explicit PassRunners(Run& run, CommandRunner* passes = nullptr);
  ~PassRunners();
  CommandRunner& first() { return *first_; }

 private:
  std::unique_ptr<JobTokens> tokens_;
  std::unique_ptr<ProcessRunner> process_;
  std::unique_ptr<EchoRunner> echo_;
  std::unique_ptr<OptionFileRunner> option_files_;
  CommandRunner* first_ = nullptr;
};

// The number of passes a run may run at once: --jobs, or 1.
std::size_t pass_slots(const Run& run);

}  // namespace tolvex
