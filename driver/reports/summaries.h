// The choice of usage reports after a build or with --memmap.
#pragma once

namespace tolvex {

struct Run;

void print_summaries(Run& run, bool to_file);

}  // namespace tolvex
