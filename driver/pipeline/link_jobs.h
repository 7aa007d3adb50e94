// The jobs of the link: the start-up module and the two link stages. The
// prelink stage links with a start-up module that knows no sizes and has the
// linker write its symbol file; the final stage reads the data sizes and the
// interrupt functions from that file, writes the module again and links for
// good. A link that fails on the placement of psects still shows the maps of
// what it placed.
#pragma once

#include <optional>
#include <string>

#include "driver/pipeline/command.h"
#include "driver/pipeline/job_graph.h"

namespace tolvex {

struct Run;

// The installed C library file of a part ("c", or a -L name), none when
// --runtime leaves out the C libraries.
std::optional<std::string> library_file(const Run& run, const std::string& part);

// What a link stage writes: the symbol file, the map and, in the final
// stage, the linked object. The prelink stage writes temporaries only, so
// that no file of the user's ever holds what it placed.
struct LinkOutputs {
  std::optional<std::string> symbols;
  std::string map;
  std::optional<std::string> object;
};

// The linker's command of a stage, with the start-up object when one is
// linked.
Command link_command(const Run& run, const LinkOutputs& outputs, const std::optional<Word>& startup_object);

// Plans the start-up module and both link stages (only the final one under
// --runtime=no_startup), each job needing the success of `compiled`, the
// step that stands for every source's compile. Returns the final link. The
// module's files and the linker's object are named here: a start-up module
// that cannot be named, written or assembled ends the run, since there is
// nothing sound to link without it.
JobId plan_link(Run& run, JobGraph& graph, JobId compiled);

}  // namespace tolvex
