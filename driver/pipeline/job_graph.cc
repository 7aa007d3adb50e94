#include "driver/pipeline/job_graph.h"

#include <algorithm>

namespace tolvex {

std::string Job::label() const { return command ? pass_name(command->pass) : step->what; }

void JobGraph::depend(std::vector<Dependency>& after, JobId job, Needs needs) {
  for (Dependency& d : after) {
    if (d.job != job) continue;
    // Success says more than End; Failure is never merged with either.
    if (d.needs == Needs::End && needs == Needs::Success) d.needs = Needs::Success;
    if (d.needs == needs || needs == Needs::End) return;
  }
  after.push_back({job, needs});
}

JobId JobGraph::add(Job job) {
  const JobId id = jobs_.size();
  std::vector<Dependency> after;
  for (const Dependency& d : job.after) depend(after, d.job, d.needs);
  const Needs read_needs = job.command ? Needs::Success : Needs::End;
  for (const std::string& file : job.inputs()) {
    auto it = files_.find(file);
    if (it != files_.end() && it->second.writer) depend(after, *it->second.writer, read_needs);
  }
  for (const std::string& file : job.outputs()) {
    auto it = files_.find(file);
    if (it == files_.end()) continue;
    if (it->second.writer && *it->second.writer != id) depend(after, *it->second.writer, Needs::End);
    for (JobId reader : it->second.readers)
      if (reader != id) depend(after, reader, Needs::End);
  }
  // The uses are noted after the dependencies: a job that reads and writes
  // one file (the hex merge) depends on the writer before it, not on itself.
  for (const std::string& file : job.inputs()) {
    auto& readers = files_[file].readers;
    if (std::find(readers.begin(), readers.end(), id) == readers.end()) readers.push_back(id);
  }
  for (const std::string& file : job.outputs()) {
    FileUse& use = files_[file];
    use.writer = id;
    use.readers.clear();
  }
  job.after = std::move(after);
  jobs_.push_back(std::move(job));
  return id;
}

JobId JobGraph::add_pass(Command command, std::vector<Dependency> after) {
  Job job;
  job.command = std::move(command);
  job.after = std::move(after);
  return add(std::move(job));
}

JobId JobGraph::add_step(Step step, std::vector<Dependency> after) {
  Job job;
  job.step = std::move(step);
  job.after = std::move(after);
  return add(std::move(job));
}

std::optional<JobId> JobGraph::writer(const std::string& file) const {
  auto it = files_.find(file);
  if (it == files_.end()) return std::nullopt;
  return it->second.writer;
}

}  // namespace tolvex
