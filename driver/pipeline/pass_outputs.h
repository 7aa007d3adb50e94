// What a pass that ended with success must have left: a pass whose status
// says it wrote its output, and that left the file missing or empty (a full
// disk, a pass program that is broken), has not done its job.
#pragma once

#include <string>

#include "driver/pipeline/command.h"

namespace tolvex {

struct Run;

// After `pass` reported success: true when `file` is there and holds
// something. Otherwise message 953, the pass counts as failed, and an empty
// file is removed, so that no build tool takes it for a fresh output.
bool pass_left_output(Run& run, PassId pass, const std::string& file);

}  // namespace tolvex
