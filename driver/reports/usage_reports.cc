// The usage reports printed from the memory spaces after a link: the psect
// map, the memory map and the hex-file map.
#include "driver/reports/usage_reports.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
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

// The number of digits of a number in the base.
template <unsigned Base>
std::size_t digit_count(unsigned long value) {
  std::size_t n = 1;
  for (; value >= Base; value /= Base) ++n;
  return n;
}

// The digits of a number, upper-case beyond 9, written backwards from
// `end`. The base is a constant so that the digits cost shifts and
// multiplications, not divisions.
template <unsigned Base>
void put_digits_before(char* end, unsigned long value) {
  do {
    *--end = "0123456789ABCDEF"[value % Base];
    value /= Base;
  } while (value != 0);
}

// The writers of a row into room made for the whole row (ReportText::room):
// each writes at p and returns the end of what it wrote. No column costs a
// call into the C library or a check for room.
char* put_text(char* p, std::string_view text) {
  // Not std::copy: a text of no characters may have no address.
  if (!text.empty()) std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

char* put_fill(char* p, std::size_t n, char fill) {
  for (; n > 0; --n) *p++ = fill;
  return p;
}

// Text as "%-W.Ws" prints it: cut to `width` characters (or its first NUL)
// and padded to them.
char* put_left(char* p, std::string_view text, std::size_t width) {
  const std::size_t most = std::min(width, text.size());
  std::size_t n = 0;
  for (; n < most && text[n] != '\0'; ++n) *p++ = text[n];
  return put_fill(p, width - n, ' ');
}

// A number with at least `width` digits, filled in front with `fill`; a
// minus sign comes after blanks, as printf puts it.
template <unsigned Base>
char* put_number(char* p, unsigned long magnitude, char fill, std::size_t width, bool negative = false) {
  const std::size_t count = digit_count<Base>(magnitude);
  const std::size_t length = count + (negative ? 1 : 0);
  if (length < width) p = put_fill(p, width - length, fill);
  if (negative) *p++ = '-';
  put_digits_before<Base>(p + count, magnitude);
  return p + count;
}

// Most characters put_number writes for a width: a 64-bit number has at
// most 20 decimal digits, and a sign.
constexpr std::size_t number_room(std::size_t width) { return std::max<std::size_t>(width, 21); }

// The report text gathered in one buffer and written out in large blocks:
// the rows of a large map are most of its report.
class ReportText {
 public:
  explicit ReportText(std::FILE* out) : out_(out), buffer_(64 * 1024) {}
  ~ReportText() { flush(); }
  ReportText(const ReportText&) = delete;
  ReportText& operator=(const ReportText&) = delete;

  // Room for n more characters (n at most the buffer's size), what is
  // gathered written out first if need be; `wrote` keeps what was put there.
  char* room(std::size_t n) {
    if (buffer_.size() - used_ < n) flush();
    return buffer_.data() + used_;
  }
  void wrote(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.data()); }

  void put(std::string_view text) {
    if (text.size() > buffer_.size()) {
      flush();
      std::fwrite(text.data(), 1, text.size(), out_);
      return;
    }
    wrote(put_text(room(text.size()), text));
  }
  void flush() {
    std::fwrite(buffer_.data(), 1, used_, out_);
    used_ = 0;
  }

 private:
  std::FILE* out_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
};

// The plural of each unit's name, made once rather than at each row of the
// psect map.
const auto plurals = [] {
  std::array<std::string, std::size(unit_table)> names;
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = unit_name(static_cast<int>(i), 2);
  return names;
}();

// A unit's row of unit_table; row 0 ("unit") for an index outside it, as
// unit_name takes one.
std::size_t unit_row_of(int index) {
  return index >= 0 && index < static_cast<int>(std::size(unit_table)) ? static_cast<std::size_t>(index) : 0;
}

// A unit's name as unit_name gives it, without making a string.
std::string_view unit_word(int index, unsigned long count) {
  const std::string_view plural = plurals[unit_row_of(index)];
  return count == 1 ? plural.substr(0, plural.size() - 1) : plural;
}

