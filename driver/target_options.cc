// The words of each pass that depend on the dsPIC target, the chip and the
// memory model.
#include <algorithm>
#include <cctype>
#include <string>

#include "common/path.h"
#include "driver/app.h"
#include "driver/arglist.h"
#include "driver/run.h"

namespace tolvex {

namespace {

std::string chip_name(const Run& run) { return run.state.chip ? run.state.chip->name : std::string(); }

// Where the extension of a file name begins (its last "." within the final
// component), npos without one: a dot in a directory name is no extension.
std::size_t extension_start(const std::string& name) {
  const std::size_t base = name.size() - path_basename(name).size();
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot < base ? std::string::npos : dot;
}

bool equal_nocase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

void prep_target_options(Run& run, ArgList& args) {
  args.add(format_string(run, "-D__dsPIC%s__", chip_name(run).c_str()));
  args.add(run.settings.large_model ? "-D__LARGE_MODEL__" : "-D__SMALL_MODEL__");
}

void parser_target_options(Run&, ArgList& args) {
  for (const char* w : {"-Gstrings,const", "-M", "-B", "-QCu,const", "-QY,ydata", "-QT,fast"}) args.add(w);
}

void codegen_target_options(Run& run, ArgList& args) {
  if (run.settings.large_model) args.add("-Pf");
}

void asm_target_options(Run& run, ArgList& args) { args.add(format_string(run, "-%s", chip_name(run).c_str())); }

void hexconv_target_options(Run& run, ArgList& args, unsigned formats) {
  auto& output = run.state.output_file;
  bool binary = (formats & 0x20) != 0;
  if (!binary && output) {
    const std::size_t dot = extension_start(*output);
    binary = dot != std::string::npos && equal_nocase(std::string_view(*output).substr(dot), ".bin");
  }
  if (!binary) return;
  if (output) {
    // Assigned in place: the caller may hold a reference to this name.
    const std::size_t dot = extension_start(*output);
    std::string renamed = dot == std::string::npos ? *output : output->substr(0, dot);
    renamed += ".bin";
    output->assign(renamed);
  }
  args.add("-b");
  args.add("-F0FFh");
}

void fmtconv_target_options(Run&, ArgList& args, unsigned format) {
  if (format == 0x800) args.insert_front("-k");
}

}  // namespace tolvex
