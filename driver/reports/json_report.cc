#include "driver/reports/json_report.h"

#include "common/json.h"

namespace tolvex {

namespace {

void write_ranges(JsonWriter& w, const RangeList& ranges) {
  w.begin_array(true);
  for (const AddressRange& r : ranges) {
    w.begin_object(true);
    w.key("lo");
    w.value(std::uint64_t{r.lo});
    w.key("hi");
    w.value(std::uint64_t{r.hi});
    w.end_object();
  }
  w.end_array();
}

void write_amount(JsonWriter& w, const char* name, const Amount& amount) {
  w.key(name);
  w.begin_object(true);
  w.key("addresses");
  w.value(amount.addresses);
  w.key("units");
  w.value(amount.units);
  w.end_object();
}

void write_unit(JsonWriter& w, int unit) {
  w.key("unit");
  w.value(unit_name(unit, 1));
  w.key("unit_size");
  w.value(unit_size(unit));
}

void write_psect(JsonWriter& w, const ClassFigures& cls, const PsectFigures& p) {
  w.begin_object();
  w.key("name");
  w.value(p.name);
  w.key("class");
  w.value(cls.name);
  w.key("contents");
  if (p.contents)
    w.value(*p.contents);
  else
    w.null();
  write_unit(w, p.unit);
  w.key("link");
  w.value(std::uint64_t{p.link});
  w.key("load");
  w.value(std::uint64_t{p.load});
  w.key("last");
  w.value(p.last());
  write_amount(w, "size", amount_in(p.length, p.unit));
  w.end_object();
}

void write_class(JsonWriter& w, const ClassFigures& cls) {
  w.begin_object();
  w.key("name");
  w.value(cls.name);
  write_unit(w, cls.unit);
  w.key("ranges");
  write_ranges(w, cls.usable);
  w.key("include");
  write_ranges(w, cls.include);
  w.key("exclude");
  write_ranges(w, cls.exclude);
  write_amount(w, "available", cls.available);
  write_amount(w, "used", cls.used);
  w.key("percent");
  w.value(cls.percent(), 6);
  w.key("shown");
  w.value(cls.shown());
  w.key("psects");
  w.begin_array();
  for (const PsectFigures& p : cls.psects) write_psect(w, cls, p);
  w.end_array();
  w.end_object();
}

}  // namespace

std::string json_report(const std::vector<SpaceFigures>& spaces, const std::optional<std::string>& chip,
                        bool complete) {
  std::string out;
  JsonWriter w(out);
  w.begin_object();
  w.key("format");
  w.value(json_report_format);
  w.key("version");
  w.value(json_report_version);
  w.key("chip");
  if (chip)
    w.value(*chip);
  else
    w.null();
  w.key("complete");
  w.value(complete);
  w.key("spaces");
  w.begin_array();
  static const std::vector<SpaceFigures> none;
  for (const SpaceFigures& space : complete ? spaces : none) {
    w.begin_object();
    w.key("name");
    w.value(space.name);
    w.key("description");
    w.value(space.description);
    write_unit(w, space.unit);
    w.key("ranges");
    write_ranges(w, space.ranges);
    write_amount(w, "available", space.total);
    write_amount(w, "used", space.used);
    w.key("percent");
    w.value(space.percent(), 6);
    w.key("classes");
    w.begin_array();
    for (const ClassFigures& cls : space.classes) write_class(w, cls);
    w.end_array();
    w.end_object();
  }
  w.end_array();
  w.end_object();
  return out;
}

}  // namespace tolvex
