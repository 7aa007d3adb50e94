#include "driver/pipeline/compile_sequence.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/osdep.h"
#include "common/text.h"
#include "driver/chip/target_layout.h"
#include "driver/config/configuration.h"
#include "driver/core/file_names.h"
#include "driver/core/input_guard.h"
#include "driver/core/run.h"
#include "driver/core/run_files.h"
#include "driver/diagnostics/pass_formats.h"
#include "driver/pipeline/command.h"
#include "driver/pipeline/compile_database.h"
#include "driver/pipeline/dependency_files.h"
#include "driver/pipeline/link_stages.h"
#include "driver/pipeline/pass_commands.h"
#include "driver/pipeline/prototypes.h"
#include "driver/pipeline/runner.h"
#include "driver/pipeline/target_words.h"
#include "driver/reports/link_overflow.h"
#include "driver/reports/map_reader.h"
#include "driver/reports/summaries.h"

namespace tolvex {

namespace {

// The source chains stop here: no link and nothing after it.
bool stops_before_link(const Run& run) {
  const auto& s = run.settings;
  return run.outcome.failed_passes != 0 || s.compile_to_asm || s.compile_to_object || s.scandep ||
         run.state.preprocess_only;
}

const char* hex_extension(std::uint32_t bit) {
  const OutputFormatRow* row = find_output_format(bit);
  return row && row->extension ? row->extension : "hex";
}

void print_map_summaries(Run& run) {
  const std::string& name = run.plan.map_file;
  FilePtr map(std::fopen(name.c_str(), "r"));
  if (!map) {
    run.diag.alert(Msg::CannotOpenFile, "map", name);
    return;
  }
  read_map_file(map.get(), run.state.memory_spaces, run.diag);
  map.reset();
  print_summaries(run, run.settings.summary.has(SummaryItem::File));
  finish_reports(run, true);
}

// Runs the assembler; no partial object may be mistaken for a good one by
// a later build.
bool assemble(Run& run, CommandRunner& runner, const std::string& stem, const std::string& source,
              AssemblerSource from) {
  const bool ok = run_command(run, runner, asmb_command(run, stem, source, from, run.settings.asmlist));
  if (!ok && !run.settings.compile_to_asm) remove_file(run, assembler_output(run, stem));
  return ok;
}

// One hex conversion of the linked object into `name`; returns its success.
bool convert_to_hex(Run& run, CommandRunner& runner, const std::optional<std::string>& name, OutputFormats bits) {
  auto& output = run.state.output_file;
  const bool ubrof_output = output && ends_with_ignoring_case(*output, ".ubr");
  // A bit without a format word of its own is written as Intel hex, which
  // the hex merge then takes up.
  if (!hex_format_word(bits, ubrof_output)) run.settings.output_formats |= OutputFormat::Intel;
  // A binary file takes the extension "bin", the main output too.
  if (binary_output(run, bits) && output) *output = replace_ext(*output, "bin");
  // Without a name of its own, the main output under its (new) name.
  const std::string file = name ? *name : output.value_or("");
  return run_command(run, runner, hexconv_command(run, file, bits, ubrof_output));
}

// Whether the passes really run: not a dry run, not --getoption.
bool passes_run(const Run& run) { return !run.settings.noexec && !run.settings.getoption_mode; }

// The passes of one C source; true when its object was written.
bool compile_c_passes(Run& run, CommandRunner& runner, const std::string& source, const std::string& stem,
                      const Command& prep) {
  const auto& s = run.settings;
  // A dependency scan or a preprocess-only run wants no listing.
  const bool preprocess_only = s.scandep || run.state.preprocess_only;
  if (!s.asmlist && !preprocess_only && !run_command(run, runner, srclst_command(run, stem, source))) return false;
  if (!run_command(run, runner, prep) || preprocess_only) return false;

  const bool parsed = run_command(run, runner, cfe_command(run, stem));
  if (s.proto && passes_run(run)) {
    // The parser's raw list becomes the final prototype file; after a
    // failed parse only when the parser left one.
    const std::string pro = stem + "pro";
    if (parsed || file_exists(pro)) make_prototypes(pro, stem);
  }
  if (!parsed) return false;

  if (!run_command(run, runner, cgen_command(run, stem, {run.plan.temporaries.parsed}))) return false;
  if (s.compile_to_asm && !assembler_optimisation(s.opt)) return false;
  return assemble(run, runner, stem, run.plan.temporaries.generated(), AssemblerSource::Compiler) &&
         !s.compile_to_asm;
}

// The passes of one assembler source; true when its object was written.
bool assemble_passes(Run& run, CommandRunner& runner, const std::string& source, const std::string& stem) {
  const auto& s = run.settings;
  std::string input = source;
  if (s.preprocess_asm) {
    if (!run_command(run, runner, prep_command(run, stem, source))) return false;
    if (s.scandep || run.state.preprocess_only) return false;
    input = run.plan.temporaries.preprocessed;
  } else if (s.scandep || run.state.preprocess_only) {
    return false;
  }
  return assemble(run, runner, stem, input, AssemblerSource::User);
}

}  // namespace

void compile_c_file(Run& run, CommandRunner& runner, const std::string& source) {
  const std::string stem = object_name(run, source, "");
  const Command prep = prep_command(run, stem, source);
  const bool dependencies = records_dependencies(run) && passes_run(run);
  if (dependencies) clear_dependency_list(run);
  const bool object = compile_c_passes(run, runner, source, stem, prep);
  if (dependencies) finish_dependencies(run, source, stem, object, true);
  // A source that does not compile is the one an editor most wants to know
  // the words of; a dry run gives the words without compiling.
  const auto& s = run.settings;
  if (run.state.compile_database && !s.getoption_mode && !s.scandep && !run.state.preprocess_only)
    run.outcome.compile_entries.push_back(compile_entry(run, prep, assembler_output(run, stem)));
}

void assemble_file(Run& run, CommandRunner& runner, const std::string& source) {
  const std::string stem = object_name(run, source, "");
  const bool dependencies = records_dependencies(run) && passes_run(run);
  const bool listed = run.settings.preprocess_asm;
  if (dependencies && listed) clear_dependency_list(run);
  const bool object = assemble_passes(run, runner, source, stem);
  if (dependencies) finish_dependencies(run, source, stem, object, listed);
}

bool link_program(Run& run, CommandRunner& runner) {
  std::string stem;
  if (run.settings.runtime.has(RuntimeItem::Keep)) {
    stem = object_name(run, kept_startup_base, "");
  } else {
    stem = replace_ext(new_temp_name(run), "");
  }
  run.plan.linker_object = new_temp_name(run);
  if (!run.settings.runtime.has(RuntimeItem::NoStartup) && !link_stage(run, runner, true, stem)) return false;
  return link_stage(run, runner, false, stem);
}

bool convert_outputs(Run& run, CommandRunner& runner) {
  auto& st = run.state;
  if (!st.output_file) return false;
  // The main output itself; a binary conversion renames it first. The
  // debug formats are made from it: without it they would be made from
  // whatever an earlier build left under its name.
  const bool main_written = convert_to_hex(run, runner, std::nullopt, OutputFormat::Intel);

  const std::string symbols = run.plan.symbol_file.value_or("");
  const std::uint32_t formats = run.settings.output_formats.bits();
  if (main_written) {
    for (std::uint32_t bit = first_debug_bit; bit != 0; bit <<= 1) {
      if (!(formats & bit)) continue;
      if (auto cmd = fmtconv_command(run, *st.output_file, symbols, bit)) run_command(run, runner, *cmd);
    }
  }

  // The further hex files are made from the linked object.
  for (std::uint32_t bit = first_further_hex_bit; bit < first_debug_bit; bit <<= 1)
    if (formats & bit)
      convert_to_hex(run, runner, replace_ext(*st.output_file, hex_extension(bit)), OutputFormats::from_bits(bit));
  return main_written;
}

void build_all(Run& run, CommandRunner& runner) {
  auto& s = run.settings;
  auto& st = run.state;

  if (s.ident_length < default_ident_length) s.ident_length = default_ident_length;
  if (!outputs_spare_inputs(run)) return;
  // A dry run writes and removes nothing of the build's own files.
  const bool dry = s.noexec;
  if (s.xref_wanted && !dry) {
    // Builds in one directory take turns with the raw data file.
    run.files.hold(FileLock::acquire(xref_data_name));
    FilePtr xref(std::fopen(xref_data_name, "w+"));
  }
  // gcc's messages stay on standard error, where build tools and editors
  // read them, unless -E names a file for them.
  if (s.ide != Ide::Gcc || st.error_file) redirect_stderr(st.error_file.get());
  if (s.tool_formats) line_buffer_std_streams();

  // User macros and include directories come before the installation's
  // headers, so the user's own headers are found first.
  std::vector<PreprocessorWord> user_words = st.user_preprocessor_words;
  std::sort(user_words.begin(), user_words.end(),
            [](const PreprocessorWord& a, const PreprocessorWord& b) { return a.position < b.position; });
  for (const auto& w : user_words) st.preprocessor_options.push_back(w.word);
  st.preprocessor_options.push_back(st.system_include_option);

  for (const auto& source : st.source_files) {
    if (!s.quiet && s.ide != Ide::Gcc && st.source_files.size() > 1) run.diag.print_line(source);
    if (is_c_source(source)) {
      compile_c_file(run, runner, source);
    } else if (s.compile_to_asm) {
      run.diag.alert(Msg::AssemblerSourceSkipped, source);
    } else {
      assemble_file(run, runner, source);
    }
  }

  if (st.compile_database) update_compile_database(run, *st.compile_database, run.outcome.compile_entries);

  describe_psects(run);
  if (stops_before_link(run)) return;

  if (!st.output_file) {
    // Only hex files, or --setoption without files: nothing to link. A run
    // without any file argument has already been told so (939).
    if (st.input_count > 0 || run.settings.setoption_mode) run.diag.alert(Msg::NoOutputName);
    return;
  }
  // The linker and later passes report without a column.
  if (s.ide == Ide::Korvide) export_korvide_formats(run);

  const MapFileState map_before = dry ? MapFileState{} : map_file_state(run.plan.map_file);
  const bool ok = link_program(run, runner);
  // Psects that did not fit: the map the linker still wrote tells by how much.
  if (!ok && !dry && !s.getoption_mode) report_link_overflow(run, map_before);
  const bool hex_written = ok && convert_outputs(run, runner);
  if (!dry) {
    if (st.source_files.size() == 1 && st.input_count == 1) remove_file(run, st.last_object);
    remove_file(run, run.plan.linker_object);
  }
  if (s.getoption_mode || !ok) return;

  // The merge rewrites the main hex file: not one an earlier build left.
  if (s.output_formats.has(OutputFormat::Intel) && hex_written) {
    run.plan.hex_log = new_temp_name(run);
    if (auto hex = output_name_with_ext(run, "hex")) run_command(run, runner, hexmrg_command(run, *hex));
  }

  // No linker ran in a dry run, so there is no map to read.
  if (!dry) print_map_summaries(run);
  remove_file(run, run.plan.temp_map_file);
  run.plan.temp_map_file.reset();

  if (s.xref_wanted && st.xref_file) {
    run_command(run, runner, xref_command(run));
    if (!dry) remove_file(run, std::string(xref_data_name));
  }
}

}  // namespace tolvex
