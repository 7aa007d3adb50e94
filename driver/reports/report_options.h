// What the usage reports know of a run: which reports it asked for, where
// they go, the names of their files and the budgets. The reports read these
// and the memory spaces, and nothing else of the run.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/core/settings.h"
#include "driver/reports/size_budget.h"

namespace tolvex {

struct Run;

struct ReportOptions {
  SummaryItems summary;
  bool quiet = false;    // -Q: no summaries on the screen
  bool korvide = false;  // the IDE shows the reports itself; only files are written
  bool build = true;     // a build's map, else one read by --memmap
  bool to_file = false;  // the report files beside the output
  bool build_ok = true;  // no pass failed
  bool json_on_stdout = false;
  std::optional<std::string> chip;
  std::string hex_log;  // the hex merge's log, for the hex map
  std::string output;   // the output the HTML page names
  // The report files by extension (pum, mum, hum, json, html); none when
  // there is no output to name them after.
  std::map<std::string, std::string, std::less<>> files;
  std::optional<std::string> size_diff_file;
  std::vector<SizeLimit> size_limits;

  std::optional<std::string> file_named(std::string_view ext) const;
};

// Whose map the reports are of.
enum class MapOf { Build, MapFile };

// The options of the reports of the run's settled settings and state.
ReportOptions report_options(const Run& run, MapOf map);

// Whether a build's JSON report goes to standard output (--summary=json
// without file, not under korvide): the messages of that run, the passes'
// included, then stay on standard error, so that the output parses.
bool json_report_on_stdout(const Run& run);

}  // namespace tolvex
