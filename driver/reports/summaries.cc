#include "driver/reports/summaries.h"

#include <cstdio>

#include "common/map_reader.h"
#include "common/usage_reports.h"
#include "driver/core/file_names.h"
#include "driver/core/run.h"
#include "driver/core/settings.h"

namespace tolvex {

namespace {

// The hex merger writes its log into the current directory.
constexpr const char* hex_log_name = "hexfile.log";

FilePtr open_hex_log() { return FilePtr(std::fopen(hex_log_name, "r")); }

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
      if (FilePtr log = open_hex_log()) print_hex_map(out, log.get());
      break;
  }
}

struct ReportFile {
  std::uint32_t bit;
  Report report;
  const char* ext;
  Msg create_failed;
};
constexpr ReportFile report_files[] = {
    {summary_bits::psect, Report::Psect, "pum", Msg::CannotCreatePsectMap},
    {summary_bits::mem, Report::Memory, "mum", Msg::CannotCreateMemoryMap},
    {summary_bits::hex, Report::Hex, "hum", Msg::CannotCreateHexMap},
};

}  // namespace

void print_summaries(Run& run, bool to_file) {
  const std::uint32_t summary = run.settings.summary;
  const bool build_ok = run.state.failed_passes == 0;

  // korvide shows the reports itself; the files are still written for it.
  if (run.settings.ide != 1) {
    if (summary & summary_bits::psect) write_report(run, Report::Psect, stdout);
    if ((summary & summary_bits::mem) && build_ok) write_report(run, Report::Memory, stdout);
    if (summary & summary_bits::hex) write_report(run, Report::Hex, stdout);
    std::fflush(stdout);
  }

  if (!to_file || !build_ok) return;
  for (const ReportFile& rf : report_files) {
    if (!(summary & rf.bit)) continue;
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
