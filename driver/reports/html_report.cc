#include "driver/reports/html_report.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <iterator>

namespace tolvex {

namespace {

// The bar of every space is this wide, so that a box's share of the space
// is a share of a known width.
constexpr int bar_pixels = 960;
// Psect boxes narrower than this get their label only in the list below
// the bar.
constexpr double label_pixels = 90;

std::string escape(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  char buf[512];
  va_list args;
  va_start(args, fmt);
  const int n = std::vsnprintf(buf, sizeof buf, fmt, args);
  va_end(args);
  return std::string(buf, static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof buf) - 1)));
}

std::string hex(std::uint64_t value) { return format("%" PRIX64 "h", value); }

std::string count_text(std::uint64_t count, int unit) { return format("%" PRIu64 " ", count) + unit_name(unit, count); }

// A percentage of the bar, precise to far below a pixel.
std::string percent_css(double share) { return format("%.6f%%", std::clamp(share, 0.0, 1.0) * 100.0); }

// Addresses of a space laid end to end: the merged ranges of its classes,
// without the gaps between them, so that the bar's length is the space's
// total as the memory usage map counts it.
class Scale {
 public:
  explicit Scale(const RangeList& ranges) : ranges_(ranges) {
    for (const AddressRange& r : ranges_) total_ += std::uint64_t{r.hi} - r.lo + 1;
  }
  std::uint64_t total() const { return total_; }
  // The place of an address; one in a gap (or outside) takes the place of
  // the next address the space has.
  std::uint64_t place(std::uint64_t address) const {
    std::uint64_t before = 0;
    for (const AddressRange& r : ranges_) {
      if (address < r.lo) return before;
      if (address <= r.hi) return before + (address - r.lo);
      before += std::uint64_t{r.hi} - r.lo + 1;
    }
    return before;
  }
  // The share of the bar from lo to hi (inclusive).
  double share(std::uint64_t lo, std::uint64_t hi) const {
    if (total_ == 0 || hi < lo) return 0;
    const std::uint64_t from = place(lo);
    const std::uint64_t to = std::max(place(hi) + 1, from);
    return static_cast<double>(to - from) / static_cast<double>(total_);
  }
  double at(std::uint64_t address) const {
    return total_ == 0 ? 0 : static_cast<double>(place(address)) / static_cast<double>(total_);
  }

 private:
  const RangeList& ranges_;
  std::uint64_t total_ = 0;
};

// A psect's span in the addresses of its space: bit psects count bits.
struct Span {
  std::uint64_t lo, hi;
};
Span psect_span(const PsectFigures& p) {
  if (p.unit == 1) return {p.link / 8, (std::uint64_t{p.link} + p.length + 7) / 8 - 1};
  return {p.link, p.last()};
}

// A psect's size in the unit its class counts in, so that it adds up with
// the class's figures, and in its own unit as well where that is another:
// idata's bytes in the words of NEARCODE read "3 words (6 bytes)", a byte
// that half fills a word ".5 words". Bits count the bytes they lie in.
std::string size_text(const PsectFigures& p, int class_unit) {
  const std::string own = count_text(amount_in(p.length, p.unit).units, p.unit);
  if (p.unit == class_unit || p.unit == 0) return own;
  const Span span = psect_span(p);
  const std::uint64_t addresses = span.hi - span.lo + 1;
  const unsigned size = unit_size(class_unit);
  const std::string in_class = addresses % size == 0
                                   ? count_text(addresses / size, class_unit)
                                   : format("%.1f ", static_cast<double>(addresses) / size) + unit_name(class_unit, 2);
  return in_class + " (" + own + ")";
}

