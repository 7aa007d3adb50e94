// The two link stages. The prelink stage links with a start-up module that
// knows no sizes and has the linker write its symbol file; the final stage
// reads the data sizes and the interrupt functions from that file, writes
// the module again and links for good.
#pragma once

#include <optional>
#include <string>

#include "driver/pipeline/command.h"

namespace tolvex {

struct Run;
class CommandRunner;

// The installed C library file of a part ("c", or a -L name), none when
// --runtime leaves out the C libraries.
std::optional<std::string> library_file(const Run& run, const std::string& part);

// The linker's command of a stage, with the start-up object when one is
// linked.
Command link_command(const Run& run, bool prelink, const std::optional<Word>& startup_object);

// One stage: the start-up module written under `base` ("base" + "as") and
// assembled (unless --runtime=no_startup), then the link. Ends the run when
// the module cannot be written or assembled: there is nothing sound to link
// without it. Returns the link's success.
bool link_stage(Run& run, CommandRunner& runner, bool prelink, const std::string& base);

}  // namespace tolvex
