// The usage reports printed from the memory spaces after a link: the psect
// map, the memory map and the hex-file map.
#include "driver/reports/usage_reports.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/line_reader.h"
#include "common/precondition.h"

namespace tolvex {

namespace {

int clamp_width(std::size_t value, int lo, int hi) {
  if (value < static_cast<std::size_t>(lo)) return lo;
  if (value > static_cast<std::size_t>(hi)) return hi;
  return static_cast<int>(value);
}

std::size_t digits(unsigned long value, unsigned base) {
  std::size_t n = 1;
  for (; value >= base; value /= base) ++n;
  return n;
}

// The digits of a number, upper-case beyond 9.
class NumberText {
 public:
  std::string_view of(unsigned long value, unsigned base) {
    char* const end = text_ + sizeof text_;
    char* p = end;
    do {
      *--p = "0123456789ABCDEF"[value % base];
      value /= base;
    } while (value != 0);
    return std::string_view(p, static_cast<std::size_t>(end - p));
  }

 private:
  char text_[32];
};

// The text as "%-W.Ws" prints it: cut to the width (or the first NUL) and
// padded to it.
void append_left(std::string& line, std::string_view text, std::size_t width) {
  text = text.substr(0, std::min(width, text.find('\0')));
  line.append(text);
  line.append(width - text.size(), ' ');
}

// The number as "%WlX" or "%Wld" prints it.
void append_right(std::string& line, unsigned long magnitude, bool negative, unsigned base, std::size_t width) {
  NumberText digits;
  const std::string_view text = digits.of(magnitude, base);
  const std::size_t length = text.size() + (negative ? 1 : 0);
  if (length < width) line.append(width - length, ' ');
  if (negative) line += '-';
  line.append(text);
}

// The row text as printf would make it, written without a format string
// into one buffer: the rows of a large map are most of its report.
class RowText {
 public:
  explicit RowText(std::FILE* out) : out_(out), buffer_(64 * 1024) {}
  ~RowText() { flush(); }
  RowText(const RowText&) = delete;
  RowText& operator=(const RowText&) = delete;

  // Text cut to `width` characters (or its first NUL) and padded to them.
  void left(std::string_view text, std::size_t width) {
    text = text.substr(0, std::min(width, text.find('\0')));
    put(text);
    pad(width - text.size(), ' ');
  }
  void right(unsigned long value, std::size_t width) { number(value, 10, ' ', width); }
  // Upper-case hexadecimal with at least `width` digits.
  void hex(unsigned long value, std::size_t width) { number(value, 16, '0', width); }
  void put(std::string_view text) {
    if (text.empty()) return;  // a view of nothing may have no address
    if (!room(text.size())) {
      std::fwrite(text.data(), 1, text.size(), out_);
      return;
    }
    std::memcpy(buffer_.data() + used_, text.data(), text.size());
    used_ += text.size();
  }
  void flush() {
    std::fwrite(buffer_.data(), 1, used_, out_);
    used_ = 0;
  }

 private:
  // Whether n more characters fit, once what is gathered has been written
  // out if need be.
  bool room(std::size_t n) {
    if (buffer_.size() - used_ < n) flush();
    return n <= buffer_.size();
  }
  void pad(std::size_t n, char fill) {
    while (n > 0) {
      room(1);
      const std::size_t part = std::min(n, buffer_.size() - used_);
      std::memset(buffer_.data() + used_, fill, part);
      used_ += part;
      n -= part;
    }
  }
  void number(unsigned long value, unsigned base, char fill, std::size_t width) {
    NumberText digits;
    const std::string_view text = digits.of(value, base);
    if (text.size() < width) pad(width - text.size(), fill);
    put(text);
  }