// The unit words as the psect map's last column shows them: cut or padded
// to seven characters, for a count of one and for any other count.
const auto padded_unit_words = [] {
  std::array<std::array<char, 7>, 2 * std::size(unit_table)> words{};
  for (std::size_t i = 0; i < words.size(); ++i)
    put_left(words[i].data(), unit_word(static_cast<int>(i / 2), i % 2 == 0 ? 1 : 2), words[i].size());
  return words;
}();

// What put_left(p, unit_word(index, count), 7) writes, at once.
char* put_unit_word(char* p, int index, unsigned long count) {
  const auto& word = padded_unit_words[2 * unit_row_of(index) + (count == 1 ? 0 : 1)];
  std::memcpy(p, word.data(), word.size());
  return p + word.size();
}

// What put_number<16>(p, value, '0', width) writes, without counting the
// digits first when the value has no more than `width` of them, as a psect
// map's addresses have.
char* put_hex_in_width(char* p, unsigned long value, std::size_t width) {
  if (width >= 2 * sizeof value || value >> (4 * width) != 0) return put_number<16>(p, value, '0', width);
  for (std::size_t i = width; i > 0; --i) {
    p[i - 1] = "0123456789ABCDEF"[value & 0xF];
    value >>= 4;
  }
  return p + width;
}

// Last address of a psect, without wrapping past the 32-bit space.
unsigned long last_address(const PsectRecord& rec) {
  return static_cast<unsigned long>(static_cast<std::uint64_t>(rec.link_addr) + rec.length - 1);
}

unsigned long shown_size(const PsectRecord& rec) {
  const unsigned size = unit_size(rec.unit);
  return size == 1 ? rec.length : rec.length / size;
}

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

// A share as "%.1f" prints it, in `text`. to_chars rounds as printf does, at
// a fraction of its cost (a map of many classes has a line for each); a
// whole share (none used is common) is its digits and ".0", as to_chars
// would make it, without even that (below 10^9, so that it fits an unsigned
// long everywhere).
std::string_view one_decimal(char (&text)[400], double share) {
  if (share >= 0 && share < 1e9 && !std::signbit(share) && share == std::trunc(share)) {
    char* end = put_number<10>(text, static_cast<unsigned long>(share), ' ', 0);
    end = put_text(end, ".0");
    return std::string_view(text, static_cast<std::size_t>(end - text));
  }
  const std::to_chars_result end = std::to_chars(text, text + sizeof text, share, std::chars_format::fixed, 1);
  return std::string_view(text, static_cast<std::size_t>(end.ptr - text));
}

// The most characters put_usage_line writes besides the percentage: the
// texts are cut to their widths and a number has at most 21 characters.
constexpr std::size_t usage_line_room = 115;

// "    %-20.20s used %5lXh (%6ld) of %5lXh %-7.7s (%5.1f%%)\n", cut to 255
// characters, at p (room for usage_line_room characters and the percentage,
// at most 400).
char* put_usage_line(char* p, std::string_view title, std::uint64_t used, std::uint64_t available, int unit) {
  const unsigned size = unit_size(unit);
  const unsigned long shown_used = static_cast<unsigned long>(used / size);
  const unsigned long shown_available = static_cast<unsigned long>(available / size);
  const double percent = percent_of(static_cast<double>(shown_used), static_cast<double>(shown_available));
  const long signed_used = static_cast<long>(shown_used);
  char* const start = p;
  p = put_text(p, "    ");
  p = put_left(p, title, 20);
  p = put_text(p, " used ");
  p = put_number<16>(p, shown_used, ' ', 5);
  p = put_text(p, "h (");
  p = put_number<10>(p, signed_used < 0 ? 0ul - static_cast<unsigned long>(signed_used) : shown_used, ' ', 6,
                     signed_used < 0);
  p = put_text(p, ") of ");
  p = put_number<16>(p, shown_available, ' ', 5);
  p = put_text(p, "h ");
  p = put_left(p, unit_word(unit, shown_available), 7);
  char number[400];
  const std::string_view percent_text = one_decimal(number, percent);
  p = put_text(p, " (");
  if (percent_text.size() < 5) p = put_fill(p, 5 - percent_text.size(), ' ');
  p = put_text(p, percent_text);
  p = put_text(p, "%)\n");
  return std::min(p, start + 255);
}

