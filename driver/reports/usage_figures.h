// The figures of the usage reports as values: per memory space and class
// the ranges, the available and used amounts and the psects, computed from
// the memory spaces the way the memory usage map computes them, so that
// every report made from them tells the same numbers as the text maps.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/target_memory.h"

namespace tolvex {

// An amount in address units and in the units of its class or space.
struct Amount {
  std::uint64_t addresses = 0;
  std::uint64_t units = 0;
};

struct PsectFigures {
  std::string name;
  std::optional<std::string> contents;
  int unit = 0;
  std::uint32_t link = 0;
  std::uint32_t load = 0;
  std::uint32_t length = 0;  // in address units, as the map gives it
  // Last address, link + length - 1 (as the psect map shows it).
  std::uint64_t last() const { return std::uint64_t{link} + length - 1; }
};

struct ClassFigures {
  std::string name;
  int unit = 0;
  RangeList include;
  RangeList exclude;
  RangeList usable;  // include less exclude
  Amount available;  // the usable addresses
  Amount used;       // the lengths of all its psect records
  // The psects the map gave a length, by link address.
  std::vector<PsectFigures> psects;
  // The memory usage map shows a class only when it has usable memory.
  bool shown() const { return available.addresses != 0; }
  double percent() const;
};

struct SpaceFigures {
  std::string name;
  std::string description;  // empty for the space of unknown classes
  int unit = 0;
  // The union of the classes' include ranges, merged: the space's total.
  RangeList ranges;
  Amount total;
  Amount used;  // the sum of the classes' used amounts
  std::vector<ClassFigures> classes;
  double percent() const;
};

// An amount of addresses counted in a unit (integer division, as the maps do).
Amount amount_in(std::uint64_t addresses, int unit);
// The percentage the memory usage map prints: used units of available units.
double usage_percent(const Amount& used, const Amount& available);
// The ranges merged where they overlap or touch, in ascending order.
RangeList merged_ranges(RangeList ranges);

std::vector<SpaceFigures> usage_figures(const SpaceChain& spaces);

}  // namespace tolvex
