#include "driver/pipeline/build.h"

#include <algorithm>
#include <vector>

#include "common/osdep.h"
#include "driver/core/input_guard.h"
#include "driver/core/run.h"
#include "driver/pipeline/build_plan.h"
#include "driver/pipeline/job_scheduler.h"
#include "driver/reports/summaries.h"

namespace tolvex {
namespace {

// User macros and include directories come before the installation's
// headers, so the user's own headers are found first.
void settle_preprocessor_words(BuildState& st) {
  std::vector<PreprocessorWord> user_words = st.user_preprocessor_words;
  std::sort(user_words.begin(), user_words.end(),
            [](const PreprocessorWord& a, const PreprocessorWord& b) { return a.position < b.position; });
  for (const auto& w : user_words) st.preprocessor_options.push_back(w.word);
  st.preprocessor_options.push_back(st.system_include_option);
}

}  // namespace

void build_all(Run& run, CommandRunner& runner) {
  auto& s = run.settings;
  auto& st = run.state;
  if (s.ident_length < default_ident_length) s.ident_length = default_ident_length;
  settle_preprocessor_words(st);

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
