// The plan of a run as a graph of jobs: every pass command and every step
// the driver takes itself, in the order of work, each with the files it
// reads and writes and what it needs of the jobs before it. The plan is made
// whole before anything runs; the scheduler (job_scheduler.h) runs it.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "driver/pipeline/command.h"

namespace tolvex {

using JobId = std::size_t;

// What a job needs of an earlier one before it may run.
enum class Needs {
  // The earlier job succeeded: it wrote what this job reads, or this job
  // comes after it in the chain of one source, which stops at a failure.
  Success,
  // The earlier job has ended, however: the two share a file.
  End,
  // The earlier job failed (a step that tells why). A job with such
  // dependencies runs when any of them failed.
  Failure,
};

struct Dependency {
  JobId job = 0;
  Needs needs = Needs::Success;
  bool operator==(const Dependency&) const = default;
};

// How a job ended.
enum class JobEnd { Succeeded, Failed, Skipped };

// What a step can ask of the jobs it depends on.
class StepContext {
 public:
  virtual ~StepContext() = default;
  virtual bool succeeded(JobId job) const = 0;
  // The job ran as a pass, as opposed to being shown or recorded.
  virtual bool ran(JobId job) const = 0;
};

struct StepResult {
  bool ok = true;
  bool ran = false;
};

// A step the driver takes itself between passes.
struct Step {
  enum class Kind {
    // Reads what passes wrote, or writes what they read: taken only in a
    // run whose passes run, so that a dry run (--noexec) or --getoption
    // changes none of the build's files.
    Build,
    // Depends on no pass: prints, reports, or writes what the plan alone
    // says (the compilation database); taken in every run that comes to it.
    Always,
  };
  Kind kind = Kind::Build;
  std::string what;  // a few words that name the step
  std::vector<std::string> reads;
  std::vector<std::string> writes;
  // Takes the step; false when it failed.
  std::function<bool(const StepContext&)> action;
};

struct Job {
  std::optional<Command> command;  // a pass,
  std::optional<Step> step;        // or a step of the driver's
  std::vector<Dependency> after;
  // The run ends at once, with this status, when the job fails (the
  // assembly of the start-up module).
  std::optional<int> failure_ends_run;
  // When the job fails, or is stopped, the outputs it wrote are removed and
  // what they replaced is put back; but a failed job's own lists and maps
  // named here stay, for a later step to read and the user to see what went
  // wrong. An output a failed job left as it was stays, unless it is named
  // in removed_on_failure: an object no failed assembly may leave, written
  // or not, since it would pass for this source's.
  std::vector<std::string> kept_on_failure;
  std::vector<std::string> removed_on_failure;
  // Its outputs are checked against the inputs by a step of their own (the
  // start-up module's fixed names, whose clash ends the run with 141), not
  // with the rest of the plan's before anything runs.
  bool outputs_checked_apart = false;
  // Temporaries no later job uses once this one has succeeded: they go
  // while the next pass runs (RunFiles::remove_soon).
  std::vector<std::string> done_with;
  // What the driver takes of a pass's output at the turn of the pass that
  // succeeded, before that output goes (the link's temporary map).
  std::function<void()> on_success;

  const std::vector<std::string>& inputs() const { return command ? command->inputs : step->reads; }
  const std::vector<std::string>& outputs() const { return command ? command->outputs : step->writes; }
  // What the job is, for messages of the tests: the pass name or the step's.
  std::string label() const;
};

class JobGraph {
 public:
  // Adds a job after all others and returns it. Besides the dependencies
  // it names, it gets those of the files it shares with earlier jobs: the
  // success of the last job that wrote a file a pass reads (a step that
  // reads one only waits for that job's end), and the end of the last
  // writer and of the readers since of a file it writes.
  JobId add(Job job);
  JobId add_pass(Command command, std::vector<Dependency> after = {});
  JobId add_step(Step step, std::vector<Dependency> after = {});

  const std::vector<Job>& jobs() const { return jobs_; }
  const Job& operator[](JobId id) const { return jobs_.at(id); }
  Job& operator[](JobId id) { return jobs_.at(id); }
  std::size_t size() const { return jobs_.size(); }
  bool empty() const { return jobs_.empty(); }
  // The last job that writes `file`, if any.
  std::optional<JobId> writer(const std::string& file) const;

 private:
  struct FileUse {
    std::optional<JobId> writer;
    std::vector<JobId> readers;  // since the last write
  };
  static void depend(std::vector<Dependency>& after, JobId job, Needs needs);

  std::vector<Job> jobs_;
  std::unordered_map<std::string, FileUse> files_;
};

}  // namespace tolvex
