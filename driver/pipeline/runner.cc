#include "driver/pipeline/runner.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/osdep.h"
#include "driver/core/run.h"
#include "driver/pipeline/jobserver.h"
#include "driver/pipeline/option_files.h"
#include "driver/reports/report_options.h"

namespace tolvex {
namespace {

// The answer of a runner that deals with a command itself: nothing ran.
PassResult answer(JobId job, bool ok) {
  PassResult r;
  r.job = job;
  r.ok = ok;
  return r;
}

}  // namespace

void ImmediateRunner::start(JobId job, const Command& command, JobOutput& out) {
  answers_.push_back(answer(job, run(command, out)));
}

std::optional<PassResult> ImmediateRunner::wait() {
  if (answers_.empty()) return std::nullopt;
  PassResult r = answers_.front();
  answers_.pop_front();
  return r;
}

StepResult ImmediateRunner::take(const Step& step, const StepContext& context) {
  if (step.kind == Step::Kind::Build && !takes_build_steps()) return {true, false};
  return {step.action(context), true};
}

ProcessRunner::ProcessRunner(Diagnostics& diag, bool report_failures, std::size_t slots, JobTokens* tokens)
    : diag_(diag), report_failures_(report_failures), slots_(std::max<std::size_t>(slots, 1)), tokens_(tokens) {}

ProcessRunner::~ProcessRunner() {
  processes_.stop_all();
  give_back_spare_tokens();
}

// The first pass runs on the token the driver itself was started with;
// each one beside it holds a token of its own.
void ProcessRunner::give_back_spare_tokens() {
  const std::size_t needed = processes_.running() > 0 ? processes_.running() - 1 : 0;
  for (; tokens_held_ > needed; --tokens_held_) tokens_->give_back();
}

bool ProcessRunner::can_start() {
  const std::size_t running = processes_.running();
  if (running >= slots_) return false;
  if (running == 0 || !tokens_) return true;
  if (tokens_held_ >= running) return true;
  if (!tokens_->take()) return false;
  ++tokens_held_;
  return true;
}

void ProcessRunner::start(JobId job, const Command& command, JobOutput& out) {
  const std::string path = command_program(command);
  std::vector<std::string> argv;
  for (const std::string& w : command_argv(command)) argv.push_back(quote_if_spaces(w));
  std::optional<std::string> error;
  if (command.program) {
    error = processes_.start(job, path, argv, out.streams());
  } else {
    // No installation directory: there is no program to start.
    error = std::strerror(ENOENT);
  }
  if (error) {
    PassResult r = answer(job, false);
    r.status = -1;
    r.error = *error;
    r.program = path;
    not_started_.push_back(std::move(r));
  }
}

std::optional<PassResult> ProcessRunner::wait() {
  if (!not_started_.empty()) {
    PassResult r = not_started_.front();
    not_started_.pop_front();
    return r;
  }
  const auto ended = processes_.wait_any();
  if (!ended) return std::nullopt;
  give_back_spare_tokens();
  PassResult r = answer(ended->id, ended->status == 0);
  r.ran = true;
  r.status = ended->status;
  return r;
}

void ProcessRunner::finish(const PassResult& result) {
  if (result.status == -1) diag_.alert(Msg::CannotRunPass, result.program, result.error);
  if (result.status != 0 && report_failures_) diag_.alert(Msg::PassFailed, result.status);
}

StepResult ProcessRunner::take(const Step& step, const StepContext& context) { return {step.action(context), true}; }

void ProcessRunner::abort() {
  processes_.stop_all();
  not_started_.clear();
  give_back_spare_tokens();
}

bool EchoRunner::can_start() { return shown_.empty() && (!next_ || next_->can_start()); }

void EchoRunner::start(JobId job, const Command& command, JobOutput& out) {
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
    if (to_error_)
      out.print_error(line);
    else
      out.print(line);
  }
  if (next_)
    next_->start(job, command, out);
  else
    shown_.push_back(answer(job, true));
}

std::optional<PassResult> EchoRunner::wait() {
  if (!shown_.empty()) {
    PassResult r = shown_.front();
    shown_.pop_front();
    return r;
  }
  return next_ ? next_->wait() : std::nullopt;
}

void EchoRunner::finish(const PassResult& result) {
  if (next_) next_->finish(result);
}

StepResult EchoRunner::take(const Step& step, const StepContext& context) {
  if (!dry_ && next_) return next_->take(step, context);
  if (step.kind == Step::Kind::Build) return {true, false};
  return {step.action(context), true};
}

void EchoRunner::abort() {
  shown_.clear();
  if (next_) next_->abort();
}

bool OptionFileRunner::can_start() {
  if (run_.settings.getoption_mode) return written_.empty();
  return next_->can_start();
}

void OptionFileRunner::start(JobId job, const Command& command, JobOutput& out) {
  const auto pass = static_cast<std::size_t>(command.pass);
  if (run_.settings.getoption_mode) {
    if (run_.state.getoption_files.at(pass)) write_option_file(run_, command);
    written_.push_back(answer(job, true));
    return;
  }
  if (!run_.state.setoption_files.at(pass)) {
    next_->start(job, command, out);
    return;
  }
  Command merged = command;
  merge_option_words(merged, read_option_file(run_, command.pass));
  next_->start(job, merged, out);
}

std::optional<PassResult> OptionFileRunner::wait() {
  if (!written_.empty()) {
    PassResult r = written_.front();
    written_.pop_front();
    return r;
  }
  return run_.settings.getoption_mode ? std::nullopt : next_->wait();
}

void OptionFileRunner::finish(const PassResult& result) {
  if (!run_.settings.getoption_mode) next_->finish(result);
}

StepResult OptionFileRunner::take(const Step& step, const StepContext& context) {
  if (!run_.settings.getoption_mode) return next_->take(step, context);
  if (step.kind == Step::Kind::Build) return {true, false};
  return {step.action(context), true};
}

void OptionFileRunner::abort() {
  written_.clear();
  if (!run_.settings.getoption_mode) next_->abort();
}

std::size_t pass_slots(const Run& run) { return std::max<std::size_t>(run.settings.jobs, 1); }

PassRunners::PassRunners(Run& run, CommandRunner* passes) {
  const DriverSettings& s = run.settings;
  CommandRunner* next = nullptr;
  if (passes && !s.getoption_mode) {
    next = passes;
  } else if (!s.noexec && !s.getoption_mode) {
    std::size_t slots = pass_slots(run);
    if (slots > 1) {
      if (const auto place = environment_jobserver()) {
        tokens_ = JobTokens::connect(*place);
        // make's limit holds even where its tokens are out of reach (a
        // recipe without "+"): one pass at a time then.
        if (!tokens_) slots = 1;
      }
    }
    process_ = std::make_unique<ProcessRunner>(run.diag, !s.tool_formats, slots, tokens_.get());
    next = process_.get();
  }
  if (s.verbose || s.noexec) {
    echo_ = std::make_unique<EchoRunner>(s.verbose, next, s.noexec, json_report_on_stdout(run));
    next = echo_.get();
  }
  if (s.getoption_mode || s.setoption_mode) {
    option_files_ = std::make_unique<OptionFileRunner>(run, next);
    next = option_files_.get();
  }
  first_ = next;
}

PassRunners::~PassRunners() = default;

}  // namespace tolvex
