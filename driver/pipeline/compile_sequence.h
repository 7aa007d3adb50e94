// The compile sequence: every source through its chain of passes, then the
// link stages, the output conversions, the hex merge, the summaries and the
// cross-reference listing. Every pass command goes to the runner given.
#pragma once

#include <string>

namespace tolvex {

struct Run;
class CommandRunner;

void build_all(Run& run, CommandRunner& runner);
void compile_c_file(Run& run, CommandRunner& runner, const std::string& source);
void assemble_file(Run& run, CommandRunner& runner, const std::string& source);
// The start-up module and the two link stages; returns the link's success.
bool link_program(Run& run, CommandRunner& runner);
// The hex and format conversions of the linked object; true when the main
// output was written.
bool convert_outputs(Run& run, CommandRunner& runner);

}  // namespace tolvex
