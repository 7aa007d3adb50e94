// The chip-information file: one section per chip, keys before the first
// section apply to every chip. Read line by line; every memory range goes to
// the range hook as soon as it is read.
#include "driver/target/chip_file.h"

#include <cctype>
#include <cstdio>

#include "common/text.h"
#include "driver/core/run.h"
#include "driver/core/run_end.h"

namespace tolvex {

namespace {

constexpr const char* memory_key_names[MemoryKeyCount] = {"FLASH", "XDATA", "YDATA", "EEPROM", "ICD2RAM", "ICD2ROM"};
constexpr const char* text_key_names[] = {"SFRFILE",  "MODULE",     "JARS",       "MANUFACTURER", "COMPILER",
                                          "DEBUGGER", "DEFAULTMEM", "DEFAULTREG", "ARCHCLASS",    "MAKE"};

// Lines as fgets into a 256-byte buffer reads them in text mode: at most 255
// characters, the rest of a longer line being the next line; CR LF is one
// newline.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}

  bool next(std::string& line) {
    line.clear();
    if (pos_ >= text_.size()) return false;
    while (pos_ < text_.size() && line.size() < 255) {
      char c = text_[pos_++];
      if (c == '\r' && pos_ < text_.size() && text_[pos_] == '\n') c = text_[pos_++];
      line.push_back(c);
      if (c == '\n') break;
    }
    // Text after a NUL is not part of the line as C strings see it.
    if (const std::size_t nul = line.find('\0'); nul != std::string::npos) line.resize(nul);
    return true;
  }

