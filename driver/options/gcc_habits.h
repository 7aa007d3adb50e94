// Words a gcc user types out of habit that this driver reads as something
// else: the run goes on as the words say, with a warning that tells what
// the driver made of them.
#pragma once

#include <string>

namespace tolvex {

struct Run;
struct OptionEntry;

// After `word` has been processed as an occurrence of `row`.
void warn_of_gcc_habit(Run& run, const OptionEntry& row, const std::string& word);

}  // namespace tolvex