  std::FILE* out_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
};

// A unit's name as unit_name gives it, without making a string.
std::string_view unit_word(int index, unsigned long count) {
  static const auto plurals = [] {
    std::array<std::string, std::size(unit_table)> names;
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = unit_name(static_cast<int>(i), 2);
    return names;
  }();
  if (index < 0 || index >= static_cast<int>(plurals.size())) index = 0;
  const std::string_view plural = plurals[static_cast<std::size_t>(index)];
  return count == 1 ? plural.substr(0, plural.size() - 1) : plural;
}

// Last address of a psect, without wrapping past the 32-bit space.
unsigned long last_address(const PsectRecord& rec) {
  return static_cast<unsigned long>(static_cast<std::uint64_t>(rec.link_addr) + rec.length - 1);
}

unsigned long shown_size(const PsectRecord& rec) { return rec.length / unit_size(rec.unit); }

// Number of distinct addresses covered by the ranges, however they overlap.
std::uint64_t union_count(std::vector<AddressRange> ranges) {
  std::sort(ranges.begin(), ranges.end(),
            [](const AddressRange& a, const AddressRange& b) { return a.lo < b.lo; });
  std::uint64_t total = 0;
  std::optional<AddressRange> run;
  for (const AddressRange& r : ranges) {
    if (run && static_cast<std::uint64_t>(r.lo) <= static_cast<std::uint64_t>(run->hi) + 1) {
      run->hi = std::max(run->hi, r.hi);
      continue;
    }
    if (run) total += static_cast<std::uint64_t>(run->hi) - run->lo + 1;
    run = r;
  }
  if (run) total += static_cast<std::uint64_t>(run->hi) - run->lo + 1;
  return total;
}

// "    %-20.20s used %5lXh (%6ld) of %5lXh %-7.7s (%5.1f%%)\n", cut to 255
// characters.
std::string usage_line(const std::string& title, std::uint64_t used, std::uint64_t available, int unit) {
  const unsigned size = unit_size(unit);
  const unsigned long shown_used = static_cast<unsigned long>(used / size);
  const unsigned long shown_available = static_cast<unsigned long>(available / size);
  const double percent = percent_of(static_cast<double>(shown_used), static_cast<double>(shown_available));
  const long signed_used = static_cast<long>(shown_used);
  std::string line = "    ";
  append_left(line, title, 20);
  line += " used ";
  append_right(line, shown_used, false, 16, 5);
  line += "h (";
  append_right(line, signed_used < 0 ? 0ul - static_cast<unsigned long>(signed_used) : shown_used, signed_used < 0,
               10, 6);
  line += ") of ";
  append_right(line, shown_available, false, 16, 5);
  line += "h ";
  append_left(line, unit_word(unit, shown_available), 7);
  // "%5.1f": to_chars rounds as printf does, at a fraction of its cost (a
  // map of many classes has a line for each).
  char number[400];
  const std::to_chars_result digits_end =
      std::to_chars(number, number + sizeof number, percent, std::chars_format::fixed, 1);
  const std::string_view percent_text(number, static_cast<std::size_t>(digits_end.ptr - number));
  line += " (";
  if (percent_text.size() < 5) line.append(5 - percent_text.size(), ' ');
  line += percent_text;
  line += "%)\n";
  if (line.size() > 255) line.resize(255);
  return line;
}

}  // namespace

void print_psect_map(std::FILE* out, SpaceChain& spaces) {
  TOLVEX_REQUIRE("mapinfo", out, "fp");
  std::fputs("\nPsect Usage Map:\n\n", out);

  // The walk that measures the records also sees whether a class is in
  // address order already (a map lists its psects so): only a class that is
  // not is sorted, which walks it again. The order changes no width; the
  // widest number has the most digits.
  std::size_t name_len = 0, contents_len = 0;
  unsigned long top_address = 0, top_size = 0;
  for (MemorySpace& space : spaces)
    for (MemoryClass& cls : space.classes) {
      bool sorted = true;
      std::uint32_t previous = 0;
      for (const PsectRecord& rec : cls.psects) {
        sorted = sorted && rec.link_addr >= previous;
        previous = rec.link_addr;
        if (rec.length == 0) continue;
        if (rec.name) name_len = std::max(name_len, rec.name->size());
        if (rec.contents) contents_len = std::max(contents_len, rec.contents->size());
        top_address = std::max(top_address, last_address(rec));
        top_size = std::max(top_size, shown_size(rec));
      }
      if (!sorted) class_sort_psects(cls, 1);
    }
  const int n = clamp_width(name_len, 5, 10);
  const int c = clamp_width(contents_len, 8, 34);
  const int a = clamp_width(digits(top_address, 16), 4, 6);
  const int s = clamp_width(digits(top_size, 10), 1, 5);

  std::fprintf(out, " %-*.*s | %-*.*s | %-*.*s | Size\n", n, n, "Psect", c, c, "Contents", 2 * a + 5,
               2 * a + 5, "Memory Range");
  auto rule = [&](char fill) {
    return std::string(static_cast<std::size_t>(n + 2), fill) + "|" +
           std::string(static_cast<std::size_t>(c + 2), fill) + "|" +
           std::string(static_cast<std::size_t>(2 * a + 7), fill) + "|" +
           std::string(static_cast<std::size_t>(s + 10), fill) + "\n";
  };
  const std::string dashes = rule('-');
  const std::string separator = rule(' ');
  std::fputs(dashes.c_str(), out);

  const auto name_width = static_cast<std::size_t>(n);
  const auto contents_width = static_cast<std::size_t>(c);
  const auto address_width = static_cast<std::size_t>(a);
  const auto size_width = static_cast<std::size_t>(s);
  RowText text(out);
  for (const MemorySpace& space : spaces) {
    bool space_rows = false;
    bool first_class = true;
    for (const MemoryClass& cls : space.classes) {
      bool class_rows = false;
      for (const PsectRecord& rec : cls.psects) {
        if (rec.length == 0) continue;
        if (!class_rows && !first_class) text.put(separator);
        class_rows = space_rows = true;
        // " %-*.*s | %-*.*s | %*.*lXh - %*.*lXh | %*lu %-7.7s\n"
        const unsigned long size = shown_size(rec);
        text.put(" ");
        text.left(rec.name ? std::string_view(*rec.name) : std::string_view(), name_width);
        text.put(" | ");
        text.left(rec.contents ? std::string_view(*rec.contents) : std::string_view(), contents_width);
        text.put(" | ");
        text.hex(rec.link_addr, address_width);
        text.put("h - ");
        text.hex(last_address(rec), address_width);
        text.put("h | ");
        text.right(size, size_width);
        text.put(" ");
        text.left(unit_word(rec.unit, size), 7);
        text.put("\n");
      }
      first_class = false;
    }
    if (space_rows) text.put(dashes);
  }
  text.put("\n");
}

void print_memory_map(std::FILE* out, SpaceChain& spaces) {
  TOLVEX_REQUIRE("mapinfo", out, "fp");
  std::fputs("\nMemory Usage Map:\n\n", out);
  std::string summary;

  for (const MemorySpace& space : spaces) {
    if (space.description.empty())
      std::fputs("Extra space:\n", out);
    else
      std::fprintf(out, "%s:\n", space.description.c_str());

    std::vector<AddressRange> range_set;
    std::uint64_t used_total = 0;
    if (space.classes.empty()) std::fputs("                         None available\n", out);
    for (const MemoryClass& cls : space.classes) {
      range_set.insert(range_set.end(), cls.include.begin(), cls.include.end());
      const std::uint64_t used = class_used(cls);
      used_total += used;
      const std::uint64_t available = class_available(cls);
      if (available == 0) continue;
      std::fputs(usage_line(cls.name, used, available, cls.unit).c_str(), out);
    }
    std::fputs("\n", out);

    const std::uint64_t total = union_count(std::move(range_set));
    if (total != 0) {
      summary += usage_line(space.description, used_total, total, space.unit);
    } else {
      char buf[128];
      std::snprintf(buf, sizeof buf, "    %-20.20s None available\n", space.description.c_str());
      summary += buf;
    }
  }
  std::fprintf(out, "\nSummary:\n%s\n\n", summary.c_str());
}

void print_hex_map(std::FILE* out, std::FILE* log) {
  TOLVEX_REQUIRE("mapinfo", out, "fp");
  TOLVEX_REQUIRE("mapinfo", log, "log");
  LineReader lines(log);
  std::string_view line;
  bool copying = false;
  while (lines.next(line)) {
    if (line.starts_with(" Legend:")) {
      std::fputs("HEX File Usage Map:\n\n", out);
      copying = true;
    }
    if (copying) std::fwrite(line.data(), 1, line.size(), out);
  }
  std::fputs("\n\n", out);
}

}  // namespace tolvex
