// The reader of the linker's map file: the psect lines become psect records
// of the memory spaces.
#pragma once

#include <cstdio>

#include "common/message_sink.h"
#include "common/target_memory.h"

namespace tolvex {

// Reads the psect section of an open linker map and records every
// well-formed psect line in the classes of `spaces` (unknown classes go to
// the "OTHER" space). Malformed lines are reported as message 162 followed
// by a level-0 warning; reading never stops the run.
void read_map_file(std::FILE* map, SpaceChain& spaces, MessageSink& messages);

}  // namespace tolvex
