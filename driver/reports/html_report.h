// The memory report as one self-contained HTML page (--summary=html): for
// each memory space a bar drawn to scale with its classes and psects as
// boxes, the excluded and free ranges visible, and the tables of the text
// maps below it. No network, no script: the page is the file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "driver/reports/usage_figures.h"

namespace tolvex {

std::string html_report(const std::vector<SpaceFigures>& spaces, const std::optional<std::string>& chip,
                        const std::string& output_name);

}  // namespace tolvex
