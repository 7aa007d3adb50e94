// Budgets and differences of memory use: --size-limit=CLASS=PERCENT ends a
// build that uses more of a class (or of a memory space, named by its
// description) than the percentage; --size-diff=OLD.json prints how the use
// of each class changed since an earlier JSON memory report.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "driver/reports/usage_figures.h"

namespace tolvex {

class MessageSink;

struct SizeLimit {
  std::string name;     // a class, or a space's description
  std::string percent;  // as given, for the message
  std::uint64_t millionths = 0;  // the percentage in millionths of a percent
};

// "CLASS=PERCENT": a name, "=" and a percentage from 0 to 100 with at most
// six decimals (a "%" may follow); none when the text is not of that form.
std::optional<SizeLimit> parse_size_limit(std::string_view text);
// Whether `used` of `available` is more than the limit (exactly, in the
// units the memory usage map counts in). Nothing available is 0 %, as in
// the map.
bool exceeds_limit(const Amount& used, const Amount& available, std::uint64_t millionths);

// Every --size-limit of the run, in order, against the figures: message 965 for each
// limit passed, 964 for a name no class or space has. False when a limit
// was passed.
bool check_size_limits(const std::vector<SizeLimit>& limits, const std::vector<SpaceFigures>& figures,
                       MessageSink& messages);

// The use of one class as a report tells it.
struct ReportedClass {
  std::string space;  // the space's description
  std::string name;
  std::string unit;   // the unit's name
  std::uint64_t used = 0;       // in the class's units
  std::uint64_t available = 0;  // likewise
};

// Whether a JSON memory report says it is not complete (its build's map
// could not be read whole).
bool incomplete_report(const JsonValue& report);
// The classes of a JSON memory report; none when the value is not one
// (another format, another version, a field missing or of the wrong kind)
// or is not complete.
std::optional<std::vector<ReportedClass>> reported_classes(const JsonValue& report);
std::vector<ReportedClass> reported_classes(const std::vector<SpaceFigures>& figures);

// The classes whose use differs, as lines; "    No change" when none does.
std::string size_differences(const std::vector<ReportedClass>& old_classes,
                             const std::vector<ReportedClass>& new_classes);

// --size-diff: reads the old report (`old_report`) and prints the
// differences to `out`;
// a file that cannot be read, is no report or not a complete one is a
// warning (966 to 968, 971) and prints nothing.
void print_size_diff(const std::string& old_report, std::FILE* out, const std::vector<SpaceFigures>& figures,
                     MessageSink& messages);

}  // namespace tolvex
