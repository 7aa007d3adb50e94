#include "driver/reports/summaries.h"

#include <cstdio>

#include "common/replacing_file.h"
#include "driver/core/state.h"
#include "driver/diagnostics/diagnostics.h"
#include "driver/reports/html_report.h"
#include "driver/reports/json_report.h"
#include "driver/reports/map_reader.h"
#include "driver/reports/report_options.h"
#include "driver/reports/size_budget.h"
#include "driver/reports/usage_figures.h"
#include "driver/reports/usage_reports.h"

namespace tolvex {

namespace {

enum class Report { Psect, Memory, Hex, Json };

void write_report(const ReportOptions& options, SpaceChain& spaces, Report report, std::FILE* out,
                  bool complete) {
  switch (report) {
    case Report::Psect:
      print_psect_map(out, spaces);
      break;
    case Report::Memory:
      print_memory_map(out, spaces);
      break;
    case Report::Hex:
      // Without a log the hex map is dropped (its file stays empty).
      if (options.hex_log.empty()) break;
      if (FilePtr log{std::fopen(options.hex_log.c_str(), "r")}) print_hex_map(out, log.get());
      break;
    case Report::Json: {
      const std::string text = json_report(usage_figures(spaces), options.chip, complete);
      std::fwrite(text.data(), 1, text.size(), out);
      break;
    }
  }
}

struct ReportFile {
  SummaryItem item;
  Report report;
  const char* ext;
  Msg create_failed;
};
constexpr ReportFile report_files[] = {
    {SummaryItem::Psect, Report::Psect, "pum", Msg::CannotCreatePsectMap},
    {SummaryItem::Memory, Report::Memory, "mum", Msg::CannotCreateMemoryMap},
    {SummaryItem::Hex, Report::Hex, "hum", Msg::CannotCreateHexMap},
    {SummaryItem::Json, Report::Json, "json", Msg::CannotCreateJsonReport},
};

void write_html(const ReportOptions& options, Diagnostics& diag, const std::vector<SpaceFigures>& figures) {
  std::optional<std::string> name = options.file_named("html");
  if (!name) return;
  // Written whole, or not at all: a full disk leaves the old page.
  if (std::optional<ReplacingFile> out = ReplacingFile::create(*name, FileMode::Text)) {
    const std::string page = html_report(figures, options.chip, options.output);
    std::fwrite(page.data(), 1, page.size(), out->file());
    if (out->commit()) {
      // The page is no report on the screen: one line says where it is,
      // unless the screen is to show no summaries.
      if (!options.quiet && !options.korvide) diag.print_line("HTML memory report written to " + *name);
      return;
    }
  }
  diag.alert(Msg::CannotCreateHtmlReport, *name);
}

// Whether a report or a budget would be made from the map's figures.
bool reports_use_map(const ReportOptions& options) {
  const SummaryItems summary = options.summary;
  const bool screen = !options.korvide && !options.quiet;
  if ((summary.has(SummaryItem::Psect) || summary.has(SummaryItem::Memory)) && (screen || options.to_file))
    return true;
  if (summary.has(SummaryItem::Json) && (options.to_file || !options.korvide)) return true;
  if (options.build && summary.has(SummaryItem::Html)) return true;
  return options.size_diff_file || !options.size_limits.empty();
}

}  // namespace

bool report_map(const ReportOptions& options, SpaceChain& spaces, Diagnostics& diag,
                const std::string& map_name, const MapReading& reading) {
  const bool whole = reading.whole();
  // A budget on a map read in part would pass on figures that are not all
  // there (an empty map uses nothing): the run fails instead.
  if (!whole && reports_use_map(options)) diag.alert(Msg::MapNotWhole, map_name);
  print_summaries(options, spaces, diag, whole);
  return finish_reports(options, spaces, diag, whole);
}

void print_summaries(const ReportOptions& options, SpaceChain& spaces, Diagnostics& diag, bool complete) {
  const SummaryItems summary = options.summary;

  // korvide shows the reports itself; the files are still written for it.
  if (!options.korvide) {
    // -Q: no summary information on the screen.
    if (!options.quiet) {
      if (summary.has(SummaryItem::Psect)) write_report(options, spaces, Report::Psect, stdout, complete);
      if (summary.has(SummaryItem::Memory) && options.build_ok)
        write_report(options, spaces, Report::Memory, stdout, complete);
      if (summary.has(SummaryItem::Hex)) write_report(options, spaces, Report::Hex, stdout, complete);
    }
    // The JSON report is data asked for by name, for a program to read:
    // -Q leaves it alone on the screen.
    if (summary.has(SummaryItem::Json) && !options.to_file && options.build_ok)
      write_report(options, spaces, Report::Json, stdout, complete);
    std::fflush(stdout);
  }

  if (!options.to_file || !options.build_ok) return;
  for (const ReportFile& rf : report_files) {
    if (!summary.has(rf.item)) continue;
    std::optional<std::string> name = options.file_named(rf.ext);
    if (!name) continue;  // no output name to derive the file from
    // Each file whole, or not at all: a full disk leaves the old one.
    std::optional<ReplacingFile> out = ReplacingFile::create(*name, FileMode::Text);
    if (!out) {
      diag.alert(rf.create_failed, *name);
      continue;
    }
    write_report(options, spaces, rf.report, out->file(), complete);
    if (!out->commit()) diag.alert(Msg::CannotWriteFile, "usage report", *name);
  }
}

bool finish_reports(const ReportOptions& options, SpaceChain& spaces, Diagnostics& diag, bool complete) {
  if (!options.build_ok || !complete) return true;
  const bool html = options.build && options.summary.has(SummaryItem::Html);
  const bool diff = options.size_diff_file && !options.korvide;
  if (!html && !diff && options.size_limits.empty()) return true;
  const std::vector<SpaceFigures> figures = usage_figures(spaces);
  if (html) write_html(options, diag, figures);
  if (diff) {
    // Standard output may be the JSON report alone, for a program to read.
    std::FILE* to = options.json_on_stdout ? stderr : stdout;
    print_size_diff(*options.size_diff_file, to, figures, diag);
    std::fflush(to);
  }
  return check_size_limits(options.size_limits, figures, diag);
}

}  // namespace tolvex
