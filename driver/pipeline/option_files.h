// The option files of --getoption and --setoption: the configurable option
// set of a pass (its settable words), one word per line.
#pragma once

#include "driver/pipeline/command.h"

namespace tolvex {

struct Run;

// Writes the settable words of the command, one per line, to its pass's
// --getoption file. A file that cannot be written ends the run (message 899).
void write_option_file(Run& run, const Command& command);
// The lines of the pass's --setoption file as plain words; a line of more than
// 255 characters gives several. A file that cannot be read ends the run
// (message 899).
Command read_option_file(Run& run, PassId pass);
// The words of `from` take the places of the settable words of `command`:
// fewer lines drop the remaining settable words, more follow the last
// replaced one (or go first when there is none).
void merge_option_words(Command& command, Command from);

}  // namespace tolvex
