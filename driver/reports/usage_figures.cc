#include "driver/reports/usage_figures.h"

#include <algorithm>

namespace tolvex {

Amount amount_in(std::uint64_t addresses, int unit) { return {addresses, addresses / unit_size(unit)}; }

double usage_percent(const Amount& used, const Amount& available) {
  return percent_of(static_cast<double>(used.units), static_cast<double>(available.units));
}

double ClassFigures::percent() const { return usage_percent(used, available); }
double SpaceFigures::percent() const { return usage_percent(used, total); }

RangeList merged_ranges(RangeList ranges) {
  std::stable_sort(ranges.begin(), ranges.end(),
                   [](const AddressRange& a, const AddressRange& b) { return a.lo < b.lo; });
  RangeList merged;
  for (const AddressRange& r : ranges) {
    if (!merged.empty() && std::uint64_t{r.lo} <= std::uint64_t{merged.back().hi} + 1) {
      merged.back().hi = std::max(merged.back().hi, r.hi);
      continue;
    }
    merged.push_back(r);
  }
  return merged;
}

std::vector<SpaceFigures> usage_figures(const SpaceChain& spaces) {
  std::vector<SpaceFigures> out;
  for (const MemorySpace& space : spaces) {
    SpaceFigures& sf = out.emplace_back();
    sf.name = space.name;
    sf.description = space.description;
    sf.unit = space.unit;
    RangeList all;
    std::uint64_t used_total = 0;
    for (const MemoryClass& cls : space.classes) {
      ClassFigures& cf = sf.classes.emplace_back();
      cf.name = cls.name;
      cf.unit = cls.unit;
      cf.include = cls.include;
      if (cls.exclude) cf.exclude = *cls.exclude;
      cf.usable = class_ranges(cls);
      cf.available = amount_in(class_available(cls), cls.unit);
      const std::uint64_t used = class_used(cls);
      cf.used = amount_in(used, cls.unit);
      used_total += used;
      all.insert(all.end(), cls.include.begin(), cls.include.end());
      for (const PsectRecord& rec : cls.psects) {
        if (rec.length == 0) continue;
        cf.psects.push_back({std::string(rec.name().value_or("")), contents_text(rec), rec.unit, rec.link_addr, rec.load_addr, rec.length});
      }
      std::stable_sort(cf.psects.begin(), cf.psects.end(),
                       [](const PsectFigures& a, const PsectFigures& b) { return a.link < b.link; });
    }
    sf.ranges = merged_ranges(std::move(all));
    sf.total = amount_in(range_count(sf.ranges), space.unit);
    sf.used = amount_in(used_total, space.unit);
  }
  return out;
}

}  // namespace tolvex