  std::size_t position() const { return pos_; }
  void seek(std::size_t pos) { pos_ = pos; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

struct ParsedKey {
  std::string key;
  std::optional<std::string> value;
};

bool is_value_separator(char c) { return c == ':' || c == '=' || c == ' ' || c == '\t' || c == '\n'; }

// A key line. In the common part the key ends at "=", ":", space or tab; in
// a section at "=", space, tab or newline, so a ":" belongs to it there.
ParsedKey parse_key_line(std::string_view line, bool in_section) {
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == '=' || c == ' ' || c == '\t') break;
    if (in_section ? c == '\n' : c == ':') break;
    ++i;
  }
  ParsedKey parsed;
  parsed.key = std::string(line.substr(0, i));
  while (i < line.size() && is_value_separator(line[i])) ++i;
  const std::size_t start = i;
  while (i < line.size() && !is_value_separator(line[i])) ++i;
  if (i > start) parsed.value = std::string(line.substr(start, i - start));
  return parsed;
}

std::string_view skip_leading_space(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
  return line.substr(i);
}

bool is_ignored(std::string_view line) { return line.empty() || line.front() == '#'; }

bool only_equals_signs(std::string_view line) {
  for (const char c : line) {
    if (c != '=' && !std::isspace(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// The section name: after "[" and any further "[" or "]", up to the next
// "[", "]" or the line end.
std::string header_name(std::string_view line) {
  std::size_t i = 1;
  while (i < line.size() && (line[i] == '[' || line[i] == ']')) ++i;
  const std::size_t start = i;
  while (i < line.size() && line[i] != '[' && line[i] != ']' && line[i] != '\n') ++i;
  return std::string(line.substr(start, i - start));
}

class ChipReader {
 public:
  ChipReader(std::string_view text, const std::string& path, MessageSink& sink, const ChipRangeHook& hook)
      : lines_(text), path_(path), sink_(sink), hook_(hook) {}

  std::optional<ChipRecord> read(std::string_view name, const ChipCallback* each);

 private:
  bool next_line() {
    if (!lines_.next(raw_)) return false;
    ++line_;
    return true;
  }

  void set_key(ChipRecord& record, const std::string& key, const std::optional<std::string>& value);
  void set_arch(ChipRecord& record, bool& seen, const std::optional<std::string>& value);
  void apply_key_line(ChipRecord& record, std::string_view line, bool in_section, bool& arch_seen,
                      ChipKeyTable& keys);
  void check(const ChipRecord& record);
  void reapply(ChipRecord& record);

  LineReader lines_;
  const std::string& path_;
  MessageSink& sink_;
  const ChipRangeHook& hook_;
  std::string raw_;    // the line last read
  unsigned line_ = 0;  // its number
  bool quiet_ = false;
};

void ChipReader::set_key(ChipRecord& record, const std::string& key, const std::optional<std::string>& value) {
  int memory_key = -1;
  bool known = false;
  for (int i = 0; i < MemoryKeyCount; ++i) {
    if (equal_ignoring_case(key, memory_key_names[i])) {
      memory_key = i;
      known = true;
    }
  }
  for (const char* k : text_key_names) {
    if (equal_ignoring_case(key, k)) known = true;
  }
  if (!known) {
    if (!quiet_) sink_.alert(Msg::ChipUnknownKey, key, path_, line_);
    return;
  }
  if (!value || memory_key < 0) return;
  std::optional<std::string_view> cursor = std::string_view(*value);
  for (;;) {
    std::optional<AddressRange> range;
    if (!parse_range(cursor, range)) {
      // The rest of the value cannot be found again after a bad range.
      if (!quiet_) sink_.fatal(Msg::ChipBadRange, key, path_, line_);
      return;
    }
    if (!range) return;
    record.ranges[static_cast<std::size_t>(memory_key)] = *range;
    if (hook_) hook_(record, static_cast<MemoryKey>(memory_key), range->lo, range->hi);
  }
}

void ChipReader::set_arch(ChipRecord& record, bool& seen, const std::optional<std::string>& value) {
  if (seen) sink_.alert(Msg::ChipArchRepeated, path_, line_);
  if (!value) {
    sink_.fatal(Msg::ChipBadHeader, path_, line_);
    return;
  }
  if (equal_ignoring_case(*value, "PIC30")) {
    record.arch = 1;
  } else {
    record.arch = 0;
    sink_.alert(Msg::ChipUnknownArch, path_, line_);
  }
  seen = true;
}

// ARCH sets the architecture; every other key is applied and kept in `keys`
// for the listing.
void ChipReader::apply_key_line(ChipRecord& record, std::string_view line, bool in_section, bool& arch_seen,
                                ChipKeyTable& keys) {
  ParsedKey parsed = parse_key_line(line, in_section);
  if (equal_ignoring_case(parsed.key, "ARCH")) {
    set_arch(record, arch_seen, parsed.value);
    return;
  }
  set_key(record, parsed.key, parsed.value);
  keys.add(parsed.key, parsed.value);
}

void ChipReader::check(const ChipRecord& record) {
  for (const char* key : {"XDATA", "FLASH"}) {
    const std::vector<std::string>* values = record.chip_keys.find(key);
    if (!values) values = record.common_keys.find(key);
    if (!values) {
      sink_.alert(Msg::ChipRangeMissing, key, path_, line_);
      continue;
    }
    const std::size_t n = values->size();
    if (n == 0) {
      sink_.alert(Msg::ChipValueMissing, "", key, path_, line_);
      sink_.alert(Msg::ChipRangeCount, key, "s", 0, 1, path_, line_);
    } else if (n == 2) {
      sink_.alert(Msg::ChipKeyRepeated, key, path_, line_);
      sink_.alert(Msg::ChipRangeCount, key, "s", 2, 1, path_, line_);
    } else if (n >= 3) {
      sink_.alert(Msg::ChipRangeCount, key, "s", n, 1, path_, line_);
    }
  }
}

// The listing applies the stored lines again for every chip. They were
// reported with their own line numbers when they were read; reporting them
// again would only repeat those messages under the wrong line.
void ChipReader::reapply(ChipRecord& record) {
  quiet_ = true;
  for (const ChipKeyTable* table : {&record.common_keys, &record.chip_keys}) {
    // A copy: the hook may look at the record while it is being filled.
    const auto entries = table->entries();
    for (const auto& [key, values] : entries) {
      if (values.empty()) set_key(record, key, std::nullopt);
      for (const std::string& v : values) set_key(record, key, v);
    }
  }
  quiet_ = false;
}

std::optional<ChipRecord> ChipReader::read(std::string_view name, const ChipCallback* each) {
  ChipRecord record;
  bool common_arch = false;
  bool section_arch = false;
  bool sections_begun = false;
  struct Candidate {
    std::size_t position;
    unsigned line;
    std::string name;
  };
  std::optional<Candidate> candidate;

  line_ = 0;
  bool have = next_line();
  if (!have) {
    sink_.fatal(Msg::ChipFileEmpty);
    return std::nullopt;
  }
  for (;;) {
    // The common part, and the sections that are not wanted.
    bool selected = false;
    while (have) {
      const std::string_view line = skip_leading_space(raw_);
      if (!line.empty() && line.front() == '[') {
        std::string section = header_name(line);
        if (section.empty()) {
          // No name to compare or keep: nothing more can be read sensibly.
          sink_.fatal(Msg::ChipBadHeader, path_, line_);
          return std::nullopt;
        }
        record.ranges = {};
        sections_begun = true;
        if (!each && !equal_ignoring_case(section, name)) {
          if (name.size() < section.size() && ends_with_ignoring_case(section, name)) {
            if (candidate) return std::nullopt;  // the name is ambiguous
            candidate = Candidate{lines_.position(), line_, std::move(section)};
          }
          have = next_line();
          continue;
        }
        record.name = std::move(section);
        selected = true;
        break;
      }
      if (!sections_begun && !is_ignored(line)) apply_key_line(record, line, false, common_arch, record.common_keys);
      have = next_line();
    }
    if (!selected) {
      if (!candidate) return std::nullopt;
      // Only one section ended in the name: read it after all.
      lines_.seek(candidate->position);
      line_ = candidate->line;
      record.name = std::move(candidate->name);
      record.ranges = {};
      candidate.reset();
    }

    // The section body, up to the end of the file or the next header.
    while ((have = next_line())) {
      const std::string_view line = skip_leading_space(raw_);
      if (!line.empty() && line.front() == '[') break;
      if (is_ignored(line) || only_equals_signs(line)) continue;
      apply_key_line(record, line, true, section_arch, record.chip_keys);
    }

    if (!section_arch && !common_arch) sink_.alert(Msg::ChipArchMissing, path_, line_);
    section_arch = false;
    check(record);
    if (!each) return record;

    // Listing: the chip shows the common values wherever its section is
    // silent.
    // The keys are unchanged, so a second check would repeat the first.
    record.ranges = {};
    reapply(record);
    if ((*each)(record) != 0) return std::nullopt;
    record.chip_keys.clear();
    if (!have) return std::nullopt;
  }
}

std::optional<std::string> read_chip_file(Run& run, const std::string& path) {
  FilePtr f(std::fopen(path.c_str(), "rb"));
  std::string text;
  bool ok = f != nullptr;
  if (f) {
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) text.append(buf, n);
    ok = !std::ferror(f.get());
  }
  if (!ok) {
    run.diag.alert(Msg::CannotOpenFile, "chip info", path);
    end_run(1);
  }
  return text;
}

}  // namespace

void ChipKeyTable::add(std::string_view key, std::optional<std::string_view> value) {
  for (auto& [k, values] : entries_) {
    if (equal_ignoring_case(k, key)) {
      if (value) values.emplace_back(*value);
      return;
    }
  }
  auto& entry = entries_.emplace_back(std::string(key), std::vector<std::string>{});
  if (value) entry.second.emplace_back(*value);
}

const std::vector<std::string>* ChipKeyTable::find(std::string_view key) const {
  for (const auto& [k, values] : entries_) {
    if (equal_ignoring_case(k, key)) return &values;
  }
  return nullptr;
}

std::optional<ChipRecord> chip_read(std::string_view text, const std::string& path, std::string_view name,
                                    MessageSink& sink, const ChipRangeHook& hook, const ChipCallback* each) {
  ChipReader reader(text, path, sink, hook);
  return reader.read(each ? std::string_view() : name, each);
}

std::optional<ChipRecord> chip_lookup(Run& run, const std::string& path, std::string_view name) {
  const std::optional<std::string> text = read_chip_file(run, path);
  std::optional<ChipRecord> chip = chip_read(*text, path, name, run.diag, run.chip_range_hook, nullptr);
  if (!chip) run.diag.alert(Msg::ChipNotFound, name, path);
  return chip;
}

void chip_list(Run& run, const std::string& path, const ChipCallback& each) {
  const std::optional<std::string> text = read_chip_file(run, path);
  chip_read(*text, path, "", run.diag, run.chip_range_hook, &each);
}

std::optional<std::string> chip_arch_name(int arch) {
  if (arch == 1) return std::string("PIC30");
  return std::nullopt;
}

void print_chip_list_header() {
  std::fputs(";name:flash_start:flash_end:xdata_start:xdata_end:ydata_start:ydata_end\n", stdout);
}

int print_chip_line(const ChipRecord& chip) {
  const auto& r = chip.ranges;
  std::printf("%s:%X:%X:%X:%X:%X:%X\n", chip.name.c_str(), r[FlashKey].lo, r[FlashKey].hi, r[XdataKey].lo,
              r[XdataKey].hi, r[YdataKey].lo, r[YdataKey].hi);
  return 0;
}

}  // namespace tolvex
