#include "driver/reports/link_overflow.h"

#include <cstdio>
#include <system_error>

#include "driver/core/run.h"
#include "driver/reports/map_reader.h"
#include "driver/reports/usage_figures.h"
#include "driver/reports/usage_reports.h"

namespace tolvex {

MapFileState map_file_state(const std::string& name) {
  std::error_code ec;
  MapFileState state;
  if (!std::filesystem::is_regular_file(name, ec)) return state;
  state.size = std::filesystem::file_size(name, ec);
  if (ec) return state;
  state.written = std::filesystem::last_write_time(name, ec);
  if (ec) return state;
  state.exists = true;
  return state;
}

void report_link_overflow(Run& run, const MapFileState& before) {
  const std::string& name = run.plan.map_file;
  const MapFileState after = map_file_state(name);
  if (!after.exists || after == before) return;  // this link wrote no map
  {
    FilePtr map(std::fopen(name.c_str(), "r"));
    if (!map) return;
    // Figures of a map read in part would tell a wrong excess.
    if (!read_map_file(map.get(), run.state.memory_spaces, run.diag).whole()) return;
  }

  struct Excess {
    std::string name;
    int unit;
    Amount available;
    std::uint64_t by;
  };
  std::vector<Excess> found;
  for (const SpaceFigures& space : usage_figures(run.state.memory_spaces))
    for (const ClassFigures& cls : space.classes)
      if (cls.used.addresses > cls.available.addresses)
        // Rounded up: an excess of less than one unit is still an excess.
        found.push_back({cls.name, cls.unit, cls.available,
                         (cls.used.addresses - cls.available.addresses + unit_size(cls.unit) - 1) /
                             unit_size(cls.unit)});
  if (found.empty()) return;  // the link failed for another reason

  const SummaryItems summary = run.settings.summary;
  if (run.settings.ide != Ide::Korvide && !run.settings.quiet) {
    if (summary.has(SummaryItem::Psect)) print_psect_map(stdout, run.state.memory_spaces);
    if (summary.has(SummaryItem::Memory)) print_memory_map(stdout, run.state.memory_spaces);
    std::fflush(stdout);
  }
  for (const Excess& e : found)
    run.diag.alert(Msg::ClassOverflow, e.name, e.available.units, unit_name(e.unit, e.available.units), e.by,
                   unit_name(e.unit, e.by));
}

}  // namespace tolvex
