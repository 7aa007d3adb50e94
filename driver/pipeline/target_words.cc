#include "driver/pipeline/target_words.h"

#include "driver/core/file_names.h"
#include "driver/core/run.h"
#include "driver/pipeline/command.h"

namespace tolvex {

std::string selected_chip_name(const Run& run) { return run.state.chip ? run.state.chip->name : std::string(); }

void prep_target_words(const Run& run, Command& cmd) {
  cmd.add(format_word("-D__dsPIC%s__", selected_chip_name(run).c_str()));
  cmd.add(run.settings.memory_model == MemoryModel::Large ? "-D__LARGE_MODEL__" : "-D__SMALL_MODEL__");
}

void parser_target_words(const Run& run, Command& cmd) {
  for (const char* w : {"-Gstrings,const", "-M", "-B", "-QCu,const", "-QY,ydata", "-QT,fast"}) cmd.add(w);
  // The parser knows the dsPIC30F vector addresses by itself; another
  // layout is given as its two tables.
  if (!run.state.chip || run.state.chip->vectors == VectorFamily::Dspic30F) return;
  const VectorLayout& vectors = vector_layout(run.state.chip->vectors);
  cmd.add(format_word("-QV,%X-%X,%X-%X", static_cast<unsigned>(vectors.first), static_cast<unsigned>(vectors.last),
                      static_cast<unsigned>(vectors.alt_first), static_cast<unsigned>(vectors.alt_last)));
}

void codegen_target_words(const Run& run, Command& cmd) {
  if (run.settings.memory_model == MemoryModel::Large) cmd.add("-Pf");
}

void asm_target_words(const Run& run, Command& cmd) { cmd.add(format_word("-%s", selected_chip_name(run).c_str())); }

bool binary_output(const std::optional<std::string>& output, OutputFormats formats) {
  return formats.has(OutputFormat::Binary) || (output && has_extension(*output, ".bin"));
}

void hexconv_target_words(Command& cmd, bool binary) {
  if (!binary) return;
  cmd.add("-b");
  cmd.add("-F0FFh");
}

void fmtconv_target_words(Command& cmd, OutputFormat format) {
  if (format == OutputFormat::Cof) cmd.insert_front("-k");
}

}  // namespace tolvex
