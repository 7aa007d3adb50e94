// The jobs of one source: its chain of passes, which stops at the first one
// that fails, and the steps that follow the chain (the prototype file, the
// dependency file).
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "driver/core/plan.h"
#include "driver/pipeline/job_graph.h"

namespace tolvex {

struct Run;

// What a source's jobs leave for the rest of the plan.
struct SourceJobs {
  std::vector<JobId> chain;         // its passes, in order
  // The chain's last job: the check of the assembler's output (the object,
  // or the -S assembler file), or the pass -S, --pre or --scandep stop at.
  std::optional<JobId> last;
  std::optional<CompileEntry> entry;  // its compilation database entry (C sources)
};

// Plans the jobs of source `index` of the run, its compiles handing their
// text on in the files of `slot`.
SourceJobs plan_source(Run& run, JobGraph& graph, std::size_t index, const CompileSlot& slot);

}  // namespace tolvex
