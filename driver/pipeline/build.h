// The build of a run, once all options and file arguments are known: the
// plan made whole (build_plan.h), checked against the inputs, and run
// through the runner given (job_scheduler.h).
#pragma once

namespace tolvex {

struct Run;
class CommandRunner;

void build_all(Run& run, CommandRunner& runner);

}  // namespace tolvex
