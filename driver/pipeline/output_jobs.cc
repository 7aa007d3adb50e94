#include "driver/pipeline/output_jobs.h"

#include <cstdio>
#include <optional>
#include <string>

#include "common/text.h"
#include "driver/core/file_names.h"
#include "driver/core/run.h"
#include "driver/pipeline/pass_commands.h"
#include "driver/pipeline/pass_outputs.h"
#include "driver/pipeline/target_words.h"
#include "driver/reports/map_reader.h"
#include "driver/reports/report_options.h"
#include "driver/reports/summaries.h"

namespace tolvex {
namespace {

const char* hex_extension(std::uint32_t bit) {
  const OutputFormatRow* row = find_output_format(bit);
  return row && row->extension ? row->extension : "hex";
}

// The usage maps of the build; false when a size budget was passed.
bool print_map_summaries(Run& run) {
  const std::string& name = run.plan.map_file;
  std::optional<MapReading> reading;
  if (run.plan.map_text) {
    reading = read_map_text(*run.plan.map_text, run.state.memory_spaces, run.diag);
  } else if (FilePtr map{std::fopen(name.c_str(), "r")}) {
    reading = read_map_file(map.get(), run.state.memory_spaces, run.diag);
  } else {
    run.diag.alert(Msg::CannotOpenFile, "map", name);
    return true;
  }
  return report_map(report_options(run, MapOf::Build), run.state.memory_spaces, run.diag, name, *reading);
}

}  // namespace

void plan_outputs(Run& run, JobGraph& graph, JobId final_link) {
  const auto& s = run.settings;
  const auto& st = run.state;
  const std::vector<Dependency> linked{{final_link, Needs::Success}};

  std::string output = st.output_file.value_or("");
  bool intel = s.output_formats.has(OutputFormat::Intel);
  std::vector<JobId> converted;  // the jobs that write what the link was converted into
  // One hex conversion of the linked object into `name`, or into the main
  // output as it is named by then. While the main output is a UBROF file,
  // every conversion is UBROF.
  const auto convert = [&](const std::optional<std::string>& name, OutputFormats bits) {
    const bool ubrof_output = ends_with_ignoring_case(output, ".ubr");
    // A bit without a format word of its own is written as Intel hex, which
    // the hex merge then takes up.
    if (!hex_format_word(bits, ubrof_output)) intel = true;
    // A binary file takes the extension "bin", the main output too.
    if (binary_output(output, bits)) output = replace_ext(output, "bin");
    const std::string file = name ? *name : output;
    const JobId pass = graph.add_pass(hexconv_command(run, file, bits, ubrof_output, binary_output(output, bits)), linked);
    // What is made from the file waits for it to be there and hold
    // something, not only for the converter's status.
    return graph.add_step({Step::Kind::Build, "hex file written", {}, {file}, [&run, file](const StepContext&) {
                             return pass_left_output(run, PassId::Hexconv, file);
                           }},
                          {{pass, Needs::Success}});
  };

  // The debug formats are made from the main output: without it they
  // would be made from whatever an earlier build left under its name.
  const JobId main_hex = convert(std::nullopt, OutputFormat::Intel);
  const std::string symbols = run.plan.symbol_file.value_or("");
  const std::uint32_t formats = s.output_formats.bits();
  for (std::uint32_t bit = first_debug_bit; bit != 0; bit <<= 1) {
    if (!(formats & bit)) continue;
    if (auto cmd = fmtconv_command(run, output, symbols, bit))
      converted.push_back(graph.add_pass(std::move(*cmd), {{main_hex, Needs::Success}}));
  }
  // The further hex files are made from the linked object.
  for (std::uint32_t bit = first_further_hex_bit; bit < first_debug_bit; bit <<= 1)
    if (formats & bit) convert(replace_ext(output, hex_extension(bit)), OutputFormats::from_bits(bit));
  run.plan.main_output = output;

  if (s.getoption_mode) return;

  // The merge rewrites the main hex file: not one an earlier build left.
  if (intel) {
    run.plan.hex_log = new_temp_name(run);
    if (auto hex = output_name_with_ext(run, "hex"))
      converted.push_back(graph.add_pass(hexmrg_command(run, *hex), {{main_hex, Needs::Success}}));
  }

  // A program over its size budget is a failed build, as a failed link is:
  // nothing it was converted into stays to be taken for a good build.
  std::vector<std::string> converted_files;
  for (JobId j : converted)
    for (const std::string& out : graph[j].outputs())
      if (!run.files.is_temporary(out)) converted_files.push_back(out);
  graph.add_step({Step::Kind::Build, "usage maps", {run.plan.map_file}, {},
                  [&run, converted_files](const StepContext&) {
                    if (!print_map_summaries(run))
                      for (const std::string& out : converted_files) remove_file(run, out);
                    // Unless it went early (its text read after the link).
                    const std::optional<std::string>& map = run.plan.temp_map_file;
                    if (map && run.files.is_temporary(*map)) run.files.remove_now(run, *map);
                    return true;
                  }},
                 linked);

  if (s.xref_wanted && st.xref_file) {
    const JobId xref = graph.add_pass(xref_command(run), linked);
    graph.add_step({Step::Kind::Build, "cross-reference data", {}, {xref_data_name}, [&run](const StepContext&) {
                      remove_file(run, std::string(xref_data_name));
                      return true;
                    }},
                   {{xref, Needs::End}});
  }
}

}  // namespace tolvex
