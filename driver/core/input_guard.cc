#include "driver/core/input_guard.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "driver/core/file_names.h"
#include "driver/core/run.h"

namespace tolvex {
namespace {

// The same file, by name or by another spelling of its path.
bool same_file(const std::string& a, const std::string& b) {
  if (a == b) return true;
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

}  // namespace

bool names_input(const Run& run, const std::string& name) {
  for (const auto& in : run.state.file_arguments)
    if (same_file(name, in)) return true;
  return false;
}

bool outputs_spare_inputs(Run& run) {
  const auto& st = run.state;
  std::vector<std::string> outputs;
  auto add = [&](const std::optional<std::string>& name) {
    if (name && !name->empty()) outputs.push_back(*name);
  };
  add(st.output_file);
  add(st.symbol_file ? st.symbol_file : output_name_with_ext(run, "sym"));
  add(st.xref_file);
  if (run.settings.xref_wanted) add(output_name_with_ext(run, "crf"));
  if (st.map_requested) add(st.map_file);
  for (const auto& source : st.source_files) {
    add(object_name(run, source, "obj"));
    // -S leaves an assembler file for C sources only (others are skipped).
    if (run.settings.compile_to_asm && is_c_source(source)) add(object_name(run, source, "as"));
    if (st.preprocess_only) add(object_name(run, source, "pre"));
  }
  // The linker's object has a fixed name, and the build removes it afterwards.
  const auto& s = run.settings;
  if (!(s.compile_to_asm || s.compile_to_object || s.scandep || st.preprocess_only))
    add(std::string(linker_object_name));
  // --getoption writes the option file of each pass named.
  if (s.getoption_mode)
    for (const auto& file : st.option_files) add(file);

  bool spared = true;
  for (const auto& out : outputs) {
    for (const auto& in : st.file_arguments) {
      if (!same_file(out, in)) continue;
      run.diag.alert(Msg::WouldOverwriteInput, out, in);
      spared = false;
      break;
    }
  }
  return spared;
}

}  // namespace tolvex
