// A link that failed because psects do not fit their classes: when the
// linker still wrote its map, the usage maps show what is where and one
// message per class tells by how much it is exceeded.
#pragma once

#include <string>

#include "common/target_memory.h"
#include "driver/core/run_files.h"

namespace tolvex {

class MessageSink;
struct ReportOptions;

// After a failed link: reads its map (`map`) when the link wrote it, that
// is when the file is no longer what it was `before` the link (a map left by
// an earlier build is never taken for this link's), and it reads whole,
// into `spaces`; when any class holds more than it has, or a psect lies
// where its class has no memory (a placed psect that runs past it), prints the
// maps --summary selects (on the screen only), message 960 for each such
// class and 969 for each such psect of a class that is not exceeded.
// True when it found what does not fit: the map then tells the user why the
// link failed, and is worth keeping.
bool report_link_overflow(const ReportOptions& options, SpaceChain& spaces, MessageSink& messages,
                          const std::string& map, const FileState& before);

}  // namespace tolvex
