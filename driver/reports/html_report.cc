#include "driver/reports/html_report.h"

namespace tolvex {

std::string html_report(const std::vector<SpaceFigures>&, const std::optional<std::string>&, const std::string&) {
  return "<!DOCTYPE html>\n";
}

}  // namespace tolvex
