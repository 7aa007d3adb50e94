#include "driver/pipeline/build_plan.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "driver/config/configuration.h"
#include "driver/core/file_names.h"
#include "driver/core/run.h"
#include "driver/diagnostics/pass_formats.h"
#include "driver/pipeline/compile_database.h"
#include "driver/pipeline/compile_jobs.h"
#include "driver/pipeline/link_jobs.h"
#include "driver/pipeline/output_jobs.h"
#include "driver/pipeline/runner.h"

namespace tolvex {
namespace {

// The options that end the build with its sources: no link and nothing
// after it.
bool compiles_only(const Run& run) {
  const auto& s = run.settings;
  return s.compile_to_asm || s.compile_to_object || s.scandep || run.state.preprocess_only;
}

}  // namespace

std::vector<CompileSlot> compile_slots(Run& run) {
  std::vector<CompileSlot> slots{{run.plan.temporaries, run.plan.dependency_list}};
  const std::size_t wanted = std::min(pass_slots(run), run.state.source_files.size());
  while (slots.size() < wanted) {
    CompileSlot slot;
    CompileTemporaries& t = slot.temporaries;
    for (std::string* name : {&t.preprocessed, &t.parsed, &t.parsed_extra}) *name = new_temp_name(run);
    if (run.plan.dependency_list) slot.dependency_list = new_temp_name(run);
    slots.push_back(std::move(slot));
  }
  return slots;
}

JobGraph plan_build(Run& run) {
  const auto& s = run.settings;
  const auto& st = run.state;
  JobGraph graph;

  if (s.xref_wanted) {
    graph.add_step({Step::Kind::Build, "cross-reference data", {}, {xref_data_name, xref_lock_name},
                    [&run](const StepContext&) {
                      // Builds in one directory take turns with the raw data
                      // file, which each makes anew: whatever lies under its
                      // name goes (a link is never written through).
                      run.files.lock(run, xref_lock_name, "cross-reference lock");
                      std::remove(xref_data_name);
                      std::FILE* made = create_new_file(xref_data_name);
                      if (!made) run.diag.fatal(Msg::CannotOpenFile, "cross-reference", xref_data_name);
                      std::fclose(made);
                      return true;
                    }});
  }

  const std::vector<CompileSlot> slots = compile_slots(run);
  std::vector<Dependency> compiled;
  std::vector<CompileEntry> entries;
  for (std::size_t i = 0; i < st.source_files.size(); ++i) {
    SourceJobs source = plan_source(run, graph, i, slots[i % slots.size()]);
    if (source.last) compiled.push_back({*source.last, Needs::Success});
    if (source.entry) entries.push_back(std::move(*source.entry));
  }
  // The database is made from the plan alone: a dry run writes it too, so
  // that it can be had without building.
  if (st.compile_database && !s.getoption_mode) {
    const std::string& db = *st.compile_database;
    graph.add_step({Step::Kind::Always, "compilation database", {db}, {db, db + ".lock"},
                    [&run, db, entries](const StepContext&) {
                      run.outcome.compile_entries = entries;
                      update_compile_database(run, db, run.outcome.compile_entries);
                      return true;
                    }});
  }

  if (compiles_only(run)) return graph;

  // The link comes only when every source compiled; this step stands for
  // them.
  const bool named = st.output_file.has_value();
  const JobId sources_compiled =
      graph.add_step({Step::Kind::Always, "sources compiled", {}, {}, [&run, named](const StepContext&) {
                        if (!named) {
                          // Only hex files, or --setoption without files:
                          // nothing to link. A run without any file argument
                          // has already been told so (939).
                          if (run.state.input_count > 0 || run.settings.setoption_mode)
                            run.diag.alert(Msg::NoOutputName);
                          return true;
                        }
                        // The linker and later passes report without a column.
                        if (run.settings.ide == Ide::Korvide) export_korvide_formats(run);
                        return true;
                      }},
                     std::move(compiled));
  if (!named) return graph;

  // The object of a program's only source is the link's alone.
  if (st.source_files.size() == 1 && st.input_count == 1 && st.last_object)
    run.files.add_intermediate(*st.last_object);
  const JobId final_link = plan_link(run, graph, sources_compiled);
  plan_outputs(run, graph, final_link);
  return graph;
}

}  // namespace tolvex
