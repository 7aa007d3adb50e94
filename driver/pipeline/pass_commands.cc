#include "driver/pipeline/pass_commands.h"

#include "common/osdep.h"
#include "common/path.h"
#include "common/text.h"
#include "driver/core/file_names.h"
#include "driver/core/run.h"
#include "driver/pipeline/dependency_files.h"
#include "driver/pipeline/target_words.h"

namespace tolvex {

Command srclst_command(const Run& run, const std::string& stem, const std::string& source) {
  Command cmd = new_command(run, PassId::Srclst);
  cmd.add(source);
  cmd.add(format_word("%slst", stem.c_str()));
  cmd.reads(source);
  cmd.writes(stem + "lst");
  return cmd;
}

std::string prep_source_word(const Run& run, const std::string& source) {
  return run.settings.ide == Ide::Mplab ? path_absolute(source, current_directory()) : source;
}

Command prep_command(const Run& run, const std::string& stem, const std::string& source, const CompileSlot& slot) {
  const auto& s = run.settings;
  Command cmd = new_command(run, PassId::Prep);
  for (const auto& w : run.state.preprocessor_options) cmd.add(w);
  if (s.tool_formats) cmd.add("-E1");
  if (s.ide == Ide::Korvide) {
    cmd.add(format_word("-LM-%sd", stem.c_str()));
    cmd.writes(stem + "d");
  } else if (s.scandep) {
    cmd.add("-L");
  }
  // The files the source reads, listed in the same run for its dependency
  // file.
  if (slot.dependency_list && records_dependencies(run)) {
    cmd.add(format_word("-LF-%s", slot.dependency_list->c_str()));
    cmd.writes(*slot.dependency_list);
  }
  cmd.add(format_word("-D_KVC_VER_MAJOR_=%d", version_major));
  cmd.add(format_word("-D_KVC_VER_MINOR_=%d", version_minor));
  cmd.add(format_word("-D_KVC_VER_PATCH_=%d", version_patch));
  if (s.ident_length != default_ident_length) cmd.add(format_word("-N%d", s.ident_length));
  prep_target_words(run, cmd);
  cmd.add(prep_source_word(run, source));
  cmd.reads(source);
  Word output;
  if (s.scandep && s.ide != Ide::Korvide)
    output = format_word("%sdep", stem.c_str());
  else if (run.state.preprocess_only)
    output = format_word("%spre", stem.c_str());
  else
    output = {slot.temporaries.preprocessed, false};
  cmd.writes(output.text);
  cmd.add(std::move(output));
  return cmd;
}

Command cfe_command(const Run& run, const std::string& stem, const CompileSlot& slot) {
  const auto& s = run.settings;
  const CompileTemporaries& t = slot.temporaries;
  Command cmd = new_command(run, PassId::Cfe);
  if (s.ident_length != default_ident_length) cmd.add(format_word("-N%d", s.ident_length));
  if (s.tool_formats) cmd.add("-E1");
  if (s.compile_to_asm || s.asmlist) cmd.add("-S");
  if (s.xref_wanted) {
    cmd.add(format_word("-c%s", xref_data_name));
    cmd.appends(xref_data_name);
  }
  if (s.symbols_wanted) cmd.add("-D");
  if (s.strict) cmd.add("-strict");
  if (s.proto) {
    cmd.add(format_word("-p%spro", stem.c_str()));
    cmd.writes(stem + "pro");
  }
  if (unsigned_chars(s.char_type)) cmd.add("-u");
  parser_target_words(run, cmd);
  for (const std::string* t_name : {&t.preprocessed, &t.parsed, &t.parsed_extra}) cmd.add(*t_name);
  cmd.reads(t.preprocessed);
  cmd.writes(t.parsed);
  cmd.writes(t.parsed_extra);
  return cmd;
}

Command cgen_command(const Run& run, const std::string& stem, const CompileSlot& slot) {
  const auto& s = run.settings;
  Command cmd = new_command(run, PassId::Cgen);
  if (const int level = c_optimisation_level(s.opt)) cmd.add(format_word("-Og%d", level));
  if (s.tool_formats) cmd.add("-E1");
  if (s.symbols_wanted) {
    cmd.add(format_word("-D%ssdb", stem.c_str()));
    cmd.writes(stem + "sdb");
  }
  codegen_target_words(run, cmd);
  cmd.add(slot.temporaries.parsed);
  cmd.reads(slot.temporaries.parsed);
  Word output;
  if (s.compile_to_asm && !assembler_optimisation(s.opt))
    output = format_word("%sas", stem.c_str());
  else
    output = {slot.temporaries.generated(), false};
  cmd.writes(output.text);
  cmd.add(std::move(output));
  return cmd;
}

std::string assembler_output(const Run& run, const std::string& stem) {
  return stem + (run.settings.compile_to_asm ? "as" : "obj");
}

Command asmb_command(const Run& run, const std::string& stem, const std::string& source, AssemblerSource from,
                     bool listing) {
  const auto& s = run.settings;
  Command cmd = new_command(run, PassId::Asmb);
  if (from == AssemblerSource::User && s.symbols_wanted) cmd.add("-v");
  if (s.strip_locals) cmd.add("-x");
  if (s.tool_formats) cmd.add("-E1");
  if (s.opt.has(Optimisation::Assembler)) cmd.add("-o");
  cmd.add(format_word("-C%s", run.state.ini_file.c_str()));
  cmd.add(format_word("-ver=V%s", run.state.version_string.c_str()));
  if (listing) {
    cmd.add(format_word("-l%slst", stem.c_str()));
    cmd.writes(stem + "lst");
  }
  asm_target_words(run, cmd);
  const Word output = format_word("%s%s", stem.c_str(), s.compile_to_asm ? "as" : "obj");
  cmd.add(format_word("-o%s", output.text.c_str()));
  cmd.add(source);
  cmd.reads(source);
  cmd.writes(output.text);
  return cmd;
}

const char* hex_format_word(OutputFormats bits, bool ubrof_output) {
  if (ubrof_output) bits = OutputFormat::Ubrof;
  const OutputFormatRow* row = find_output_format(bits.bits());
  if (!row || !row->hex_word || row->bit == OutputFormat::Intel) return nullptr;
  return row->hex_word;
}

Command hexconv_command(const Run& run, const std::string& name, OutputFormats bits, bool ubrof_output, bool binary) {
  Command cmd = new_command(run, PassId::Hexconv);
  if (const char* word = hex_format_word(bits, ubrof_output)) {
    cmd.add(word);
  } else {
    cmd.add("-i");
    bits |= OutputFormat::Intel;
  }
  if (bits.has_any(sixteen_byte_records)) cmd.add("-16,2");
  hexconv_target_words(cmd, binary);
  cmd.add(run.plan.linker_object);
  cmd.add(name);
  cmd.reads(run.plan.linker_object);
  cmd.writes(name);
  return cmd;
}

std::optional<Command> fmtconv_command(const Run& run, const std::string& input, const std::string& symbols,
                                       std::uint32_t bit) {
  const OutputFormatRow* format = find_output_format(bit);
  if (!format || !format->debug_name) return std::nullopt;

  Command cmd = new_command(run, PassId::Fmtconv);
  if (format->chip_words) {
    cmd.add("-m");
    const int arch = run.state.chip ? run.state.chip->arch : 0;
    cmd.add(format_word("-P%s,%s", selected_chip_name(run).c_str(), chip_arch_name(arch).value_or("").c_str()));
    std::string classes = "-N";
    if (run.state.program_space) {
      bool first = true;
      for (const auto& cls : run.state.program_space->classes) {
        if (!first) classes += ',';
        classes += cls.name;
        first = false;
      }
    }
    cmd.add(std::move(classes));
  } else {
    cmd.add("-e");
  }
  cmd.add(input);
  cmd.add(symbols);
  cmd.add(format_word("-o%s", format->debug_name));
  cmd.reads(input);
  cmd.reads(symbols);
  if (!format->chip_words) {
    const auto out = output_name_with_ext(run, "omf");
    cmd.add(out);
    if (out) cmd.writes(*out);
  } else {
    // The chip group's file is named after the input.
    cmd.writes(replace_ext(input, format->debug_name));
  }
  fmtconv_target_words(cmd, format->bit);
  return cmd;
}

Command xref_command(const Run& run) {
  Command cmd = new_command(run, PassId::Xref);
  if (run.state.xref_file) {
    cmd.add(format_word("-o%s", run.state.xref_file->c_str()));
    cmd.writes(*run.state.xref_file);
  }
  if (const auto crf = output_name_with_ext(run, "crf")) {
    cmd.add(format_word("-h%s", crf->c_str()));
    cmd.writes(*crf);
  }
  cmd.add(xref_data_name);
  cmd.reads(xref_data_name);
  return cmd;
}

Command hexmrg_command(const Run& run, const std::string& name) {
  Command cmd = new_command(run, PassId::Hexmrg);
  cmd.add(name);
  cmd.reads(name);
  for (const auto& h : run.state.hex_files) {
    cmd.add(h);
    cmd.reads(h);
  }
  if (run.settings.tool_formats) cmd.add("-E");
  cmd.add(format_word("-O%s", name.c_str()));
  cmd.add(format_word("-logfile=%s", run.plan.hex_log.c_str()));
  cmd.writes(name);
  cmd.writes(run.plan.hex_log);
  return cmd;
}

}  // namespace tolvex
