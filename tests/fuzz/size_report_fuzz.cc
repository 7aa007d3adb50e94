// The JSON reader and the old memory report of --size-diff: the input is
// read as JSON and, as a file, by --size-diff against the figures of a real
// chip (30F6014) laid out as for a build.
//
// Properties: a text the reader takes, written out again with the driver's
// JSON writer, reads back as a tree of the same shape, names, texts and
// flags (numbers are written with a fixed number of decimals); an error's
// place lies within the text; a report compared with itself shows no
// change.
#include <cstdint>
#include <string>

#include "common/json.h"
#include "driver/core/run.h"
#include "driver/core/run_end.h"
#include "driver/reports/size_budget.h"
#include "driver/reports/usage_figures.h"
#include "tests/fuzz/fuzz_support.h"

using namespace tolvex;

namespace {

bool same_shape(const JsonValue& a, const JsonValue& b) {
  const bool same_text = a.text == b.text;
  if (a.kind != b.kind || a.flag != b.flag || !same_text || a.keys != b.keys || a.items.size() != b.items.size())
    return false;
  for (std::size_t i = 0; i < a.items.size(); ++i)
    if (!same_shape(a.items[i], b.items[i])) return false;
  return true;
}

std::string written(const JsonValue& v) {
  std::string out;
  JsonWriter w(out);
  write_json_value(w, v);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  JsonError error;
  if (const std::optional<JsonValue> value = parse_json(text, &error)) {
    const std::string once = written(*value);
    const std::optional<JsonValue> again = parse_json(once);
    fuzz::require(again.has_value(), "the writer's text reads back", once);
    fuzz::require(same_shape(*value, *again), "what was written reads back as the same tree", once);
    if (const auto classes = reported_classes(*value))
      fuzz::require(size_differences(*classes, *classes) == "    No change\n", "a report equals itself");
  } else {
    std::size_t lines = 1;
    for (const char c : text) lines += c == '\n';
    fuzz::require(error.line >= 1 && error.line <= lines && error.column >= 1 && error.column <= size + 1,
                  "the error lies within the text");
  }

  Run run;
  fuzz::quiet_messages(run);
  fuzz::initialise_quiet_run(run);
  try {
    fuzz::lay_out_real_chip(run);
    const fuzz::ScratchFile old_report("old.json", text);
    print_size_diff(old_report.path(), fuzz::null_output(), usage_figures(run.state.memory_spaces), run.diag);
  } catch (const RunEnd&) {
    // The warnings never end the run, but the error limit does.
  }
  return 0;
}
