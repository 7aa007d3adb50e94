// The interrupt vector table and the alternative table of the start-up
// module.
#pragma once

#include <cstdio>

namespace tolvex {

struct Run;

// Writes both tables; the alternative table then occupies its memory, which
// the following links keep free of code (TargetState::altvectors_used).
void write_vector_table(Run& run, std::FILE* file);

}  // namespace tolvex
