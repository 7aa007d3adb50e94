// The choice of usage reports after a build or with --memmap.
#pragma once

namespace tolvex {

struct Run;

// The text maps selected by --summary on the screen (not under -Q or
// korvide) and, with to_file, in report files; the JSON report after them,
// into a file with to_file, else on the screen (-Q leaves it there).
void print_summaries(Run& run, bool to_file);
// Whether a build's JSON report goes to standard output (--summary=json
// without file, not under korvide): the messages of that run, the passes'
// included, then stay on standard error, so that the output parses.
bool json_report_on_stdout(const Run& run);
// What follows the summaries of a successful build (`build`) or of
// --memmap: the HTML report of a build, the size changes (--size-diff) and
// the size budgets (--size-limit).
void finish_reports(Run& run, bool build);

}  // namespace tolvex
