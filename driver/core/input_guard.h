// No run writes into one of its own inputs.
#pragma once

namespace tolvex {

struct Run;

// Checks every file the build will write under a name the user chose or one
// derived from the inputs (the output, symbol, cross-reference and map
// files, the object, -S assembler file, --pre file and dependency file of
// every source, the linker's object, the compilation database with its lock
// and new file, and the --getoption files) against the run's file arguments
// (message 942 for each clash), and that no two sources are compiled into
// one object (message 943). False when there is a clash.
bool outputs_spare_inputs(Run& run);

}  // namespace tolvex
