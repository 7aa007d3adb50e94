// The single way out of a run. Code that must end the run (a fatal message,
// the error limit, an interrupt, a handler that has done the whole job)
// throws RunEnd; the entry catches it and runs the exit path, so every end
// removes the same files and gives the status by the same rules.
#pragma once

namespace tolvex {

struct RunEnd {
  int status = 0;
  // --setup ends the process before the run is set up: nothing to clean.
  bool cleanup = true;
};

[[noreturn]] inline void end_run(int status, bool cleanup = true) { throw RunEnd{status, cleanup}; }

}  // namespace tolvex
