// The command lines of the source lister, preprocessor, parser, code
// generator, assembler and the output passes.
#include <string>
#include <vector>

#include "common/osdep.h"
#include "common/path.h"
#include "common/text.h"
#include "driver/build/compile_sequence.h"
#include "driver/build/command.h"
#include "driver/core/file_names.h"
#include "driver/core/run.h"
#include "driver/core/run_files.h"

namespace tolvex {

namespace {

std::string chip_name(const Run& run) { return run.state.chip ? run.state.chip->name : std::string(); }

}  // namespace

bool run_srclst(Run& run, const std::string& stem, const std::string& source) {
  ArgList args(PassId::Srclst);
  args.add(source);
  args.add(format_string(run, "%slst", stem.c_str()));
  return run_pass(run, std::move(args));
}

bool run_prep(Run& run, const std::string& stem, const std::string& source) {
  const auto& s = run.settings;
  ArgList args(PassId::Prep);
  for (const auto& w : run.state.preprocessor_options) args.add(w);
  if (s.tool_formats) args.add("-E1");
  if (s.ide == Ide::Korvide)
    args.add(format_string(run, "-LM-%sd", stem.c_str()));
  else if (s.scandep)
    args.add("-L");
  args.add(format_string(run, "-D_KVC_VER_MAJOR_=%d", version_major));
  args.add(format_string(run, "-D_KVC_VER_MINOR_=%d", version_minor));
  args.add(format_string(run, "-D_KVC_VER_PATCH_=%d", version_patch));
  if (s.ident_length != default_ident_length) args.add(format_string(run, "-N%d", s.ident_length));
  prep_target_options(run, args);
  if (s.ide == Ide::Mplab)
    args.add(path_absolute(source, current_directory()));
  else
    args.add(source);
  if (s.scandep && s.ide != Ide::Korvide)
    args.add(format_string(run, "%sdep", stem.c_str()));
  else if (run.state.preprocess_only)
    args.add(format_string(run, "%spre", stem.c_str()));
  else
    args.add(run.state.temp_names[0]);
  return run_pass(run, std::move(args));
}

bool run_cfe(Run& run, const std::string& stem) {
  const auto& s = run.settings;
  ArgList args(PassId::Cfe);
  if (s.ident_length != default_ident_length) args.add(format_string(run, "-N%d", s.ident_length));
  if (s.tool_formats) args.add("-E1");
  if (s.compile_to_asm || s.asmlist) args.add("-S");
  if (s.xref_wanted) args.add(format_string(run, "-c%s", xref_data_name));
  if (s.symbols_wanted) args.add("-D");
  if (s.strict) args.add("-strict");
  if (s.proto) args.add(format_string(run, "-p%spro", stem.c_str()));
  if (unsigned_chars(s.char_type)) args.add("-u");
  parser_target_options(run, args);
  for (const auto& t : run.state.temp_names) args.add(t);
  return run_pass(run, std::move(args));
}

bool run_cgen(Run& run, const std::string& stem, const std::vector<std::string>& inputs) {
  const auto& s = run.settings;
  ArgList args(PassId::Cgen);
  if (const int level = c_optimisation_level(s.opt)) args.add(format_string(run, "-Og%d", level));
  if (s.tool_formats) args.add("-E1");
  if (s.symbols_wanted) args.add(format_string(run, "-D%ssdb", stem.c_str()));
  codegen_target_options(run, args);
  for (const auto& in : inputs) args.add(in);
  if (s.compile_to_asm && !assembler_optimisation(s.opt))
    args.add(format_string(run, "%sas", stem.c_str()));
  else
    args.add(run.state.temp_names[0]);
  return run_pass(run, std::move(args));
}

bool run_asmb(Run& run, const std::string& stem, const std::string& source, bool user_source) {
  const auto& s = run.settings;
  ArgList args(PassId::Asmb);
  if (user_source && s.symbols_wanted) args.add("-v");
  if (s.strip_locals) args.add("-x");
  if (s.tool_formats) args.add("-E1");
  if (s.opt.has(Optimisation::Assembler)) args.add("-o");
  args.add(format_string(run, "-C%s", run.state.ini_file.c_str()));
  args.add(format_string(run, "-ver=V%s", run.state.version_string.c_str()));
  if (s.asmlist) args.add(format_string(run, "-l%slst", stem.c_str()));
  asm_target_options(run, args);
  const std::string output = format_string(run, "%s%s", stem.c_str(), s.compile_to_asm ? "as" : "obj");
  args.add(format_string(run, "-o%s", output.c_str()));
  args.add(source);
  const bool ok = run_pass(run, std::move(args));
  // No partial object may be mistaken for a good one by a later build.
  if (!ok && !s.compile_to_asm) remove_file(run, output);
  return ok;
}

bool run_hexconv(Run& run, const std::string& name, OutputFormats bits) {
  ArgList args(PassId::Hexconv);
  const bool ubrof_output = run.state.output_file && ends_with_ignoring_case(*run.state.output_file, ".ubr");
  const OutputFormatRow* row = find_output_format(bits.bits());
  if (ubrof_output) row = find_output_format(static_cast<std::uint32_t>(OutputFormat::Ubrof));
  if (row && row->hex_word && row->bit != OutputFormat::Intel) {
    args.add(row->hex_word);
  } else {
    // Any other bit is written as Intel hex, which the hex merge then takes.
    args.add("-i");
    bits |= OutputFormat::Intel;
    run.settings.output_formats |= OutputFormat::Intel;
  }
  if (bits.has_any(sixteen_byte_records)) args.add("-16,2");
  // May rename the output file; `name` can be that very string.
  hexconv_target_options(run, args, bits);
  args.add(linker_object_name);
  args.add(name);
  return run_pass(run, std::move(args));
}

bool run_fmtconv(Run& run, const std::string& input, const std::string& symbols, unsigned bit) {
  const OutputFormatRow* format = find_output_format(bit);
  if (!format || !format->debug_name) return true;

  ArgList args(PassId::Fmtconv);
  if (format->chip_words) {
    args.add("-m");
    const int arch = run.state.chip ? run.state.chip->arch : 0;
    args.add(format_string(run, "-P%s,%s", chip_name(run).c_str(), chip_arch_name(arch).value_or("").c_str()));
    std::string classes = "-N";
    if (run.state.program_space) {
      bool first = true;
      for (const auto& cls : run.state.program_space->classes) {
        if (!first) classes += ',';
        classes += cls.name;
        first = false;
      }
    }
    args.add(std::move(classes));
  } else {
    args.add("-e");
  }
  args.add(input);
  args.add(symbols);
  args.add(format_string(run, "-o%s", format->debug_name));
  if (!format->chip_words) args.add(output_name_with_ext(run, "omf"));
  fmtconv_target_options(run, args, bit);
  return run_pass(run, std::move(args));
}

bool run_xref(Run& run) {
  ArgList args(PassId::Xref);
  if (run.state.xref_file) args.add(format_string(run, "-o%s", run.state.xref_file->c_str()));
  if (const auto crf = output_name_with_ext(run, "crf")) args.add(format_string(run, "-h%s", crf->c_str()));
  args.add(xref_data_name);
  return run_pass(run, std::move(args));
}

bool run_hexmrg(Run& run, const std::string& name) {
  if (name.empty()) return false;
  ArgList args(PassId::Hexmrg);
  args.add(name);
  for (const auto& h : run.state.hex_files) args.add(h);
  if (run.settings.tool_formats) args.add("-E");
  args.add(format_string(run, "-O%s", name.c_str()));
  args.add(format_string(run, "-logfile=%s", hex_log_name));
  return run_pass(run, std::move(args));
}

}  // namespace tolvex
