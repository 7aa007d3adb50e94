#include "driver/reports/link_overflow.h"

#include <algorithm>
#include <cstdio>

#include "common/address_ranges.h"
#include "common/message_sink.h"
#include "driver/core/state.h"
#include "driver/reports/map_reader.h"
#include "driver/reports/report_options.h"
#include "driver/reports/usage_figures.h"
#include "driver/reports/usage_reports.h"

namespace tolvex {

namespace {

constexpr int unit_bit = 1;  // of unit_table

// The units of the class (as the memory map counts it) that a psect takes
// outside the class's usable memory. A bit psect's addresses count bits:
// it takes the bytes its bits lie in.
std::uint64_t units_outside(const ClassFigures& cls, const PsectFigures& psect) {
  std::uint64_t first = psect.link, last = std::min<std::uint64_t>(psect.last(), 0xFFFFFFFFu);
  if (psect.unit == unit_bit) {
    first /= 8;
    last /= 8;
  }
  const RangeList inside = range_intersect(
      {AddressRange{static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last)}}, merged_ranges(cls.usable));
  const std::uint64_t addresses = last - first + 1;
  const std::uint64_t outside = addresses - std::min(addresses, range_count(inside));
  // Rounded up: part of a unit outside is outside.
  return (outside + unit_size(cls.unit) - 1) / unit_size(cls.unit);
}

}  // namespace

bool report_link_overflow(const ReportOptions& options, SpaceChain& spaces, MessageSink& messages,
                          const std::string& name, const FileState& before) {
  const FileState after = file_state(name);
  if (!after.exists || after == before) return false;  // this link wrote no map
  {
    FilePtr map(std::fopen(name.c_str(), "r"));
    if (!map) return false;
    // Figures of a map read in part would tell a wrong excess.
    if (!read_map_file(map.get(), spaces, messages).whole()) return false;
  }

  struct Excess {
    std::string name;
    int unit;
    Amount available;
    std::uint64_t by;
  };
  struct Outside {
    std::string psect;
    std::uint32_t link;
    std::string class_name;
    int unit;
    std::uint64_t by;
  };
  std::vector<Excess> found;
  std::vector<Outside> placed;
  for (const SpaceFigures& space : usage_figures(spaces))
    for (const ClassFigures& cls : space.classes) {
      if (cls.used.addresses > cls.available.addresses) {
        // Rounded up: an excess of less than one unit is still an excess.
        found.push_back({cls.name, cls.unit, cls.available,
                         (cls.used.addresses - cls.available.addresses + unit_size(cls.unit) - 1) /
                             unit_size(cls.unit)});
        continue;
      }
      // A class with room enough can still not hold a psect placed where
      // it does not fit (-pconst=200h, a table that runs past the class's
      // end). The extra space knows no memory of its classes.
      if (space.description.empty()) continue;
      for (const PsectFigures& psect : cls.psects)
        if (const std::uint64_t by = units_outside(cls, psect))
          placed.push_back({psect.name, psect.link, cls.name, cls.unit, by});
    }
  if (found.empty() && placed.empty()) return false;  // the link failed for another reason

  const SummaryItems summary = options.summary;
  if (!options.korvide && !options.quiet) {
    if (summary.has(SummaryItem::Psect)) print_psect_map(stdout, spaces);
    if (summary.has(SummaryItem::Memory)) print_memory_map(stdout, spaces);
    std::fflush(stdout);
  }
  for (const Excess& e : found)
    messages.alert(Msg::ClassOverflow, e.name, e.available.units, unit_name(e.unit, e.available.units), e.by,
                   unit_name(e.unit, e.by));
  for (const Outside& o : placed) {
    char link[16];
    std::snprintf(link, sizeof link, "%X", static_cast<unsigned>(o.link));
    messages.alert(Msg::PsectOutsideClass, o.psect, std::string(link), o.class_name, o.by, unit_name(o.unit, o.by));
  }
  return true;
}

}  // namespace tolvex
