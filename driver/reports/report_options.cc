#include "driver/reports/report_options.h"

#include "driver/core/file_names.h"
#include "driver/core/run.h"

namespace tolvex {

std::optional<std::string> ReportOptions::file_named(std::string_view ext) const {
  const auto it = files.find(ext);
  if (it == files.end()) return std::nullopt;
  return it->second;
}

ReportOptions report_options(const Run& run, MapOf map) {
  const DriverSettings& s = run.settings;
  const BuildState& st = run.state;
  ReportOptions options;
  options.summary = s.summary;
  options.quiet = s.quiet;
  options.korvide = s.ide == Ide::Korvide;
  options.build = map == MapOf::Build;
  // --memmap shows its reports on the screen alone.
  options.to_file = options.build && s.summary.has(SummaryItem::File);
  options.build_ok = run.outcome.failed_passes == 0;
  options.json_on_stdout = json_report_on_stdout(run);
  if (st.chip) options.chip = st.chip->name;
  options.hex_log = run.plan.hex_log;
  // The output as the conversions left it named (a build), else as given.
  options.output = run.plan.main_output.empty() ? st.output_file.value_or("") : run.plan.main_output;
  for (const char* ext : {"pum", "mum", "hum", "json", "html"})
    if (std::optional<std::string> name = output_name_with_ext(run, ext)) options.files.emplace(ext, std::move(*name));
  options.size_diff_file = st.size_diff_file;
  options.size_limits = st.size_limits;
  return options;
}

bool json_report_on_stdout(const Run& run) {
  const SummaryItems summary = run.settings.summary;
  return summary.has(SummaryItem::Json) && !summary.has(SummaryItem::File) && run.settings.ide != Ide::Korvide;
}

}  // namespace tolvex
