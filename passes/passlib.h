// Shared behaviour of the stand-in passes: the word log, forced failures,
// crashes and delays chosen through the environment.
#pragma once

#include <string>
#include <vector>

namespace passes {

// Records the words of this run (one line appended to $TOLVEX_PASS_LOG) and
// applies TOLVEX_PASS_FAIL / TOLVEX_PASS_CRASH / TOLVEX_PASS_SLEEP when they
// name this pass. Returns the words after the program-name word.
std::vector<std::string> start(const char* name, int argc, char** argv);

}  // namespace passes
