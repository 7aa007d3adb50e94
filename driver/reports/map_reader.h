// The reader of the linker's map file: the psect lines become psect records
// of the memory spaces.
#pragma once

#include <cstdio>
#include <string_view>

#include "common/message_sink.h"
#include "common/target_memory.h"

namespace tolvex {

// How much of a map its reading took in.
struct MapReading {
  bool header = false;     // the psect section's header line was found
  // The section ended as a whole map's does: at a line beginning with
  // "SEGMENTS", or at a blank line where a class block was to begin (the
  // blank line after the last block). A map that ends with the file inside
  // the section may have lost the rest of it.
  bool ended = false;
  bool cut = false;        // a line of the section without its line end
  unsigned malformed = 0;  // lines reported as malformed
  // The figures of the map can be trusted: a budget or a size report may be
  // built on them.
  bool whole() const { return header && ended && !cut && malformed == 0; }
};

// Reads the psect section of an open linker map and records every
// well-formed psect line in the classes of `spaces` (unknown classes go to
// the "OTHER" space). Malformed lines are reported as message 162 followed
// by a level-0 warning; reading never stops the run.
MapReading read_map_file(std::FILE* map, SpaceChain& spaces, MessageSink& messages);
// The same of a map's text, read whole before.
MapReading read_map_text(std::string_view map, SpaceChain& spaces, MessageSink& messages);

}  // namespace tolvex
