// No run writes into one of its own inputs.
#pragma once

#include <string>

namespace tolvex {

struct Run;

// Checks every file the build will write under a name the user chose or one
// derived from the inputs (the output, symbol, cross-reference and map
// files, the object, -S assembler file and --pre file of every source, the
// linker's "l.obj" and the --getoption files) against the run's file arguments.
// Message 942 for each clash; false when there is one.
bool outputs_spare_inputs(Run& run);

// True when name is one of the run's file arguments, by any spelling.
bool names_input(const Run& run, const std::string& name);

}  // namespace tolvex
