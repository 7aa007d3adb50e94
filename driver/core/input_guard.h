// No run writes into one of its own inputs.
#pragma once

namespace tolvex {

struct Run;
class JobGraph;

// Checks every file the plan's jobs write under a name the user chose or
// one derived from the inputs (its temporaries aside), and the --getoption
// files, against the run's file arguments (message 942 for each clash), and
// that no two sources are compiled into one object (message 943). The
// start-up module's fixed names are checked by a step of their own. False
// when there is a clash.
bool outputs_spare_inputs(Run& run, const JobGraph& graph);

}  // namespace tolvex
