// No run writes into one of its own inputs, and none reads anything but
// files.
#pragma once

#include <string>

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

// Whether `name` names a regular file once symlinks are followed, or
// nothing at all (a missing file is the pass's to report). A directory, a
// device or a pipe is message 948: reading one would never end (/dev/zero)
// or wait for a writer that never comes (a FIFO).
bool readable_as_file(Run& run, const std::string& name);

// Whether `name` names a file the run reads or updates: a file argument, the
// command file, a --setoption file, the --size-diff report, the --compdb
// database (with its lock and new file), the --memmap map, the chip file or
// a message catalogue.
bool names_a_file_the_run_reads(Run& run, const std::string& name);

// readable_as_file for every file the build reads that the user named: the
// file arguments, the --setoption files, the --size-diff report and the
// --compdb database. False when one is not.
bool inputs_are_files(Run& run);

}  // namespace tolvex
