// A link that failed because psects do not fit their classes: when the
// linker still wrote its map, the usage maps show what is where and one
// message per class tells by how much it is exceeded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace tolvex {

struct Run;

// What the map file was before the link, so that a map left by an earlier
// build is never taken for this link's.
struct MapFileState {
  bool exists = false;
  std::uintmax_t size = 0;
  std::filesystem::file_time_type written;
  bool operator==(const MapFileState&) const = default;
};
MapFileState map_file_state(const std::string& name);

// After a failed link: reads the map when the link wrote it (and it reads
// whole) and, when any class holds more than it has, or a psect lies where
// its class has no memory (a placed psect that runs past it), prints the
// maps --summary selects (on the screen only), message 960 for each such
// class and 969 for each such psect of a class that is not exceeded.
void report_link_overflow(Run& run, const MapFileState& before);

}  // namespace tolvex
