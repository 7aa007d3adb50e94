// The choice of usage reports after a build or with --memmap.
#pragma once

#include <string>

#include "common/target_memory.h"

namespace tolvex {

class Diagnostics;
struct MapReading;
struct ReportOptions;

// The reports of a map read (a build's, or --memmap's) into `spaces` (the
// psect map puts each class's psects in order): message 970 when the
// map could not be read whole and a report or budget would be built on it;
// then print_summaries and finish_reports, told whether the map's figures
// are whole. False when a size budget was passed.
bool report_map(const ReportOptions& options, SpaceChain& spaces, Diagnostics& diag,
                const std::string& map_name, const MapReading& reading);

// The text maps selected by --summary on the screen (not under -Q or
// korvide) and, with `to_file`, in report files; the JSON report after
// them, into a file with `to_file`, else on the screen (-Q leaves it
// there). A JSON report of a map not `complete` says so and gives no
// figures.
void print_summaries(const ReportOptions& options, SpaceChain& spaces, Diagnostics& diag, bool complete);
// What follows the summaries of a successful build or of --memmap: the
// HTML report of a build, the size changes (--size-diff) and the size
// budgets (--size-limit); none of them when the map's figures are not
// `complete`. False when a size budget was passed.
bool finish_reports(const ReportOptions& options, SpaceChain& spaces, Diagnostics& diag, bool complete);

}  // namespace tolvex
