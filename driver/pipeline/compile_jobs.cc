#include "driver/pipeline/compile_jobs.h"

#include <string>
#include <utility>

#include "common/osdep.h"
#include "driver/core/file_names.h"
#include "driver/core/run.h"
#include "driver/pipeline/compile_database.h"
#include "driver/pipeline/dependency_files.h"
#include "driver/pipeline/pass_commands.h"
#include "driver/pipeline/pass_outputs.h"
#include "driver/pipeline/prototypes.h"

namespace tolvex {
namespace {

// A pass of the source's chain: it runs only when the pass before it
// succeeded.
JobId chain_pass(JobGraph& graph, SourceJobs& jobs, Command command, std::vector<std::string> kept = {}) {
  Job job;
  job.command = std::move(command);
  if (jobs.last) job.after.push_back({*jobs.last, Needs::Success});
  job.kept_on_failure = std::move(kept);
  const JobId id = graph.add(std::move(job));
  jobs.chain.push_back(id);
  jobs.last = id;
  return id;
}

// The assembler of a source: no failed assembly leaves an object, not even
// one of an earlier build, that would pass for this source's; nor does an
// assembly that says it succeeded but left the object missing or empty.
// The check ends the source's jobs: the link waits for it.
void assemble(Run& run, JobGraph& graph, SourceJobs& jobs, const std::string& stem, const std::string& input,
              AssemblerSource from) {
  const JobId id = chain_pass(graph, jobs, asmb_command(run, stem, input, from, run.settings.asmlist));
  const std::string output = assembler_output(run, stem);
  if (!run.settings.compile_to_asm) graph[id].removed_on_failure.push_back(output);
  jobs.last = graph.add_step({Step::Kind::Build, "assembler output written", {}, {output},
                              [&run, output](const StepContext&) { return pass_left_output(run, PassId::Asmb, output); }},
                             {{id, Needs::Success}});
}

// Whether the chain stops after the preprocessor: a dependency scan or a
// preprocess-only run.
bool stops_at_preprocessor(const Run& run) { return run.settings.scandep || run.state.preprocess_only; }

void plan_c_source(Run& run, JobGraph& graph, const std::string& source, const std::string& stem,
                   const CompileSlot& slot, SourceJobs& jobs) {
  const auto& s = run.settings;
  const bool preprocess_only = stops_at_preprocessor(run);
  Command prep = prep_command(run, stem, source, slot);
  // A source that does not compile is the one an editor most wants to know
  // the words of: its entry does not wait for the compile.
  if (run.state.compile_database && !preprocess_only)
    jobs.entry = compile_entry(run, prep, assembler_output(run, stem));

  // A dependency scan or a preprocess-only run wants no listing.
  if (!s.asmlist && !preprocess_only) chain_pass(graph, jobs, srclst_command(run, stem, source));
  chain_pass(graph, jobs, std::move(prep));
  if (preprocess_only) return;

  // The prototype list of a failed parse stays for the step after it, which
  // still makes it final.
  const std::string pro = stem + "pro";
  std::vector<std::string> kept;
  if (s.proto) kept.push_back(pro);
  const JobId cfe = chain_pass(graph, jobs, cfe_command(run, stem, slot), std::move(kept));
  if (s.proto) {
    // The parser's raw list becomes the final prototype file; after a
    // failed parse only when the parser left one.
    Step step{Step::Kind::Build, "prototype file", {pro}, {pro}, [&run, cfe, pro, stem](const StepContext& done) {
                if (done.ran(cfe) && (done.succeeded(cfe) || file_exists(pro))) {
                  make_prototypes(pro, stem);
                  run.files.keep_failed_output(pro);
                }
                return true;
              }};
    graph.add_step(std::move(step), {{cfe, Needs::End}});
  }

  chain_pass(graph, jobs, cgen_command(run, stem, slot));
  if (s.compile_to_asm && !assembler_optimisation(s.opt)) return;
  assemble(run, graph, jobs, stem, slot.temporaries.generated(), AssemblerSource::Compiler);
}

void plan_assembler_source(Run& run, JobGraph& graph, const std::string& source, const std::string& stem,
                           const CompileSlot& slot, SourceJobs& jobs) {
  const auto& s = run.settings;
  std::string input = source;
  if (s.preprocess_asm) {
    chain_pass(graph, jobs, prep_command(run, stem, source, slot));
    if (stops_at_preprocessor(run)) return;
    input = slot.temporaries.preprocessed;
  } else if (stops_at_preprocessor(run)) {
    return;
  }
  assemble(run, graph, jobs, stem, input, AssemblerSource::User);
}

}  // namespace

SourceJobs plan_source(Run& run, JobGraph& graph, std::size_t index, const CompileSlot& slot) {
  const auto& s = run.settings;
  const auto& st = run.state;
  const std::string source = st.source_files.at(index);
  const std::string stem = st.source_stems.at(index);
  SourceJobs jobs;

  if (!s.quiet && s.ide != Ide::Gcc && st.source_files.size() > 1) {
    graph.add_step({Step::Kind::Always, "source name", {}, {}, [&run, source](const StepContext&) {
                      run.diag.print_line(source);
                      return true;
                    }});
  }
  const bool c_source = is_c_source(source);
  if (c_source) {
    plan_c_source(run, graph, source, stem, slot, jobs);
  } else if (s.compile_to_asm) {
    graph.add_step({Step::Kind::Always, "assembler source skipped", {}, {}, [&run, source](const StepContext&) {
                      run.diag.alert(Msg::AssemblerSourceSkipped, source);
                      return true;
                    }});
    return jobs;
  } else {
    plan_assembler_source(run, graph, source, stem, slot, jobs);
  }

  if (records_dependencies(run) && jobs.last) {
    const bool listed = c_source || s.preprocess_asm;
    const JobId last = *jobs.last;
    const std::optional<std::string> list = listed ? slot.dependency_list : std::nullopt;
    Step step{Step::Kind::Build, "dependency file", {}, {dependency_file_name(run, stem)},
              [&run, source, stem, last, listed, list](const StepContext& done) {
                finish_dependencies(run, source, stem, done.succeeded(last), listed, list);
                return true;
              }};
    if (list) {
      step.reads.push_back(*list);
      step.writes.push_back(*list);
    }
    graph.add_step(std::move(step), {{last, Needs::End}});
  }
  return jobs;
}

}  // namespace tolvex
