// The jobs after a successful link: the hex and format conversions of the
// linked object, the hex merge, the usage maps from the linker's map and the
// cross-reference listing.
#pragma once

#include "driver/pipeline/job_graph.h"

namespace tolvex {

struct Run;

// Plans them after `final_link`. The main output keeps the name the run
// gave it, unless a binary conversion names it with "bin"; the name it ends
// with is the plan's (BuildPlan::main_output).
void plan_outputs(Run& run, JobGraph& graph, JobId final_link);

}  // namespace tolvex
