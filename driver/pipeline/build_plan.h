// The plan of a run's build, made whole from the settled options before
// anything runs: every source's chain of passes with the steps that follow
// it, the compilation database, the start-up module and both link stages,
// the conversions, the merge, the usage maps and the cross-reference
// listing, in the order of work. A file a job reads is named by the job that
// writes it, so the link takes its objects from the compiles that make them.
#pragma once

#include <cstddef>
#include <vector>

#include "driver/core/plan.h"
#include "driver/pipeline/job_graph.h"

namespace tolvex {

struct Run;

// The scratch files of the compiles that may run at once: the run's own
// first, then a set more for each further one --jobs allows.
std::vector<CompileSlot> compile_slots(Run& run);

// The whole graph. The names it gives files are given once, here (the
// temporaries of the link among them).
JobGraph plan_build(Run& run);

}  // namespace tolvex
