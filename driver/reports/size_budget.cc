#include "driver/reports/size_budget.h"

#include <cinttypes>

#include "common/file_text.h"
#include "common/message_sink.h"
#include "common/text.h"
#include "driver/reports/json_report.h"

namespace tolvex {

namespace {

constexpr std::uint64_t millionths_per_percent = 1000000;

// a * b as 128 bits, high and low halves.
struct Wide {
  std::uint64_t hi = 0;
  std::uint64_t lo = 0;
};

Wide multiply(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t a_lo = a & 0xFFFFFFFFu, a_hi = a >> 32;
  const std::uint64_t b_lo = b & 0xFFFFFFFFu, b_hi = b >> 32;
  const std::uint64_t ll = a_lo * b_lo, lh = a_lo * b_hi, hl = a_hi * b_lo, hh = a_hi * b_hi;
  const std::uint64_t mid = (ll >> 32) + (lh & 0xFFFFFFFFu) + (hl & 0xFFFFFFFFu);
  return {hh + (lh >> 32) + (hl >> 32) + (mid >> 32), (mid << 32) | (ll & 0xFFFFFFFFu)};
}

bool greater(const Wide& x, const Wide& y) { return x.hi != y.hi ? x.hi > y.hi : x.lo > y.lo; }

// A percentage with up to six decimals, trailing zeros dropped.
std::string percent_text(const Amount& used, const Amount& available) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6f", usage_percent(used, available));
  std::string text = buf;
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

struct Found {
  std::string name;
  int unit = 0;
  Amount used;
  Amount available;
};

std::optional<Found> find_budgeted(const std::vector<SpaceFigures>& figures, const std::string& name) {
  for (int pass = 0; pass < 3; ++pass) {
    for (const SpaceFigures& space : figures) {
      if (pass == 2) {
        if (!space.description.empty() && equal_ignoring_case(space.description, name))
          return Found{space.description, space.unit, space.used, space.total};
        continue;
      }
      for (const ClassFigures& cls : space.classes)
        if (pass == 0 ? cls.name == name : equal_ignoring_case(cls.name, name))
          return Found{cls.name, cls.unit, cls.used, cls.available};
    }
  }
  return std::nullopt;
}

const std::string* string_member(const JsonValue& v, std::string_view name) {
  const JsonValue* m = v.find(name);
  return m && m->is(JsonValue::Kind::String) ? &m->text : nullptr;
}

std::optional<std::uint64_t> units_member(const JsonValue& v, std::string_view name) {
  const JsonValue* m = v.find(name);
  if (!m) return std::nullopt;
  const JsonValue* units = m->find("units");
  return units ? units->whole_number() : std::nullopt;
}

}  // namespace

std::optional<SizeLimit> parse_size_limit(std::string_view text) {
  const std::size_t eq = text.rfind('=');
  if (eq == std::string_view::npos || eq == 0) return std::nullopt;
  SizeLimit limit;
  limit.name = std::string(text.substr(0, eq));
  std::string_view percent = text.substr(eq + 1);
  if (!percent.empty() && percent.back() == '%') percent.remove_suffix(1);
  limit.percent = std::string(percent);
  std::uint64_t whole = 0, fraction = 0;
  std::size_t i = 0, whole_digits = 0, fraction_digits = 0;
  for (; i < percent.size() && percent[i] >= '0' && percent[i] <= '9'; ++i, ++whole_digits) {
    whole = whole * 10 + static_cast<std::uint64_t>(percent[i] - '0');
    if (whole > 100) return std::nullopt;
  }
  if (i < percent.size() && percent[i] == '.') {
    for (++i; i < percent.size() && percent[i] >= '0' && percent[i] <= '9'; ++i, ++fraction_digits) {
      if (fraction_digits == 6) return std::nullopt;
      fraction = fraction * 10 + static_cast<std::uint64_t>(percent[i] - '0');
    }
    if (fraction_digits == 0) return std::nullopt;
  }
  if (whole_digits == 0 || i != percent.size()) return std::nullopt;
  for (std::size_t d = fraction_digits; d < 6; ++d) fraction *= 10;
  limit.millionths = whole * millionths_per_percent + fraction;
  if (limit.millionths > 100 * millionths_per_percent) return std::nullopt;
  return limit;
}

bool exceeds_limit(const Amount& used, const Amount& available, std::uint64_t millionths) {
  if (available.units == 0) return false;
  // used / available * 100 > millionths / 10^6, without rounding.
  return greater(multiply(used.units, 100 * millionths_per_percent), multiply(millionths, available.units));
}

bool check_size_limits(const std::vector<SizeLimit>& limits, const std::vector<SpaceFigures>& figures,
                       MessageSink& messages) {
  bool held = true;
  for (const SizeLimit& limit : limits) {
    const std::optional<Found> found = find_budgeted(figures, limit.name);
    if (!found) {
      messages.alert(Msg::SizeLimitUnknown, limit.name);
      continue;
    }
    if (!exceeds_limit(found->used, found->available, limit.millionths)) continue;
    messages.alert(Msg::SizeLimitExceeded, found->name, found->used.units, found->available.units,
                   unit_name(found->unit, found->available.units), percent_text(found->used, found->available),
                   limit.percent);
    held = false;
  }
  return held;
}

bool incomplete_report(const JsonValue& report) {
  const JsonValue* complete = report.find("complete");
  return complete && complete->is(JsonValue::Kind::Bool) && !complete->flag;
}

std::optional<std::vector<ReportedClass>> reported_classes(const JsonValue& report) {
  if (incomplete_report(report)) return std::nullopt;
  const std::string* format = string_member(report, "format");
  const JsonValue* version = report.find("version");
  const JsonValue* spaces = report.find("spaces");
  if (!format || *format != json_report_format || !version || version->whole_number() != json_report_version ||
      !spaces || !spaces->is(JsonValue::Kind::Array))
    return std::nullopt;
  std::vector<ReportedClass> out;
  for (const JsonValue& space : spaces->items) {
    const std::string* description = string_member(space, "description");
    const JsonValue* classes = space.find("classes");
    if (!description || !classes || !classes->is(JsonValue::Kind::Array)) return std::nullopt;
    for (const JsonValue& cls : classes->items) {
      const std::string* name = string_member(cls, "name");
      const std::string* unit = string_member(cls, "unit");
      const std::optional<std::uint64_t> used = units_member(cls, "used");
      const std::optional<std::uint64_t> available = units_member(cls, "available");
      if (!name || !unit || !used || !available) return std::nullopt;
      out.push_back({*description, *name, *unit, *used, *available});
    }
  }
  return out;
}

std::vector<ReportedClass> reported_classes(const std::vector<SpaceFigures>& figures) {
  std::vector<ReportedClass> out;
  for (const SpaceFigures& space : figures)
    for (const ClassFigures& cls : space.classes)
      out.push_back({space.description, cls.name, unit_name(cls.unit, 1), cls.used.units, cls.available.units});
  return out;
}

std::string size_differences(const std::vector<ReportedClass>& old_classes,
                             const std::vector<ReportedClass>& new_classes) {
  // A class is matched by its space and name; a name that stands twice in
  // one space (only an edited report has that) by its place among them.
  auto occurrence = [](const std::vector<ReportedClass>& list, std::size_t i) {
    std::size_t n = 0;
    for (std::size_t k = 0; k < i; ++k) n += list[k].space == list[i].space && list[k].name == list[i].name;
    return n;
  };
  auto find = [&occurrence](const std::vector<ReportedClass>& list, const std::vector<ReportedClass>& of,
                            std::size_t i) -> const ReportedClass* {
    const ReportedClass& c = of[i];
    std::size_t wanted = occurrence(of, i);
    for (const ReportedClass& x : list)
      if (x.space == c.space && x.name == c.name && wanted-- == 0) return &x;
    return nullptr;
  };
  std::string text;
  auto line = [&text](const ReportedClass& shown, std::uint64_t before, std::uint64_t after) {
    if (before == after) return;
    const long long change = static_cast<long long>(after) - static_cast<long long>(before);
    const std::string unit = shown.unit + (after == 1 ? "" : "s");
    char buf[256];
    std::snprintf(buf, sizeof buf, "    %-20.20s used %6" PRIu64 " -> %6" PRIu64 " %-7.7s (%+lld)\n",
                  shown.name.c_str(), before, after, unit.c_str(), change);
    text += buf;
  };
  for (std::size_t i = 0; i < new_classes.size(); ++i) {
    const ReportedClass* was = find(old_classes, new_classes, i);
    line(new_classes[i], was ? was->used : 0, new_classes[i].used);
  }
  // A class the new build no longer has.
  for (std::size_t i = 0; i < old_classes.size(); ++i)
    if (!find(new_classes, old_classes, i)) line(old_classes[i], old_classes[i].used, 0);
  return text.empty() ? "    No change\n" : text;
}

void print_size_diff(const std::string& name, std::FILE* out, const std::vector<SpaceFigures>& figures,
                     MessageSink& messages) {
  const std::optional<std::string> text = read_file_text(name);
  if (!text) {
    messages.alert(Msg::SizeReportUnreadable, name);
    return;
  }
  JsonError error;
  const std::optional<JsonValue> report = parse_json(*text, &error);
  if (!report) {
    messages.alert(Msg::SizeReportMalformed, name, error.line, error.column);
    return;
  }
  if (incomplete_report(*report)) {
    messages.alert(Msg::SizeReportIncomplete, name);
    return;
  }
  const std::optional<std::vector<ReportedClass>> old_classes = reported_classes(*report);
  if (!old_classes) {
    messages.alert(Msg::SizeReportNotAReport, name);
    return;
  }
  std::fprintf(out, "\nMemory Usage Changes since %s:\n\n%s\n", name.c_str(),
               size_differences(*old_classes, reported_classes(figures)).c_str());
}

}  // namespace tolvex
