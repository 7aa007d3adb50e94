// Runs the jobs of a plan through a runner. A pass starts as soon as what
// it needs of earlier jobs is known and the runner has room for it; the
// jobs have their turns in plan order all the same: at its turn a job's
// kept output is written out, its messages are given, a failure is counted
// and its outputs are removed, and a step of the driver's is taken. So a
// run prints the same, leaves the same files and ends with the same status
// however its passes overlap.
#pragma once

#include <cstddef>
#include <optional>
#include <queue>
#include <string>
#include <vector>

#include "driver/core/run_end.h"
#include "driver/core/run_files.h"
#include "driver/pipeline/job_graph.h"
#include "driver/pipeline/job_output.h"
#include "driver/pipeline/runner.h"

namespace tolvex {

struct Run;

class JobScheduler final : private StepContext {
 public:
  JobScheduler(const JobGraph& graph, CommandRunner& runner, Run& run);
  ~JobScheduler() override;
  JobScheduler(const JobScheduler&) = delete;
  JobScheduler& operator=(const JobScheduler&) = delete;

  // Runs every job; returns once each has had its turn. A failure that
  // ends the run, a fatal message and an interrupt (status 2) leave through
  // RunEnd once the running passes are stopped and their outputs removed.
  void run();

  std::optional<JobEnd> end_of(JobId job) const;
  bool succeeded(JobId job) const override;
  bool ran(JobId job) const override;

 private:
  enum class State { Waiting, Running, Ended };
  struct Slot {
    State state = State::Waiting;
    JobEnd end = JobEnd::Skipped;
    bool ran = false;
    std::size_t unresolved = 0;          // dependencies not yet ended
    std::optional<PassResult> result;    // a pass that was started
    std::size_t refused = 0;             // words cut at the limit: the pass never started
    std::optional<JobOutput> output;     // kept until the job's turn
    bool framed = false;                 // the pass printed its messages in frames
    std::optional<RunEnd> ends_run;      // raised when the pass was started
    std::vector<FileState> before;       // its outputs when it started
    // Outputs an earlier build left, set aside under new names while the
    // pass writes them anew: put back when it fails, removed at its turn.
    std::vector<std::pair<std::string, std::string>> set_aside;
  };

  // Whether the job runs once its dependencies have ended.
  bool runs(JobId job) const;
  void ended(JobId job, JobEnd end, bool ran);
  void resolve(JobId job);
  void take_turns();
  void take_turn(JobId job);
  void start_ready();
  void start(JobId job);
  void interrupt_check();
  void set_aside_outputs(JobId job);
  // Removes what a failed pass (or, `stopped`, one the end of the run cut
  // short) wrote and puts back what it replaced (Job::kept_on_failure).
  void undo_outputs(JobId job, bool stopped);
  void drop_set_aside(JobId job);
  void stop();
  JobOutput kept_output();

  const JobGraph& graph_;
  CommandRunner& runner_;
  Run& run_;
  std::vector<Slot> slots_;
  std::vector<std::vector<JobId>> dependents_;
  std::priority_queue<JobId, std::vector<JobId>, std::greater<>> ready_;  // passes, earliest first
  JobId next_turn_ = 0;
  std::size_t running_ = 0;
  // A pass whose start ended the run: nothing after it starts.
  std::optional<JobId> last_to_start_;
  bool one_stream_ = true;
  std::vector<JobOutput> spare_outputs_;
  // The marker of the passes' framed messages, when they are read for the
  // message log: then every pass's output is kept and read at its turn.
  std::optional<std::string> message_marker_;
};

// One command run as a plan of its own; true when it succeeded.
bool run_command(Run& run, CommandRunner& runner, const Command& command);

}  // namespace tolvex
