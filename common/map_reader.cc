#include "common/map_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

namespace tolvex {

const Unit unit_table[4] = {{"unit", 1}, {"bit", 1}, {"byte", 1}, {"word", 2}};

namespace {

[[noreturn]] void assertion_failed(const char* condition, int line) {
  std::fprintf(stderr, "Assertion failed: %s, module mapinfo, line %d\n", condition, line);
  std::abort();
}
#define MAPINFO_REQUIRE(cond, text) ((cond) ? void(0) : assertion_failed(text, __LINE__))

const Unit& unit_row(int index) {
  if (index < 0 || index >= static_cast<int>(std::size(unit_table))) return unit_table[0];
  return unit_table[index];
}

// One whole line with its line end. Lines of any length are read whole, so a
// long line can never be taken for several map lines.
bool read_line(std::FILE* file, std::string& line) {
  line.clear();
  int c;
  while ((c = std::getc(file)) != EOF) {
    line.push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  return !line.empty();
}

constexpr std::string_view word_separators = " \t\r\n";

std::vector<std::string_view> split_words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t pos = 0;
  while ((pos = line.find_first_not_of(word_separators, pos)) != std::string_view::npos) {
    std::size_t end = line.find_first_of(word_separators, pos);
    if (end == std::string_view::npos) end = line.size();
    words.push_back(line.substr(pos, end - pos));
    pos = end;
  }
  return words;
}

bool is_header_line(std::string_view line) {
  std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) return false;
  return line.substr(start).starts_with("TOTAL") && line.find("Name") != std::string_view::npos;
}

// Number (from 1, not counting the TOTAL word) of the first header word that
// begins with title; 0 when none does.
unsigned column_of(const std::vector<std::string_view>& header, std::string_view title) {
  for (std::size_t i = 1; i < header.size(); ++i)
    if (header[i].starts_with(title)) return static_cast<unsigned>(i);
  return 0;
}

// The word holding column `position` of a psect line; position 0 addresses
// the first word like position 1.
std::optional<std::string_view> word_at(const std::vector<std::string_view>& words, unsigned position) {
  std::size_t index = position == 0 ? 0 : position - 1;
  if (index >= words.size()) return std::nullopt;
  return words[index];
}

// Leading blanks, an optional sign and "0x" are accepted; reading stops at
// the first non-hexadecimal character; no digits reads as 0.
std::uint32_t hex_value(std::string_view word) {
  std::string text(word);
  return static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
}

// The class psects of `name` are recorded in: the first class of that name
// in the chain, else one made for it in the "OTHER" space.
MemoryClass* class_for_map(SpaceChain& spaces, const std::string& name) {
  if (MemoryClass* cls = find_class(spaces, name)) return cls;
  MemorySpace* other = find_space(spaces, "OTHER");
  if (!other) other = &space_new(spaces, "OTHER", "", 0);
  class_add_range(space_class(*other, name, 0), 0, 0, 0, 0);
  return find_class(spaces, name);
}

constexpr const char* no_class_text = "malformed mapfile while generating summary: CLASS expected but not found";
constexpr const char* no_name_text = "malformed mapfile while generating summary: no name at position %u";
constexpr const char* no_link_text =
    "malformed mapfile while generating summary: no link address at position %u";
constexpr const char* no_load_text =
    "malformed mapfile while generating summary: no load address at position %u";
constexpr const char* no_length_text = "malformed mapfile while generating summary: no length at position %u";

}  // namespace

std::string unit_name(int index, unsigned long count) {
  std::string name = unit_row(index).name;
  if (count != 1) name += 's';
  return name;
}

unsigned unit_size(int index) { return unit_row(index).size; }

void read_map_file(std::FILE* map, SpaceChain& spaces, MessageSink& messages) {
  MAPINFO_REQUIRE(map, "fp");
  std::string line;

  // Everything before the header line is skipped.
  bool found = false;
  while (read_line(map, line))
    if (is_header_line(line)) {
      found = true;
      break;
    }
  if (!found) return;

  std::vector<std::string_view> header = split_words(line);
  const unsigned name_pos = column_of(header, "Name");
  const unsigned link_pos = column_of(header, "Link");
  const unsigned load_pos = column_of(header, "Load");
  const unsigned length_pos = column_of(header, "Length");

  enum class State { ExpectClass, InClass };
  State state = State::ExpectClass;
  std::string class_name;
  // Resolved on the block's first psect; the chain only grows by the class
  // made for this very name, so the lookup result cannot change in a block.
  MemoryClass* current_class = nullptr;

  auto malformed = [&](const char* text, std::optional<unsigned> position) {
    messages.alert(162u, line);
    if (position)
      messages.alert_text("0", text, *position);
    else
      messages.alert_text("0", text);
  };

  while (read_line(map, line)) {
    std::vector<std::string_view> words = split_words(line);
    if (state == State::ExpectClass) {
      if (std::string_view(line).starts_with("SEGMENTS") || words.empty()) return;
      if (words[0].starts_with("CLASS")) {
        class_name = words.size() > 1 ? std::string(words[1]) : std::string();
        current_class = nullptr;
        state = State::InClass;
      } else {
        malformed(no_class_text, std::nullopt);
      }
      continue;
    }

    if (words.empty()) {
      state = State::ExpectClass;
      continue;
    }
    auto name = word_at(words, name_pos);
    if (!name) {
      malformed(no_name_text, name_pos);
      continue;
    }
    auto link = word_at(words, link_pos);
    if (!link) {
      malformed(no_link_text, link_pos);
      continue;
    }
    auto load = word_at(words, load_pos);
    if (!load) {
      malformed(no_load_text, load_pos);
      state = State::ExpectClass;
      continue;
    }
    auto length = word_at(words, length_pos);
    if (!length) {
      malformed(no_length_text, length_pos);
      state = State::ExpectClass;
      continue;
    }
    if (!current_class) current_class = class_for_map(spaces, class_name);
    class_record_psect(current_class, *name, current_class ? current_class->unit : 0, std::nullopt,
                       hex_value(*link), hex_value(*load), hex_value(*length));
  }
}