const char* const css = R"(
body { font: 14px/1.4 system-ui, -apple-system, "Segoe UI", Roboto, "DejaVu Sans", sans-serif; color: #1d2330;
       margin: 24px; min-width: 1120px; background: #fff; }
h1 { font-size: 22px; margin: 0 0 4px; }
h1 small, h2 small { font-weight: normal; color: #556; font-size: 14px; margin-left: 8px; }
h2 { font-size: 17px; margin: 28px 0 6px; border-bottom: 1px solid #d5d9e0; padding-bottom: 3px; }
.key { display: flex; gap: 18px; margin: 8px 0 14px; color: #445; }
.key i { display: inline-block; width: 14px; height: 14px; vertical-align: -2px; margin-right: 5px;
         border: 1px solid #8a93a3; }
.lane { display: grid; grid-template-columns: 110px 960px; column-gap: 10px; margin: 4px 0 10px; }
.lane-name { font-weight: 600; padding-top: 7px; text-align: right; font-family: ui-monospace, "DejaVu Sans Mono", monospace; }
.bar { position: relative; width: 960px; height: 34px; background: #f1f2f5; border: 1px solid #b9bfca;
       box-sizing: content-box; overflow: hidden; }
.axis { position: relative; width: 960px; height: 16px; margin-left: 120px; color: #667; font-size: 12px;
        font-family: ui-monospace, "DejaVu Sans Mono", monospace; }
.axis span { position: absolute; top: 0; white-space: nowrap; }
.gap { position: absolute; top: 0; bottom: 0; width: 0; border-left: 2px dotted #8a93a3; }
.class-box { position: absolute; top: 0; bottom: 0; background: #dff3e4; border-left: 1px solid #3d8b55;
             border-right: 1px solid #3d8b55; box-sizing: border-box; }
.class-label { position: absolute; right: 6px; top: 7px; z-index: 1; font-size: 12px; line-height: 18px;
               color: #1f5431; white-space: nowrap; background: rgba(255,255,255,.85); border-radius: 3px;
               padding: 0 5px; pointer-events: none; }
.psect { position: absolute; top: 3px; bottom: 3px; min-width: 2px; box-sizing: border-box; overflow: hidden;
         border: 1px solid rgba(0,0,0,.35); color: #fff; font-size: 12px; line-height: 26px; white-space: nowrap;
         padding-left: 3px; }
.excluded { position: absolute; top: 0; bottom: 0; min-width: 1px; z-index: 2;
            background: repeating-linear-gradient(135deg, #9aa1ad 0 3px, #e3e5ea 3px 7px); }
.psects { list-style: none; margin: 4px 0 0; padding: 0; grid-column: 2; display: flex; flex-wrap: wrap;
          gap: 4px 16px; font-size: 12.5px; color: #334; }
.psects li { white-space: nowrap; }
.psects i { display: inline-block; width: 11px; height: 11px; margin-right: 4px; vertical-align: -1px;
            border: 1px solid rgba(0,0,0,.35); }
.psects code { font-weight: 600; }
table { border-collapse: collapse; margin: 10px 0 4px 120px; font-size: 13px; }
th, td { padding: 2px 10px; border-bottom: 1px solid #e3e6eb; text-align: left; white-space: nowrap; }
th { background: #f1f2f5; font-weight: 600; }
td.n { text-align: right; font-family: ui-monospace, "DejaVu Sans Mono", monospace; }
td.m { font-family: ui-monospace, "DejaVu Sans Mono", monospace; }
.meter { display: inline-block; width: 120px; height: 9px; background: #e6e8ec; vertical-align: 0; }
.meter b { display: block; height: 100%; background: #3d8b55; }
.meter b.full { background: #c0392b; }
.meter b.by-design { background: #6b7f99; }
.none { color: #778; margin-left: 120px; }
)";

// Psect colours, taken in turn within each class. None is a red, orange or
// brown: those read as the alarm of a full meter.
const char* const psect_colours[] = {"#2f6fb0", "#7b4fa6", "#2b8c8c", "#6a7d1f", "#4a5d7e", "#1f7a9e"};

// The start-up module fills every slot of the vector tables, so a full one
// is as it should be; only one filled past its memory is an alarm.
bool full_by_design(const SpaceFigures& space) { return space.name == "vectors" || space.name == "altvectors"; }

void meter(std::string& out, double percent, bool by_design) {
  const double shown = std::clamp(percent, 0.0, 100.0);
  const char* kind = "";
  if (percent > (by_design ? 100 : 90))
    kind = " class=\"full\"";
  else if (by_design)
    kind = " class=\"by-design\" title=\"full by design: every vector has its slot\"";
  out += format("<span class=\"meter\"><b%s style=\"width:%.1f%%\"></b></span>", kind, shown);
}

void summary_table(std::string& out, const std::vector<SpaceFigures>& spaces) {
  out += "<table class=\"summary\">\n<tr><th>Memory space</th><th>Used</th><th>Available</th><th></th><th></th></tr>\n";
  for (const SpaceFigures& s : spaces) {
    const std::string name = s.description.empty() ? "Extra space" : s.description;
    if (s.total.units == 0) {
      out += "<tr><td>" + escape(name) + "</td><td colspan=\"4\">None available</td></tr>\n";
      continue;
    }
    out += "<tr><td>" + escape(name) + "</td><td class=\"n\">" + hex(s.used.units) + " (" +
           std::to_string(s.used.units) + ")</td><td class=\"n\">" + hex(s.total.units) + " " +
           unit_name(s.unit, s.total.units) + "</td><td class=\"n\">" + format("%.1f%%", s.percent()) + "</td><td>";
    meter(out, s.percent(), full_by_design(s));
    out += "</td></tr>\n";
  }
  out += "</table>\n";
}

void class_lane(std::string& out, const Scale& scale, const ClassFigures& cls) {
  out += "<div class=\"lane\">\n<div class=\"lane-name\">" + escape(cls.name) + "</div>\n<div class=\"bar\">\n";
  // Excluded parts of the class's own ranges, hatched above everything.
  for (const AddressRange& inc : cls.include)
    for (const AddressRange& exc : cls.exclude) {
      const std::uint64_t lo = std::max(inc.lo, exc.lo), hi = std::min(inc.hi, exc.hi);
      if (lo > hi) continue;
      out += "<div class=\"excluded\" style=\"left:" + percent_css(scale.at(lo)) +
             ";width:" + percent_css(scale.share(lo, hi)) + "\" title=\"" + escape(cls.name) + " excluded " + hex(lo) +
             " - " + hex(hi) + "\"></div>\n";
    }
  if (!cls.usable.empty()) {
    const std::uint64_t lo = cls.usable.front().lo, hi = cls.usable.back().hi;
    const double left = scale.at(lo), width = scale.share(lo, hi);
    const std::string figures = count_text(cls.used.units, cls.unit) + " of " +
                                count_text(cls.available.units, cls.unit) + format(" (%.1f%%)", cls.percent());
    out += "<div class=\"class-box\" data-class=\"" + escape(cls.name) + "\" style=\"left:" + percent_css(left) +
           ";width:" + percent_css(width) + "\" title=\"" + escape(cls.name) + " " + hex(lo) + " - " + hex(hi) + ": " +
           figures + "\">\n";
    // Psects inside the class's box, placed in the space's scale.
    const std::uint64_t box_from = scale.place(lo);
    const std::uint64_t box_size = std::max<std::uint64_t>(scale.place(hi) + 1 - box_from, 1);
    std::size_t colour = 0;
    for (const PsectFigures& p : cls.psects) {
      const Span span = psect_span(p);
      const double from = static_cast<double>(scale.place(span.lo)) - static_cast<double>(box_from);
      const double size = scale.share(span.lo, span.hi) * static_cast<double>(scale.total());
      const double p_left = std::clamp(from / static_cast<double>(box_size), 0.0, 1.0);
      const double p_width = std::clamp(size / static_cast<double>(box_size), 0.0, 1.0 - p_left);
      const std::string label = escape(p.name) + " " + size_text(p, cls.unit);
      const bool fits = p_width * width * bar_pixels >= label_pixels;
      out += format("<div class=\"psect\" style=\"left:%s;width:%s;background:%s\" title=\"", percent_css(p_left).c_str(),
                    percent_css(p_width).c_str(), psect_colours[colour % std::size(psect_colours)]) +
             label + ", " + hex(p.link) + " - " + hex(p.last()) + "\">" + (fits ? label : "") + "</div>\n";
      ++colour;
    }
    out += "<span class=\"class-label\">" + escape(cls.name) + " &middot; " + figures + "</span>\n</div>\n";
  }
  out += "</div>\n";
  if (!cls.psects.empty()) {
    out += "<ul class=\"psects\">\n";
    std::size_t colour = 0;
    for (const PsectFigures& p : cls.psects) {
      out += format("<li><i style=\"background:%s\"></i><code>", psect_colours[colour++ % std::size(psect_colours)]) +
             escape(p.name) + "</code> " + size_text(p, cls.unit) + " &middot; " + hex(p.link) + " - " + hex(p.last()) + "</li>\n";
    }
    out += "</ul>\n";
  }
  out += "</div>\n";
}

void space_tables(std::string& out, const SpaceFigures& space) {
  out += "<table class=\"classes\">\n<tr><th>Class</th><th>Used</th><th>Available</th><th></th><th></th></tr>\n";
  for (const ClassFigures& c : space.classes) {
    if (!c.shown()) continue;
    out += "<tr><td class=\"m\">" + escape(c.name) + "</td><td class=\"n\">" + hex(c.used.units) + " (" +
           std::to_string(c.used.units) + ")</td><td class=\"n\">" + hex(c.available.units) + " " +
           unit_name(c.unit, c.available.units) + "</td><td class=\"n\">" + format("%.1f%%", c.percent()) + "</td><td>";
    meter(out, c.percent(), full_by_design(space));
    out += "</td></tr>\n";
  }
  out += "</table>\n";
  bool any = false;
  for (const ClassFigures& c : space.classes) any = any || !c.psects.empty();
  if (!any) return;
  out += "<table class=\"psect-table\">\n<tr><th>Psect</th><th>Class</th><th>Contents</th><th>Memory range</th>"
         "<th>Size</th></tr>\n";
  for (const ClassFigures& c : space.classes)
    for (const PsectFigures& p : c.psects)
      out += "<tr><td class=\"m\">" + escape(p.name) + "</td><td class=\"m\">" + escape(c.name) + "</td><td>" +
             escape(p.contents.value_or("")) + "</td><td class=\"m\">" + hex(p.link) + " - " + hex(p.last()) +
             "</td><td class=\"n\">" + size_text(p, c.unit) + "</td></tr>\n";
  out += "</table>\n";
}

void space_section(std::string& out, const SpaceFigures& space) {
  const std::string name = space.description.empty() ? "Extra space" : space.description;
  out += "<section class=\"space\" data-space=\"" + escape(name) + "\">\n<h2>" + escape(name);
  if (space.total.units != 0)
    out += " <small>" + count_text(space.used.units, space.unit) + " of " + count_text(space.total.units, space.unit) +
           format(" used (%.1f%%)", space.percent()) + "</small>";
  out += "</h2>\n";
  const Scale scale(space.ranges);
  if (scale.total() == 0) {
    out += "<p class=\"none\">None available</p>\n</section>\n";
    return;
  }
  // The addresses at the ends of the bar and where a gap is left out.
  out += "<div class=\"axis\">";
  std::uint64_t before = 0;
  for (std::size_t i = 0; i < space.ranges.size(); ++i) {
    const AddressRange& r = space.ranges[i];
    const double at = static_cast<double>(before) / static_cast<double>(scale.total());
    if (i == 0)
      out += "<span style=\"left:0\">" + hex(r.lo) + "</span>";
    else
      out += "<span style=\"left:" + percent_css(at) + "\">&#x2502;" + hex(r.lo) + "</span>";
    before += std::uint64_t{r.hi} - r.lo + 1;
  }
  out += "<span style=\"right:0\">" + hex(space.ranges.back().hi) + "</span></div>\n";
  for (const ClassFigures& cls : space.classes) class_lane(out, scale, cls);
  space_tables(out, space);
  out += "</section>\n";
}

}  // namespace

std::string html_report(const std::vector<SpaceFigures>& spaces, const std::optional<std::string>& chip,
                        const std::string& output_name) {
  std::string title = "Memory usage";
  if (!output_name.empty()) title += " of " + output_name;
  std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + escape(title) +
                    "</title>\n<style>" + css + "</style>\n</head>\n<body>\n<h1>" + escape(title);
  if (chip) out += " <small>dsPIC " + escape(*chip) + "</small>";
  out += "</h1>\n"
         "<div class=\"key\"><span><i style=\"background:#dff3e4\"></i>free memory of a class</span>"
         "<span><i style=\"background:#2f6fb0\"></i>psect</span>"
         "<span><i style=\"background:repeating-linear-gradient(135deg,#9aa1ad 0 3px,#e3e5ea 3px 7px)\"></i>"
         "excluded</span><span><i style=\"background:#f1f2f5\"></i>not in the class</span>"
         "<span>Each bar is one memory space to scale; gaps between its ranges are left out (&#x2502;).</span></div>\n";
  summary_table(out, spaces);
  for (const SpaceFigures& space : spaces) space_section(out, space);
  out += "</body>\n</html>\n";
  return out;
}

}  // namespace tolvex
