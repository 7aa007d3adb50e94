// The memory report as JSON (--summary=json): the figures of the usage maps
// per memory space and class, with every psect. Its layout is described in
// the README; `json_report_version` changes with any change of meaning.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "driver/reports/usage_figures.h"

namespace tolvex {

inline constexpr const char* json_report_format = "tolvex-memory-report";
inline constexpr unsigned json_report_version = 1;

// The whole report; chip is the selected chip's name, none without one.
// "complete" tells whether the figures come from a map read whole; a report
// that is not complete lists no spaces, rather than figures that are not
// all there.
std::string json_report(const std::vector<SpaceFigures>& spaces, const std::optional<std::string>& chip,
                        bool complete = true);

}  // namespace tolvex
