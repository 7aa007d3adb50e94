#include "driver/pipeline/command.h"

#include <array>
#include <cstdarg>
#include <cstdio>

#include "common/path.h"
#include "driver/core/run.h"

namespace tolvex {
namespace {

constexpr std::size_t format_buffer_size = 4096;

constexpr std::array<const char*, pass_count> pass_names = {
    "srclst", "prep", "cfe", "cgen", "asmb", "lnkr", "hexconv", "fmtconv", "xref", "hexmrg"};

}  // namespace

const char* pass_name(PassId pass) { return pass_names.at(static_cast<std::size_t>(pass)); }

Word format_word(const char* format, ...) {
  // Not cleared first: vsnprintf ends what it writes.
  char buffer[format_buffer_size];
  std::va_list ap;
  va_start(ap, format);
  const int needed = std::vsnprintf(buffer, sizeof buffer, format, ap);
  va_end(ap);
  if (needed < 0) return {};
  return {std::string(buffer), static_cast<std::size_t>(needed) >= format_buffer_size};
}

std::size_t Command::cut_words() const {
  std::size_t n = 0;
  for (const CommandWord& w : words)
    if (w.cut) ++n;
  return n;
}

std::vector<std::string> Command::texts() const {
  std::vector<std::string> out;
  out.reserve(words.size());
  for (const CommandWord& w : words) out.push_back(w.text);
  return out;
}

Command new_command(const Run& run, PassId pass) {
  Command command(pass);
  if (run.state.bin_dir) command.program = path_join(*run.state.bin_dir, pass_name(pass));
  command.common.push_back(format_word("%s.exe", pass_name(pass)));
  if (run.plan.warn_option) command.common.push_back({*run.plan.warn_option, false});
  const auto& catalogue = run.diag.catalogue_path();
  command.common.push_back(format_word("--edf=%s", catalogue ? catalogue->c_str() : ""));
  if (run.settings.max_errors != 0) command.common.push_back(format_word("--emax=%d", run.settings.max_errors));
  return command;
}

std::vector<std::string> command_argv(const Command& command) {
  std::vector<std::string> argv;
  argv.reserve(command.common.size() + command.words.size());
  for (const Word& w : command.common) argv.push_back(w.text);
  for (const CommandWord& w : command.words) argv.push_back(w.text);
  return argv;
}

std::string command_program(const Command& command) {
  return command.program ? *command.program : std::string(pass_name(command.pass));
}

}  // namespace tolvex
