// The choice of usage reports after a build or with --memmap.
#pragma once

#include <string>

namespace tolvex {

struct Run;
struct MapReading;

// The reports of a map read (a build's, or --memmap's): message 970 when the
// map could not be read whole and a report or budget would be built on it;
// then print_summaries and finish_reports, told whether the map's figures
// are whole. False when a size budget was passed.
bool report_map(Run& run, const std::string& map_name, const MapReading& reading, bool to_file, bool build);

// The text maps selected by --summary on the screen (not under -Q or
// korvide) and, with to_file, in report files; the JSON report after them,
// into a file with to_file, else on the screen (-Q leaves it there). A JSON
// report of a map not `complete` says so and gives no figures.
void print_summaries(Run& run, bool to_file, bool complete);
// Whether a build's JSON report goes to standard output (--summary=json
// without file, not under korvide): the messages of that run, the passes'
// included, then stay on standard error, so that the output parses.
bool json_report_on_stdout(const Run& run);
// What follows the summaries of a successful build (`build`) or of
// --memmap: the HTML report of a build, the size changes (--size-diff) and
// the size budgets (--size-limit); none of them when the map's figures are
// not `complete`. False when a size budget was passed.
bool finish_reports(Run& run, bool build, bool complete);

}  // namespace tolvex