// The widths of the psect map's columns.
struct RowWidths {
  std::size_t name, contents, address, size;
  // The most characters a row can take: the texts are cut to their widths,
  // and the row's own characters (" ", " | " twice, "h - ", "h | ", " ",
  // "\n") are 17.
  std::size_t room() const { return 17 + name + contents + 2 * number_room(address) + number_room(size) + 7; }
};

// " %-*.*s | %-*.*s | %*.*lXh - %*.*lXh | %*lu %-7.7s\n"
char* put_row(char* p, const PsectRecord& rec, const RowWidths& widths) {
  const unsigned long size = shown_size(rec);
  p = put_text(p, " ");
  p = put_left(p, rec.name().value_or(std::string_view()), widths.name);
  p = put_text(p, " | ");
  p = put_left(p, rec.contents().value_or(std::string_view()), widths.contents);
  p = put_text(p, " | ");
  p = put_hex_in_width(p, rec.link_addr, widths.address);
  p = put_text(p, "h - ");
  p = put_hex_in_width(p, last_address(rec), widths.address);
  p = put_text(p, "h | ");
  p = put_number<10>(p, size, ' ', widths.size);
  p = put_text(p, " ");
  p = put_unit_word(p, rec.unit, size);
  return put_text(p, "\n");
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
        if (const auto name = rec.name()) name_len = std::max(name_len, name->size());
        if (const auto text = rec.contents()) contents_len = std::max(contents_len, text->size());
        top_address = std::max(top_address, last_address(rec));
        top_size = std::max(top_size, shown_size(rec));
      }
      if (!sorted) class_sort_psects(cls, 1);
    }
  const int n = clamp_width(name_len, 5, 10);
  const int c = clamp_width(contents_len, 8, 34);
  const int a = clamp_width(digit_count<16>(top_address), 4, 6);
  const int s = clamp_width(digit_count<10>(top_size), 1, 5);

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

  const RowWidths widths{static_cast<std::size_t>(n), static_cast<std::size_t>(c), static_cast<std::size_t>(a),
                         static_cast<std::size_t>(s)};
  const std::size_t row_room = widths.room();
  ReportText text(out);
  for (const MemorySpace& space : spaces) {
    bool space_rows = false;
    bool first_class = true;
    for (const MemoryClass& cls : space.classes) {
      bool class_rows = false;
      for (const PsectRecord& rec : cls.psects) {
        if (rec.length == 0) continue;
        if (!class_rows && !first_class) text.put(separator);
        class_rows = space_rows = true;
        text.wrote(put_row(text.room(row_room), rec, widths));
      }
      first_class = false;
    }
    if (space_rows) text.put(dashes);
  }
  text.put("\n");
}

void print_memory_map(std::FILE* out, SpaceChain& spaces) {
  TOLVEX_REQUIRE("mapinfo", out, "fp");
  ReportText text(out);
  text.put("\nMemory Usage Map:\n\n");
  std::string summary;
  constexpr std::size_t line_room = usage_line_room + 400;

  for (const MemorySpace& space : spaces) {
    if (space.description.empty()) {
      text.put("Extra space:\n");
    } else {
      text.put(std::string_view(space.description.c_str()));
      text.put(":\n");
    }

    std::vector<AddressRange> range_set;
    std::uint64_t used_total = 0;
    if (space.classes.empty()) text.put("                         None available\n");
    for (const MemoryClass& cls : space.classes) {
      range_set.insert(range_set.end(), cls.include.begin(), cls.include.end());
      const std::uint64_t used = class_used(cls);
      used_total += used;
      const std::uint64_t available = class_available(cls);
      if (available == 0) continue;
      text.wrote(put_usage_line(text.room(line_room), cls.name, used, available, cls.unit));
    }
    text.put("\n");

    const std::uint64_t total = union_count(std::move(range_set));
    if (total != 0) {
      char line[line_room];
      summary.append(line, put_usage_line(line, space.description, used_total, total, space.unit));
    } else {
      char buf[128];
      std::snprintf(buf, sizeof buf, "    %-20.20s None available\n", space.description.c_str());
      summary += buf;
    }
  }
  text.put("\nSummary:\n");
  text.put(summary);
  text.put("\n\n");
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