namespace {

int clamp_width(std::size_t value, int lo, int hi) {
  if (value < static_cast<std::size_t>(lo)) return lo;
  if (value > static_cast<std::size_t>(hi)) return hi;
  return static_cast<int>(value);
}

std::size_t hex_digits(unsigned long value) {
  char buf[32];
  return static_cast<std::size_t>(std::snprintf(buf, sizeof buf, "%lX", value));
}

std::size_t decimal_digits(unsigned long value) {
  char buf[32];
  return static_cast<std::size_t>(std::snprintf(buf, sizeof buf, "%lu", value));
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

std::string usage_line(const std::string& title, std::uint64_t used, std::uint64_t available, int unit) {
  const unsigned size = unit_size(unit);
  const unsigned long shown_used = static_cast<unsigned long>(used / size);
  const unsigned long shown_available = static_cast<unsigned long>(available / size);
  const std::string unit_word = unit_name(unit, shown_available);
  const double percent = percent_of(static_cast<double>(shown_used), static_cast<double>(shown_available));
  char buf[256];
  int n = std::snprintf(buf, sizeof buf, "    %-20.20s used %5lXh (%6ld) of %5lXh %-7.7s (%5.1f%%)\n",
                        title.c_str(), shown_used, static_cast<long>(shown_used), shown_available,
                        unit_word.c_str(), percent);
  return std::string(buf, static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof buf) - 1)));
}

}  // namespace

void print_psect_map(std::FILE* out, SpaceChain& spaces) {
  MAPINFO_REQUIRE(out, "fp");
  std::fputs("\nPsect Usage Map:\n\n", out);

  std::size_t name_len = 0, contents_len = 0, addr_len = 0, size_len = 0;
  for (const MemorySpace& space : spaces)
    for (const MemoryClass& cls : space.classes)
      for (const PsectRecord& rec : cls.psects) {
        if (rec.length == 0) continue;
        if (rec.name) name_len = std::max(name_len, rec.name->size());
        if (rec.contents) contents_len = std::max(contents_len, rec.contents->size());
        addr_len = std::max(addr_len, hex_digits(last_address(rec)));
        size_len = std::max(size_len, decimal_digits(shown_size(rec)));
      }
  const int n = clamp_width(name_len, 5, 10);
  const int c = clamp_width(contents_len, 8, 34);
  const int a = clamp_width(addr_len, 4, 6);
  const int s = clamp_width(size_len, 1, 5);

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

  for (MemorySpace& space : spaces) {
    bool space_rows = false;
    bool first_class = true;
    for (MemoryClass& cls : space.classes) {
      class_sort_psects(cls, 1);
      bool class_rows = false;
      for (const PsectRecord& rec : cls.psects) {
        if (rec.length == 0) continue;
        if (!class_rows && !first_class) std::fputs(separator.c_str(), out);
        class_rows = space_rows = true;
        const unsigned long size = shown_size(rec);
        const std::string unit_word = unit_name(rec.unit, size);
        std::fprintf(out, " %-*.*s | %-*.*s | %*.*lXh - %*.*lXh | %*lu %-7.7s\n", n, n,
                     rec.name ? rec.name->c_str() : "", c, c, rec.contents ? rec.contents->c_str() : "",
                     a, a, static_cast<unsigned long>(rec.link_addr), a, a, last_address(rec), s, size,
                     unit_word.c_str());
      }
      first_class = false;
    }
    if (space_rows) std::fputs(dashes.c_str(), out);
  }
  std::fputs("\n", out);
}

void print_memory_map(std::FILE* out, SpaceChain& spaces) {
  MAPINFO_REQUIRE(out, "fp");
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
  MAPINFO_REQUIRE(out, "fp");
  MAPINFO_REQUIRE(log, "log");
  std::string line;
  bool copying = false;
  while (read_line(log, line)) {
    if (std::string_view(line).starts_with(" Legend:")) {
      std::fputs("HEX File Usage Map:\n\n", out);
      copying = true;
    }
    if (copying) std::fwrite(line.data(), 1, line.size(), out);
  }
  std::fputs("\n\n", out);
}

}  // namespace tolvex
