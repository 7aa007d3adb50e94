#include "driver/pipeline/build.h"

#include "common/osdep.h"
#include "driver/core/input_guard.h"
#include "driver/core/run.h"
#include "driver/pipeline/build_plan.h"
#include "driver/pipeline/job_scheduler.h"
#include "driver/reports/report_options.h"

namespace tolvex {

void build_all(Run& run, CommandRunner& runner) {
  const auto& s = run.settings;
  const auto& st = run.state;
  const JobGraph graph = plan_build(run);
  const bool spared = outputs_spare_inputs(run, graph);
  if (!inputs_are_files(run) || !spared) return;
  // gcc's messages stay on standard error, where build tools and editors
  // read them, unless -E names a file for them; so do the messages of a
  // run whose JSON report a program reads from standard output.
  if ((s.ide != Ide::Gcc && !json_report_on_stdout(run)) || st.error_file) redirect_stderr(st.error_file.get());
  if (s.tool_formats) line_buffer_std_streams();
  JobScheduler(graph, runner, run).run();
}

}  // namespace tolvex
