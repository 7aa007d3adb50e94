#include "driver/pipeline/job_scheduler.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "common/osdep.h"
#include "common/replacing_file.h"
#include "driver/core/run.h"

namespace tolvex {
namespace {

// Words cut at the formatting limit would name the wrong file: the pass
// never sees them. Under --getoption only the pass's own words matter.
std::size_t cut_words(const Run& run, const Command& command) {
  std::size_t cut = command.cut_words();
  if (cut == 0 && !run.settings.getoption_mode)
    for (const Word& w : command.common) cut += w.cut ? 1 : 0;
  return cut;
}

bool named(const std::vector<std::string>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// Points the driver's messages at a job's kept output while the job is
// started, so that they come at its turn.
class MessagesTo {
 public:
  MessagesTo(Diagnostics& diag, JobOutput& out) : diag_(diag), saved_(diag.message_output()) {
    diag_.set_message_output([&out](std::string_view line) { out.print_error(line); });
  }
  ~MessagesTo() { diag_.set_message_output(std::move(saved_)); }
  MessagesTo(const MessagesTo&) = delete;
  MessagesTo& operator=(const MessagesTo&) = delete;

 private:
  Diagnostics& diag_;
  Diagnostics::Output saved_;
};

}  // namespace

JobScheduler::JobScheduler(const JobGraph& graph, CommandRunner& runner, Run& run)
    : graph_(graph), runner_(runner), run_(run), slots_(graph.size()), dependents_(graph.size()) {
  for (JobId j = 0; j < graph_.size(); ++j) {
    for (const Dependency& d : graph_[j].after) {
      if (d.job >= j) throw std::logic_error("a job depends on a later one");
      dependents_[d.job].push_back(j);
    }
    slots_[j].unresolved = graph_[j].after.size();
  }
  if (run_.state.sarif_file) message_marker_ = new_pass_message_marker();
}

JobScheduler::~JobScheduler() = default;

std::optional<JobEnd> JobScheduler::end_of(JobId job) const {
  if (slots_.at(job).state != State::Ended) return std::nullopt;
  return slots_[job].end;
}

bool JobScheduler::succeeded(JobId job) const { return end_of(job) == JobEnd::Succeeded; }

bool JobScheduler::ran(JobId job) const { return end_of(job) && slots_[job].ran; }

bool JobScheduler::runs(JobId job) const {
  bool failure_wanted = false, failure_seen = false;
  for (const Dependency& d : graph_[job].after) {
    const JobEnd end = slots_[d.job].end;
    switch (d.needs) {
      case Needs::Success:
        if (end != JobEnd::Succeeded) return false;
        break;
      case Needs::End:
        break;
      case Needs::Failure:
        failure_wanted = true;
        failure_seen = failure_seen || end == JobEnd::Failed;
        break;
    }
  }
  return !failure_wanted || failure_seen;
}

void JobScheduler::ended(JobId job, JobEnd end, bool ran) {
  Slot& slot = slots_[job];
  slot.state = State::Ended;
  slot.end = end;
  slot.ran = ran;
  for (JobId later : dependents_[job])
    if (--slots_[later].unresolved == 0) resolve(later);
}

// Every dependency of the job has ended: a job that cannot run ends as
// skipped at once, a pass that can joins the ready ones; a step waits for
// its turn.
void JobScheduler::resolve(JobId job) {
  if (!runs(job)) {
    ended(job, JobEnd::Skipped, false);
    return;
  }
  if (graph_[job].command) ready_.push(job);
}

void JobScheduler::run() {
  try {
    for (JobId j = 0; j < graph_.size(); ++j)
      if (slots_[j].unresolved == 0 && slots_[j].state == State::Waiting) resolve(j);
    one_stream_ = std_streams_shared();
    for (;;) {
      take_turns();
      if (next_turn_ >= graph_.size()) break;
      interrupt_check();
      start_ready();
      if (running_ != 0) run_.files.remove_pending(run_);
      if (running_ == 0) {
        // Nothing runs, so the job whose turn it is waits for nothing: it
        // has just been refused or has ended the run, or the runner had no
        // room for a pass while running none.
        if (slots_[next_turn_].state == State::Ended) continue;
        throw std::logic_error("the plan cannot go on");
      }
      std::optional<PassResult> done = runner_.wait();
      interrupt_check();
      if (!done) throw std::logic_error("a runner lost a pass");
      --running_;
      const JobId j = done->job;
      slots_[j].result = *done;
      ended(j, done->ok ? JobEnd::Succeeded : JobEnd::Failed, done->ran);
    }
  } catch (...) {
    stop();
    throw;
  }
}

void JobScheduler::interrupt_check() {
  if (interrupted()) end_run(2);
}

void JobScheduler::take_turns() {
  while (next_turn_ < graph_.size()) {
    const JobId j = next_turn_;
    Slot& slot = slots_[j];
    if (slot.state == State::Waiting) {
      // A pass waits to be started; a step is taken now, once what it
      // needs has ended.
      if (graph_[j].command || slot.unresolved != 0) return;
      const Step& step = *graph_[j].step;
      const StepResult r = runner_.take(step, *this);
      ended(j, r.ok ? JobEnd::Succeeded : JobEnd::Failed, r.ran);
    }
    if (slot.state != State::Ended) return;
    ++next_turn_;
    take_turn(j);
  }
}

void JobScheduler::take_turn(JobId j) {
  const Job& job = graph_[j];
  Slot& slot = slots_[j];
  if (slot.output) {
    PassOutputReader reader(message_marker_.value_or(""),
                            [this](LoggedMessage m) { run_.diag.log_message(std::move(m)); });
    slot.output->replay(slot.framed ? &reader : nullptr);
    if (slot.output->is_kept()) spare_outputs_.push_back(std::move(*slot.output));
    slot.output.reset();
  }
  if (slot.ends_run) {
    undo_outputs(j, false);
    throw *slot.ends_run;
  }
  if (!job.command || slot.end == JobEnd::Skipped) return;

  if (slot.refused != 0) {
    for (std::size_t i = 0; i < slot.refused; ++i) run_.diag.alert(Msg::WordCut);
  } else if (slot.result) {
    runner_.finish(*slot.result);
  }
  if (slot.end == JobEnd::Failed) {
    ++run_.outcome.failed_passes;
    undo_outputs(j, false);
    if (job.failure_ends_run) end_run(*job.failure_ends_run);
  } else {
    drop_set_aside(j);
    if (slot.ran)
      for (const std::string& out : job.outputs()) run_.files.made(out);
    if (job.on_success) job.on_success();
    for (const std::string& name : job.done_with) run_.files.remove_soon(name);
  }
}

JobOutput JobScheduler::kept_output() {
  if (!spare_outputs_.empty()) {
    JobOutput out = std::move(spare_outputs_.back());
    spare_outputs_.pop_back();
    return out;
  }
  if (auto out = JobOutput::kept(one_stream_)) return std::move(*out);
  return JobOutput();
}

void JobScheduler::start_ready() {
  while (!ready_.empty()) {
    const JobId j = ready_.top();
    if (last_to_start_ && j > *last_to_start_) return;
    if (!runner_.can_start()) return;
    // The job whose turn it is prints at once; any later one keeps what it
    // prints for its turn, or waits when that cannot be kept. Messages read
    // for the log are read from kept output alone.
    if (j != next_turn_ || message_marker_) {
      JobOutput out = kept_output();
      if (out.is_kept())
        slots_[j].output = std::move(out);
      else if (j != next_turn_)
        return;
    }
    ready_.pop();
    start(j);
  }
}

// What an earlier build left under a name the pass writes is moved aside
// while it runs, so that a pass that fails, or is stopped, never leaves a
// partial file under the name and the old one comes back. A pass that
// rewrites one of its inputs (the hex merge) reads it under its own name,
// what every run of a pass adds to (the raw cross-reference data) is the
// run's, and an object is written in place: a failed assembly removes it
// anyway, and runs that compile one source side by side each write it
// (one run's object moved aside would be missing to the other). --nodel,
// which removes nothing, writes everything in place.
void JobScheduler::set_aside_outputs(JobId j) {
  if (run_.settings.nodel) return;
  const Job& job = graph_[j];
  const Command& command = *job.command;
  Slot& slot = slots_[j];
  for (const std::string& out : command.outputs) {
    if (run_.files.is_temporary(out) || !name_taken(out)) continue;
    if (named(command.inputs, out) || named(command.appended, out) || named(job.removed_on_failure, out)) continue;
    for (int attempt = 0; attempt < 10; ++attempt) {
      const std::string aside = name_beside(out);
      if (set_aside(out, aside)) {
        slot.set_aside.emplace_back(out, aside);
        break;
      }
      // A name taken by chance is tried again; a file that will not move
      // (a directory of that name) stays where it is.
      if (!name_taken(aside)) break;
    }
  }
}

// The old file goes while the next pass runs: freeing a file written long
// ago can cost the disk an operation.
void JobScheduler::drop_set_aside(JobId j) {
  for (const auto& [out, aside] : slots_[j].set_aside) {
    run_.files.add_temporary(aside);
    run_.files.remove_soon(aside);
  }
  slots_[j].set_aside.clear();
}

void JobScheduler::undo_outputs(JobId j, bool stopped) {
  const Job& job = graph_[j];
  Slot& slot = slots_[j];
  const std::vector<std::string>& outputs = job.outputs();
  const std::vector<std::string> none;
  const std::vector<std::string>& appended = job.command ? job.command->appended : none;
  const auto aside_of = [&slot](const std::string& out) -> std::optional<std::string> {
    for (const auto& [name, aside] : slot.set_aside)
      if (name == out) return aside;
    return std::nullopt;
  };
  std::vector<std::string> held;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const std::string& out = outputs[i];
    // What every run of the pass adds to is the run's, and stays.
    if (named(appended, out)) continue;
    const bool written = i >= slot.before.size() || !(file_state(out) == slot.before[i]);
    // What a failed pass wrote for a later step to read (the map of a link
    // that failed) stays while the run goes on (RunFiles::hold_failed_output);
    // what a stopped one wrote is cut short.
    if (written && !stopped && named(job.kept_on_failure, out)) {
      run_.files.hold_failed_output(out, aside_of(out));
      held.push_back(out);
      continue;
    }
    // No partial output may pass for a good one, nor an old object for
    // this source's; what an earlier build left, and the job did not
    // touch, is the user's.
    if (written || named(job.removed_on_failure, out)) run_.files.remove_output(run_, out);
  }
  for (const auto& [out, aside] : slot.set_aside) {
    if (named(held, out)) continue;
    if (named(job.removed_on_failure, out) || !replace_file(aside, out)) std::remove(aside.c_str());
  }
  slot.set_aside.clear();
}

void JobScheduler::start(JobId j) {
  Slot& slot = slots_[j];
  const Command& command = *graph_[j].command;
  set_aside_outputs(j);
  for (const std::string& out : command.outputs)
    slot.before.push_back(run_.files.is_temporary(out) ? FileState{} : file_state(out));
  if (const std::size_t cut = cut_words(run_, command); cut != 0) {
    slot.refused = cut;
    ended(j, JobEnd::Failed, false);
    return;
  }
  slot.state = State::Running;
  ++running_;
  static JobOutput direct;
  JobOutput& out = slot.output ? *slot.output : direct;
  try {
    std::optional<MessagesTo> redirected;
    if (slot.output) redirected.emplace(run_.diag, out);
    std::optional<FramedPassFormats> framed;
    if (slot.output && message_marker_) framed.emplace(*message_marker_);
    slot.framed = framed.has_value();
    std::fflush(stdout);
    std::fflush(stderr);
    runner_.start(j, command, out);
  } catch (const RunEnd& end) {
    // An option file that cannot be read or written: the run ends at this
    // job's turn, as it would have in a run of one pass at a time.
    --running_;
    slot.ends_run = end;
    last_to_start_ = j;
    ended(j, JobEnd::Failed, false);
  }
}

void JobScheduler::stop() {
  runner_.abort();
  // What a running pass wrote is incomplete; what a pass wrote before its
  // turn came belongs to a run that ended before it.
  for (JobId j = next_turn_; j < graph_.size(); ++j) {
    Slot& slot = slots_[j];
    slot.output.reset();
    const bool started = slot.state == State::Running || (slot.result && slot.result->ran);
    if (started) undo_outputs(j, true);
  }
  running_ = 0;
}

bool run_command(Run& run, CommandRunner& runner, const Command& command) {
  JobGraph graph;
  const JobId job = graph.add_pass(command);
  JobScheduler scheduler(graph, runner, run);
  scheduler.run();
  return scheduler.succeeded(job);
}

}  // namespace tolvex
