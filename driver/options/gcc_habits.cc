#include "driver/options/gcc_habits.h"

#include <string_view>

#include "driver/core/run.h"

namespace tolvex {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// gcc's dependency options, which -M reads as a map file name.
bool is_dependency_word(std::string_view word) {
  for (std::string_view dep : {"-MD", "-MMD", "-MP", "-MF", "-MT", "-MQ", "-MG", "-MM"})
    if (word.starts_with(dep) && (word.size() == dep.size() || dep == "-MF" || dep == "-MT" || dep == "-MQ"))
      return true;
  return false;
}

}  // namespace

void warn_of_gcc_habit(Run& run, const OptionEntry& row, const std::string& word) {
  if (word.size() < 3) return;
  const std::string_view value = std::string_view(word).substr(2);
  switch (row.id) {
    case OptionId::output_file:
      // -O2, -O0, -Os: an optimisation level to gcc.
      if (is_digit(value[0]) || value == "s" || value == "fast" || value == "g")
        run.diag.alert(Msg::GccOptimisationWord, word, run.state.output_file.value_or(""));
      break;
    case OptionId::map:
      // -mcpu=..., -mno-...: a machine option to gcc; -MD and its kind ask
      // for a dependency file.
      if (word[1] == 'm' || is_dependency_word(word))
        run.diag.alert(Msg::GccMachineWord, word, run.state.requested_map_file.value_or(""));
      break;
    case OptionId::compile_to_asm:
      if (value.starts_with("td=")) run.diag.alert(Msg::GccStandardWord, word);
      break;
    default:
      break;
  }
}

}  // namespace tolvex
