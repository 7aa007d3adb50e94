#include "driver/pipeline/target_words.h"

#include <vector>

#include "driver/chip/target_layout.h"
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
  // layout is given as the ranges of slots an interrupt function may take.
  const std::vector<AddressRange> ranges = selected_vector_layout(run).vector_ranges();
  if (ranges == dspic30f_vectors().vector_ranges()) return;
  std::string word = "-QV";
  for (const AddressRange& r : ranges)
    word += format_word(",%X-%X", static_cast<unsigned>(r.lo), static_cast<unsigned>(r.hi)).text;
  cmd.add(word);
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
