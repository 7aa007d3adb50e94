// The words of each pass that depend on the dsPIC target, the chip and the
// memory model.
#include <string>

#include "driver/build/compile_sequence.h"
#include "driver/build/command.h"
#include "driver/core/file_names.h"
#include "driver/core/run.h"

namespace tolvex {

namespace {

std::string chip_name(const Run& run) { return run.state.chip ? run.state.chip->name : std::string(); }

}  // namespace

void prep_target_options(Run& run, ArgList& args) {
  args.add(format_string(run, "-D__dsPIC%s__", chip_name(run).c_str()));
  args.add(run.settings.memory_model == MemoryModel::Large ? "-D__LARGE_MODEL__" : "-D__SMALL_MODEL__");
}

void parser_target_options(Run&, ArgList& args) {
  for (const char* w : {"-Gstrings,const", "-M", "-B", "-QCu,const", "-QY,ydata", "-QT,fast"}) args.add(w);
}

void codegen_target_options(Run& run, ArgList& args) {
  if (run.settings.memory_model == MemoryModel::Large) args.add("-Pf");
}

void asm_target_options(Run& run, ArgList& args) { args.add(format_string(run, "-%s", chip_name(run).c_str())); }

void hexconv_target_options(Run& run, ArgList& args, OutputFormats formats) {
  auto& output = run.state.output_file;
  const bool binary = formats.has(OutputFormat::Binary) || (output && has_extension(*output, ".bin"));
  if (!binary) return;
  // Assigned in place: the caller may hold a reference to this name.
  if (output) output->assign(replace_ext(*output, "bin"));
  args.add("-b");
  args.add("-F0FFh");
}

void fmtconv_target_options(Run&, ArgList& args, unsigned format) {
  if (format == static_cast<unsigned>(OutputFormat::Cof)) args.insert_front("-k");
}

}  // namespace tolvex
