#include "driver/reports/summaries.h"

#include <cstdio>

#include "common/replacing_file.h"
#include "driver/core/file_names.h"
#include "driver/core/run.h"
#include "driver/core/settings.h"
#include "driver/reports/html_report.h"
#include "driver/reports/json_report.h"
#include "driver/reports/map_reader.h"
#include "driver/reports/size_budget.h"
#include "driver/reports/usage_figures.h"
#include "driver/reports/usage_reports.h"

namespace tolvex {

namespace {

FilePtr open_hex_log(const Run& run) {
  const std::string& log = run.plan.hex_log;
  return FilePtr(log.empty() ? nullptr : std::fopen(log.c_str(), "r"));
}

enum class Report { Psect, Memory, Hex, Json };

std::optional<std::string> chip_name(const Run& run) {
  if (!run.state.chip) return std::nullopt;
  return run.state.chip->name;
}

void write_report(Run& run, Report report, std::FILE* out, bool complete) {
  switch (report) {
    case Report::Psect:
      print_psect_map(out, run.state.memory_spaces);
      break;
    case Report::Memory:
      print_memory_map(out, run.state.memory_spaces);
      break;
    case Report::Hex:
      // Without a log the hex map is dropped (its file stays empty).
      if (FilePtr log = open_hex_log(run)) print_hex_map(out, log.get());
      break;
    case Report::Json: {
      const std::string text = json_report(usage_figures(run.state.memory_spaces), chip_name(run), complete);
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

void write_html(Run& run, const std::vector<SpaceFigures>& figures) {
  std::optional<std::string> name = output_name_with_ext(run, "html");
  if (!name) return;
  // Written whole, or not at all: a full disk leaves the old page.
  if (std::optional<ReplacingFile> out = ReplacingFile::create(*name, FileMode::Text)) {
    // The output as the conversions left it named (a build), else as given.
    const std::string output = run.plan.main_output.empty() ? run.state.output_file.value_or("") : run.plan.main_output;
    const std::string page = html_report(figures, chip_name(run), output);
    std::fwrite(page.data(), 1, page.size(), out->file());
    if (out->commit()) {
      // The page is no report on the screen: one line says where it is,
      // unless the screen is to show no summaries.
      if (!run.settings.quiet && run.settings.ide != Ide::Korvide)
        run.diag.print_line("HTML memory report written to " + *name);
      return;
    }
  }
  run.diag.alert(Msg::CannotCreateHtmlReport, *name);
}

// Whether a report or a budget would be made from the map's figures.
bool reports_use_map(const Run& run, bool to_file, bool build) {
  const SummaryItems summary = run.settings.summary;
  const bool screen = run.settings.ide != Ide::Korvide && !run.settings.quiet;
  if ((summary.has(SummaryItem::Psect) || summary.has(SummaryItem::Memory)) && (screen || to_file)) return true;
  if (summary.has(SummaryItem::Json) && (to_file || run.settings.ide != Ide::Korvide)) return true;
  if (build && summary.has(SummaryItem::Html)) return true;
  return run.state.size_diff_file || !run.state.size_limits.empty();
}

}  // namespace

bool report_map(Run& run, const std::string& map_name, const MapReading& reading, bool to_file, bool build) {
  const bool whole = reading.whole();
  // A budget on a map read in part would pass on figures that are not all
  // there (an empty map uses nothing): the run fails instead.
  if (!whole && reports_use_map(run, to_file, build)) run.diag.alert(Msg::MapNotWhole, map_name);
  print_summaries(run, to_file, whole);
  return finish_reports(run, build, whole);
}

void print_summaries(Run& run, bool to_file, bool complete) {
  const SummaryItems summary = run.settings.summary;
  const bool build_ok = run.outcome.failed_passes == 0;

  // korvide shows the reports itself; the files are still written for it.
  if (run.settings.ide != Ide::Korvide) {
    // -Q: no summary information on the screen.
    if (!run.settings.quiet) {
      if (summary.has(SummaryItem::Psect)) write_report(run, Report::Psect, stdout, complete);
      if (summary.has(SummaryItem::Memory) && build_ok) write_report(run, Report::Memory, stdout, complete);
      if (summary.has(SummaryItem::Hex)) write_report(run, Report::Hex, stdout, complete);
    }
    // The JSON report is data asked for by name, for a program to read:
    // -Q leaves it alone on the screen.
    if (summary.has(SummaryItem::Json) && !to_file && build_ok) write_report(run, Report::Json, stdout, complete);
    std::fflush(stdout);
  }

  if (!to_file || !build_ok) return;
  for (const ReportFile& rf : report_files) {
    if (!summary.has(rf.item)) continue;
    std::optional<std::string> name = output_name_with_ext(run, rf.ext);
    if (!name) continue;  // no output name to derive the file from
    // Each file whole, or not at all: a full disk leaves the old one.
    std::optional<ReplacingFile> out = ReplacingFile::create(*name, FileMode::Text);
    if (!out) {
      run.diag.alert(rf.create_failed, *name);
      continue;
    }
    write_report(run, rf.report, out->file(), complete);
    if (!out->commit()) run.diag.alert(Msg::CannotWriteFile, "usage report", *name);
  }
}

bool json_report_on_stdout(const Run& run) {
  const SummaryItems summary = run.settings.summary;
  return summary.has(SummaryItem::Json) && !summary.has(SummaryItem::File) && run.settings.ide != Ide::Korvide;
}

bool finish_reports(Run& run, bool build, bool complete) {
  if (run.outcome.failed_passes != 0 || !complete) return true;
  const bool html = build && run.settings.summary.has(SummaryItem::Html);
  const bool diff = run.state.size_diff_file && run.settings.ide != Ide::Korvide;
  if (!html && !diff && run.state.size_limits.empty()) return true;
  const std::vector<SpaceFigures> figures = usage_figures(run.state.memory_spaces);
  if (html) write_html(run, figures);
  if (diff) {
    // Standard output may be the JSON report alone, for a program to read.
    std::FILE* to = json_report_on_stdout(run) ? stderr : stdout;
    print_size_diff(run, to, figures);
    std::fflush(to);
  }
  return check_size_limits(run, figures);
}

}  // namespace tolvex
