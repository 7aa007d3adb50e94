#include "driver/reports/summaries.h"

#include <cstdio>

#include "common/map_reader.h"
#include "common/usage_reports.h"
#include "driver/core/file_names.h"
#include "driver/core/run.h"
#include "driver/core/settings.h"

namespace tolvex {

namespace {

FilePtr open_hex_log(const Run& run) {
  const std::string& log = run.plan.hex_log;
  return FilePtr(log.empty() ? nullptr : std::fopen(log.c_str(), "r"));
}

enum class Report { Psect, Memory, Hex };

void write_report(Run& run, Report report, std::FILE* out) {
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
};

}  // namespace

void print_summaries(Run& run, bool to_file) {
  const SummaryItems summary = run.settings.summary;
  const bool build_ok = run.outcome.failed_passes == 0;

  // korvide shows the reports itself; the files are still written for it.
  if (run.settings.ide != Ide::Korvide) {
    if (summary.has(SummaryItem::Psect)) write_report(run, Report::Psect, stdout);
    if (summary.has(SummaryItem::Memory) && build_ok) write_report(run, Report::Memory, stdout);
    if (summary.has(SummaryItem::Hex)) write_report(run, Report::Hex, stdout);
    std::fflush(stdout);
  }

  if (!to_file || !build_ok) return;
  for (const ReportFile& rf : report_files) {
    if (!summary.has(rf.item)) continue;
    std::optional<std::string> name = output_name_with_ext(run, rf.ext);
    if (!name) continue;  // no output name to derive the file from
    FilePtr out(std::fopen(name->c_str(), "w"));
    if (!out) {
      run.diag.alert(rf.create_failed, *name);
      continue;
    }
    write_report(run, rf.report, out.get());
  }
}

}  // namespace tolvex
