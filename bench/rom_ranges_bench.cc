// Puts --rom ranges through the option handler's path and the layout, for
// N and for 4N ranges, to show that the cost grows with N log N, not with
// N squared (each range once scanned every node before it). Three orders:
// ascending, descending and random, one --rom option per range.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/target_memory.h"
#include "driver/chip/target_layout.h"
#include "driver/core/run.h"

namespace {

using namespace tolvex;

std::vector<std::string> option_texts(unsigned count, int order) {
  std::vector<std::string> texts;
  texts.reserve(count);
  std::uint32_t seed = 1;
  char text[32];
  for (unsigned i = 0; i < count; ++i) {
    std::uint32_t slot = i;
    if (order == 1) slot = count - 1 - i;
    if (order == 2) {
      seed = seed * 1103515245u + 12345u;
      slot = seed % (4 * count);
    }
    std::snprintf(text, sizeof text, "+%X-%X", 0x20000u + 4 * slot, 0x20001u + 4 * slot);
    texts.emplace_back(text);
  }
  return texts;
}

// Seconds for the options and the layout; the node count of CODE in `nodes`.
double seconds_for(unsigned count, int order, std::size_t& nodes) {
  const std::vector<std::string> texts = option_texts(count, order);
  Run run;
  run.state.program_space = &space_new(run.state.memory_spaces, "code", "Program space", 3);
  run.state.data_space = &space_new(run.state.memory_spaces, "data", "Data space", 2);
  config_space_init(run);
  class_add_range(space_class(*run.state.program_space, "CODE", 3), 0, 0x100, 0x1FFFF, 0x10000);
  using clock = std::chrono::steady_clock;
  const auto start = clock::now();
  for (const std::string& text : texts) memory_range_option(run, 48, text);
  target_layout(run);
  const auto end = clock::now();
  nodes = find_class(run.state.memory_spaces, "CODE", run.state.program_space)->include.size();
  return std::chrono::duration<double>(end - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const unsigned count = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)) : 150000;
  const char* names[] = {"ascending", "descending", "random"};
  for (int order = 0; order < 3; ++order) {
    std::size_t small_nodes = 0, large_nodes = 0;
    const double small = seconds_for(count / 4, order, small_nodes);
    const double large = seconds_for(count, order, large_nodes);
    std::printf("%-10s %7u ranges: %8.1f ms, %7u ranges: %8.1f ms, ratio %.1f (N log N about 4.5, N squared 16)\n",
                names[order], count / 4, small * 1000, count, large * 1000, large / small);
    if (large_nodes < count / 2) return 1;
  }
  return 0;
}
