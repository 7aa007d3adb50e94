// The compile sequence: every source through its chain of passes, then the
// link, the output conversions, the hex merge, the summaries and the
// cross-reference listing.
#include "driver/build/compile_sequence.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/map_reader.h"
#include "common/osdep.h"
#include "driver/build/command.h"
#include "driver/core/input_guard.h"
#include "driver/config/configuration.h"
#include "driver/core/file_names.h"
#include "driver/core/run.h"
#include "driver/build/startup_module.h"
#include "driver/reports/summaries.h"
#include "driver/target/target_layout.h"
#include "driver/core/run_files.h"

namespace tolvex {

namespace {

// The source chains stop here: no link and nothing after it.
bool stops_before_link(const Run& run) {
  const auto& s = run.settings;
  return run.state.failed_passes != 0 || s.compile_to_asm || s.compile_to_object || s.scandep ||
         run.state.preprocess_only;
}

const char* hex_extension(std::uint32_t bit) {
  const OutputFormatRow* row = find_output_format(bit);
  return row && row->extension ? row->extension : "hex";
}

void print_map_summaries(Run& run) {
  FilePtr map(std::fopen(run.state.map_file.c_str(), "r"));
  if (!map) {
    run.diag.alert(Msg::CannotOpenFile, "map", run.state.map_file);
    return;
  }
  read_map_file(map.get(), run.state.memory_spaces, run.diag);
  map.reset();
  print_summaries(run, run.settings.summary.has(SummaryItem::File));
}

}  // namespace

void compile_c_file(Run& run, const std::string& source) {
  const auto& s = run.settings;
  const std::string stem = object_name(run, source, "");
  // A dependency scan or a preprocess-only run wants no listing.
  const bool preprocess_only = s.scandep || run.state.preprocess_only;
  if (!s.asmlist && !preprocess_only && !run_srclst(run, stem, source)) return;
  if (!run_prep(run, stem, source) || preprocess_only) return;

  const bool parsed = run_cfe(run, stem);
  if (s.proto && !s.getoption_mode && !s.noexec) {
    // The parser's raw list becomes the final prototype file; after a
    // failed parse only when the parser left one.
    const std::string pro = stem + "pro";
    if (parsed || file_exists(pro)) make_prototypes(pro, stem);
  }
  if (!parsed) return;

  if (!run_cgen(run, stem, {run.state.temp_names[1]})) return;
  if (s.compile_to_asm && !assembler_optimisation(s.opt)) return;
  run_asmb(run, stem, run.state.temp_names[0], false);
}

void assemble_file(Run& run, const std::string& source) {
  const auto& s = run.settings;
  const std::string stem = object_name(run, source, "");
  std::string input = source;
  if (s.preprocess_asm) {
    if (!run_prep(run, stem, source)) return;
    if (s.scandep || run.state.preprocess_only) return;
    input = run.state.temp_names[0];
  } else if (s.scandep || run.state.preprocess_only) {
    return;
  }
  run_asmb(run, stem, input, true);
}

bool link_program(Run& run) {
  std::string stem;
  if (run.settings.runtime.has(RuntimeItem::Keep)) {
    stem = object_name(run, kept_startup_base, "");
  } else {
    stem = replace_ext(new_temp_name(run), "");
  }
  if (!run.settings.runtime.has(RuntimeItem::NoStartup) && !link_stage(run, true, stem)) return false;
  return link_stage(run, false, stem);
}

void convert_outputs(Run& run) {
  auto& st = run.state;
  if (!st.output_file) return;
  // The name itself: a binary conversion renames it, and this run's last
  // word shows the new name.
  run_hexconv(run, *st.output_file, OutputFormat::Intel);

  const std::string symbols = st.symbol_file.value_or("");
  const std::uint32_t formats = run.settings.output_formats.bits();
  for (std::uint32_t bit = first_debug_bit; bit != 0; bit <<= 1)
    if (formats & bit) run_fmtconv(run, *st.output_file, symbols, bit);

  for (std::uint32_t bit = first_further_hex_bit; bit < first_debug_bit; bit <<= 1)
    if (formats & bit)
      run_hexconv(run, replace_ext(*st.output_file, hex_extension(bit)), OutputFormats::from_bits(bit));
}

void build_all(Run& run) {
  auto& s = run.settings;
  auto& st = run.state;

  if (s.ident_length < default_ident_length) s.ident_length = default_ident_length;
  if (!outputs_spare_inputs(run)) return;
  // A dry run writes and removes nothing of the build's own files.
  const bool dry = s.noexec;
  if (s.xref_wanted && !dry) {
    FilePtr xref(std::fopen(xref_data_name, "w+"));
  }
  redirect_stderr(st.error_file.get());
  if (s.tool_formats) line_buffer_std_streams();

  // User macros and include directories come before the installation's
  // headers, so the user's own headers are found first.
  std::vector<PreprocessorWord> user_words = st.user_preprocessor_words;
  std::sort(user_words.begin(), user_words.end(),
            [](const PreprocessorWord& a, const PreprocessorWord& b) { return a.position < b.position; });
  for (const auto& w : user_words) st.preprocessor_options.push_back(w.word);
  st.preprocessor_options.push_back(st.system_include_option);

  for (const auto& source : st.source_files) {
    if (!s.quiet && st.source_files.size() > 1) run.diag.print_line(source);
    if (is_c_source(source)) {
      compile_c_file(run, source);
    } else if (s.compile_to_asm) {
      run.diag.alert(Msg::AssemblerSourceSkipped, source);
    } else {
      assemble_file(run, source);
    }
  }

  describe_psects(run);
  if (stops_before_link(run)) return;

  if (!st.output_file) {
    // Only hex files, or --setoption without files: nothing to link. A run
    // without any file argument has already been told so (939).
    if (st.input_count > 0 || run.settings.setoption_mode) run.diag.alert(Msg::NoOutputName);
    return;
  }
  if (!st.symbol_file) st.symbol_file = output_name_with_ext(run, "sym");
  // The linker and later passes report without a column.
  if (s.ide == Ide::Korvide) export_korvide_formats(run);

  const bool ok = link_program(run);
  if (ok) convert_outputs(run);
  if (!dry) {
    if (st.source_files.size() == 1 && st.input_count == 1) remove_file(run, st.last_object);
    remove_file(run, std::string(linker_object_name));
  }
  if (s.getoption_mode || !ok) return;

  if (s.output_formats.has(OutputFormat::Intel)) {
    if (!dry) remove_file(run, std::string(hex_log_name));
    run_hexmrg(run, output_name_with_ext(run, "hex").value_or(""));
  }

  // No linker ran in a dry run, so there is no map to read.
  if (!dry) print_map_summaries(run);
  remove_file(run, st.temp_map_file);
  st.temp_map_file.reset();

  if (s.xref_wanted && st.xref_file) {
    run_xref(run);
    if (!dry) remove_file(run, std::string(xref_data_name));
  }
}

}  // namespace tolvex
