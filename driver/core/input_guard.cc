#include "driver/core/input_guard.h"

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "driver/core/run.h"
#include "driver/core/run_files.h"
#include "driver/pipeline/job_graph.h"

namespace tolvex {

namespace {

// Two sources compiled into one object would overwrite each other's object
// and link the second twice.
bool objects_apart(Run& run) {
  std::unordered_map<std::string, std::size_t> first_source;
  bool apart = true;
  const auto& st = run.state;
  for (std::size_t i = 0; i < st.source_stems.size(); ++i) {
    auto [it, fresh] = first_source.emplace(st.source_stems[i], i);
    if (fresh) continue;
    run.diag.alert(Msg::SourcesShareAnObject, st.source_files[it->second], st.source_files[i], st.source_stems[i] + "obj");
    apart = false;
  }
  return apart;
}

}  // namespace

bool outputs_spare_inputs(Run& run, const JobGraph& graph) {
  if (!objects_apart(run)) return false;
  const auto& st = run.state;
  const auto& s = run.settings;
  std::vector<std::string> outputs;
  std::unordered_set<std::string> seen;
  auto add = [&](const std::optional<std::string>& name) {
    if (name && !name->empty() && !run.files.is_temporary(*name) && seen.insert(*name).second) outputs.push_back(*name);
  };
  for (const Job& job : graph.jobs())
    if (!job.outputs_checked_apart)
      for (const std::string& out : job.outputs()) add(out);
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

bool names_a_file_the_run_reads(Run& run, const std::string& name) {
  if (names_input(run, name)) return true;
  const auto& st = run.state;
  std::vector<std::string> read;
  auto add = [&read](const std::optional<std::string>& file) {
    if (file && !file->empty()) read.push_back(*file);
  };
  add(st.command_file);
  for (const auto& file : st.setoption_files) add(file);
  add(st.size_diff_file);
  if (st.compile_database) {
    add(st.compile_database);
    add(*st.compile_database + ".lock");
    add(*st.compile_database + ".tmp");
  }
  add(st.memmap_file);
  add(st.ini_file);
  add(run.diag.catalogue_path());
  add(run.diag.english_catalogue());
  for (const std::string& file : read)
    if (same_file(file, name)) return true;
  return false;
}

bool readable_as_file(Run& run, const std::string& name) {
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(name, ec);
  if (ec || status.type() == std::filesystem::file_type::not_found ||
      status.type() == std::filesystem::file_type::regular)
    return true;
  run.diag.alert(Msg::NotARegularFile, name);
  return false;
}

bool inputs_are_files(Run& run) {
  const auto& st = run.state;
  std::vector<std::string> inputs = st.file_arguments;
  for (const auto& file : st.setoption_files)
    if (file) inputs.push_back(*file);
  if (st.size_diff_file) inputs.push_back(*st.size_diff_file);
  if (st.compile_database) inputs.push_back(*st.compile_database);
  bool files = true;
  for (const std::string& name : inputs) files = readable_as_file(run, name) && files;
  return files;
}

}  // namespace tolvex
