#include "driver/core/input_guard.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "driver/core/file_names.h"
#include "driver/core/run.h"
#include "driver/pipeline/dependency_files.h"

namespace tolvex {

namespace {

// Two sources compiled into one object would overwrite each other's object
// and link the second twice.
bool objects_apart(Run& run) {
  std::unordered_map<std::string, const std::string*> first_source;
  bool apart = true;
  for (const auto& source : run.state.source_files) {
    const std::string object = object_name(run, source, "obj");
    auto [it, fresh] = first_source.emplace(object, &source);
    if (fresh) continue;
    run.diag.alert(Msg::SourcesShareAnObject, *it->second, source, object);
    apart = false;
  }
  return apart;
}

}  // namespace

bool outputs_spare_inputs(Run& run) {
  if (!objects_apart(run)) return false;
  const auto& st = run.state;
  std::vector<std::string> outputs;
  auto add = [&](const std::optional<std::string>& name) {
    if (name && !name->empty()) outputs.push_back(*name);
  };
  add(st.output_file);
  add(symbol_file_name(run));
  add(st.xref_file);
  if (run.settings.xref_wanted) add(output_name_with_ext(run, "crf"));
  if (st.map_requested) add(run.plan.map_file);
  for (const auto& source : st.source_files) {
    add(object_name(run, source, "obj"));
    // -S leaves an assembler file for C sources only (others are skipped).
    if (run.settings.compile_to_asm && is_c_source(source)) add(object_name(run, source, "as"));
    if (st.preprocess_only) add(object_name(run, source, "pre"));
    if (records_dependencies(run)) add(dependency_file_name(run, object_name(run, source, "")));
  }
  if (st.compile_database) {
    add(st.compile_database);
    add(*st.compile_database + ".lock");
    add(*st.compile_database + ".tmp");
  }
  const auto& s = run.settings;
  // --getoption writes the option file of each pass named, which is never
  // one of the --setoption files the run reads.
  if (s.getoption_mode)
    for (const auto& file : st.getoption_files) add(file);

  bool spared = true;
  for (const auto& out : outputs) {
    if (auto in = run.files.input_named(st.file_arguments, out)) {
      run.diag.alert(Msg::WouldOverwriteInput, out, st.file_arguments[*in]);
      spared = false;
    }
  }
  if (s.getoption_mode) {
    for (const auto& out : st.getoption_files) {
      if (!out) continue;
      for (const auto& in : st.setoption_files) {
        if (!in || !same_file(*out, *in)) continue;
        run.diag.alert(Msg::WouldOverwriteInput, *out, *in);
        spared = false;
        break;
      }
    }
  }
  return spared;
}

}  // namespace tolvex
