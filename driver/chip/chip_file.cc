// The chip-information file: one section per chip, keys before the first
// section apply to every chip. Read line by line, and only as far as the
// lookup needs; every memory range goes to the range hook as soon as it is
// read.
#include "driver/chip/chip_file.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>

#include "common/text.h"
#include "driver/core/run.h"
#include "driver/core/run_end.h"

namespace tolvex {

namespace {

// The keys besides ARCH: the seven memory keys, in the order of MemoryKey,
// the ten whose text is stored and not interpreted, and the family keys,
// whose values are checked as they are read and taken once the section is
// (read_chip_family).
struct KnownKey {
  std::string_view name;
  int memory_key;  // -1 for another key
};
constexpr KnownKey known_keys[] = {
    {"FLASH", FlashKey},     {"XDATA", XdataKey},      {"YDATA", YdataKey},    {"EEPROM", EepromKey},
    {"ICD2RAM", Icd2RamKey}, {"ICD2ROM", Icd2RomKey},  {"CONFIG", ConfigKey},  {"SFRFILE", -1},
    {"MODULE", -1},          {"JARS", -1},             {"MANUFACTURER", -1},   {"COMPILER", -1},
    {"DEBUGGER", -1},        {"DEFAULTMEM", -1},       {"DEFAULTREG", -1},     {"ARCHCLASS", -1},
    {"MAKE", -1},
};

// What known_key gives for a family key.
constexpr KnownKey family_key = {"", -1};

// The known key a key line names, or none; a family key is known too, as
// &family_key.
const KnownKey* known_key(std::string_view key) {
  for (const KnownKey& k : known_keys) {
    if (equal_ignoring_case(key, k.name)) return &k;
  }
  return is_family_key(key) ? &family_key : nullptr;
}

// White space as isspace takes it in the C locale.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view skip_leading_space(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && is_space(line[i])) ++i;
  return line.substr(i);
}

bool is_ignored(std::string_view line) { return line.empty() || line.front() == '#'; }

bool only_equals_signs(std::string_view line) {
  for (const char c : line) {
    if (c != '=' && !is_space(c)) return false;
  }
  return true;
}

// The section name: after "[" and any further "[" or "]", up to the next
// "[", "]" or the line end.
std::string_view header_name(std::string_view line) {
  std::size_t i = 1;
  while (i < line.size() && (line[i] == '[' || line[i] == ']')) ++i;
  const std::size_t start = i;
  // A lookup reads the header of every chip before its own.
  static constexpr auto ends_name = [] {
    std::array<bool, 256> ends{};
    for (const unsigned char c : {'[', ']', '\n'}) ends[c] = true;
    return ends;
  }();
  while (i < line.size() && !ends_name[static_cast<unsigned char>(line[i])]) ++i;
  return line.substr(start, i - start);
}

// Lines as fgets into a 256-byte buffer reads them in text mode: at most 255
// characters, the rest of a longer line being the next line; CR LF is one
// newline. The text is a whole text in hand, or an open file read block by
// block only as far as the reader gets; what the reader may return to
// (keep_from) is kept.
class ChipLines {
 public:
  explicit ChipLines(std::string_view text) : window_(text), at_end_(true) {}
  explicit ChipLines(std::FILE* file) : file_(file) {}

  // The next line, valid until the next call; a view of the text itself
  // unless a CR LF has to be read as one newline.
  bool next(std::string_view& line) {
    // Every newline ends a line, so a CR LF can only be its end: a line is
    // the text up to and with its first newline (a CR LF read as one) when
    // that is among its first 255 characters, else those 255.
    fill(line_chars + 1);
    if (pos_ >= window_.size()) return false;
    const std::string_view rest = window_.substr(pos_, line_chars + 1);
    const std::size_t lf = rest.find('\n');
    std::size_t used = 0;
    if (lf != std::string_view::npos && lf > 0 && rest[lf - 1] == '\r' && lf - 1 < line_chars) {
      converted_.assign(rest.substr(0, lf - 1));
      converted_ += '\n';
      line = converted_;
      used = lf + 1;
    } else {
      used = lf != std::string_view::npos && lf < line_chars ? lf + 1 : std::min(rest.size(), line_chars);
      line = rest.substr(0, used);
    }
    // Text after a NUL is not part of the line as C strings see it.
    if (const std::size_t nul = nul_ahead(used); nul < used) line = line.substr(0, nul);
    pos_ += used;
    return true;
  }

  // Passes over the lines from the position on that cannot be section
  // headers, as they hold no "[", and returns how many there were; stops at
  // the start of the line that holds one, of a line that may be long enough
  // for next() to cut, or at the end. A lookup passes over most of the file
  // so, in a few searches of the text instead of a read for each line.
  unsigned skip_lines_without_bracket() {
    constexpr std::size_t block = line_block;
    unsigned skipped = 0;
    for (;;) {
      fill(line_chars + 1);
      const std::string_view rest = window_.substr(pos_);
      const std::string_view plain = rest.substr(0, rest.find('['));
      // The lines up to the last newline of the blocks before the first
      // block without one are passed.
      std::size_t checked = 0;
      unsigned newlines = 0;
      for (unsigned n = 0; checked < plain.size() && (n = newlines_in(plain.substr(checked, block))) != 0;
           checked += block)
        newlines += n;
      const std::size_t last_newline = plain.substr(0, checked).rfind('\n');
      const std::size_t passed = last_newline == std::string_view::npos ? 0 : last_newline + 1;
      skipped += newlines;
      pos_ += passed;
      // Only a short line at the end of the text in hand leaves more to
      // read; else the scan stopped at the line that next() is to read.
      const bool in_hand_all_plain = plain.size() == rest.size();
      if (!in_hand_all_plain || at_end_ || rest.size() - passed > line_chars) return skipped;
    }
  }

  // Passes over lines as next() hands them out while they are no section
  // header or `pass` says so of the header's section name, and returns how
  // many there were. `pass` may see a name more than once.
  template <class Pass>
  unsigned skip_lines(const Pass& pass) {
    unsigned skipped = 0;
    for (;;) {
      fill(line_chars + 1);
      if (const Passed passed = skip_simple_headers(pass); passed.end != 0) {
        pos_ += passed.end;
        skipped += passed.lines;
        continue;
      }
      // Whatever the scan leaves, line by line; only lines with a "[" are
      // looked at one by one.
      skipped += skip_lines_without_bracket();
      const std::size_t start = position();
      std::string_view line;
      if (!next(line)) return skipped;
      const std::string_view text = skip_leading_space(line);
      if (!text.empty() && text.front() == '[' && !pass(header_name(text))) {
        seek(start);  // next() reads it again; it is still in hand
        return skipped;
      }
      ++skipped;
    }
  }

  std::size_t position() const { return offset_ + pos_; }
  // Keeps the text from `position` (not before the current line) on, for
  // seek.
  void keep_from(std::size_t position) { kept_ = position; }
  // Nothing more is returned to.
  void keep_nothing() { kept_.reset(); }
  // Returns to a position kept.
  void seek(std::size_t position) {
    pos_ = position - offset_;
    nul_free_end_ = 0;
  }
  // Whether reading the file failed; the text then seems to end there.
  bool failed() const { return failed_; }

 private:
  static constexpr std::size_t line_chars = 255;
  // What one read takes: a few pages, read into the same buffer again and
  // again. A process that reads the file once pays more for the fresh
  // pages of a bigger buffer than for the copies it would save.
  static constexpr std::size_t block_size = 16 * 1024;
  // Room beyond a block for the rest of a line carried over to the next.
  static constexpr std::size_t carry_room = 4096;
  // A line that next() cuts holds `line_block` characters without a newline
  // wherever the blocks begin.
  static constexpr std::size_t line_block = (line_chars + 1) / 2;
  // How far one scan of skip_simple_headers looks ahead: what it scans in
  // vain before a long line is bounded so.
  static constexpr std::size_t scan_chars = 8 * 1024;

  // Whole lines at the position: their count and the characters they take.
  struct Passed {
    unsigned lines = 0;
    std::size_t end = 0;
  };

  // Passes over the text in hand the way a lookup mostly meets it: lines
  // without a "[", and headers "[NAME]" at the start of a line whose name
  // `pass` passes. Stops at the start of the line of any other "[" and
  // before a line that may be long enough for next() to cut; nothing
  // passed when the position is there already. Only the headers' names are
  // looked at, and the lines are counted in one go.
  template <class Pass>
  Passed skip_simple_headers(const Pass& pass) const {
    // Pointers, not views: this loop runs once for every chip before the
    // one looked up.
    const char* const begin = window_.data() + pos_;
    const char* const end = window_.data() + window_.size();
    const char* const ahead_end = begin + std::min(window_.size() - pos_, scan_chars);
    const char* stop = nullptr;
    for (const char* from = begin; from < ahead_end;) {
      const char* const bracket = static_cast<const char*>(std::memchr(from, '[', ahead_end - from));
      if (!bracket) break;
      if (bracket != begin && bracket[-1] != '\n') {
        stop = bracket;
        while (stop != begin && stop[-1] != '\n') --stop;
        break;
      }
      const char* const close = simple_header_end(bracket, end);
      if (!close || !pass(std::string_view(bracket + 1, static_cast<std::size_t>(close - bracket - 1)))) {
        stop = bracket;
        break;
      }
      from = close + 1;
    }
    const std::string_view ahead(begin, static_cast<std::size_t>(ahead_end - begin));
    // The last line scanned may go on past what was.
    const std::size_t stop_at = stop ? static_cast<std::size_t>(stop - begin) : ahead.rfind('\n') + 1;
    return whole_lines(ahead.substr(0, stop_at));
  }

  // The "]" that ends a header "[NAME]" at `bracket` whose name holds none
  // of "[", "]", CR, NUL and newline and is short enough not to be cut, so
  // that header_name takes the same name; else null.
  static const char* simple_header_end(const char* bracket, const char* end) {
    static constexpr auto in_name = [] {
      std::array<bool, 256> plain{};
      plain.fill(true);
      for (const unsigned char c : {'[', ']', '\r', '\0', '\n'}) plain[c] = false;
      return plain;
    }();
    const char* const head_end = bracket + std::min(static_cast<std::size_t>(end - bracket), line_chars);
    const char* p = bracket + 1;
    const auto plain = [](char c) { return in_name[static_cast<unsigned char>(c)]; };
    // Four at a time first: most names are a few characters long.
    while (head_end - p >= 4 && plain(p[0]) && plain(p[1]) && plain(p[2]) && plain(p[3])) p += 4;
    while (p != head_end && plain(*p)) ++p;
    if (p == bracket + 1 || p == head_end || *p != ']') return nullptr;
    return p;
  }

  // The lines of a text of whole lines, as far as none of them may be long
  // enough for next() to cut.
  static Passed whole_lines(std::string_view text) {
    Passed passed;
    std::size_t at = 0;
    for (; text.size() - at >= line_block; at += line_block) {
      const unsigned n = newlines_in_block(text.data() + at);
      if (n == 0) {
        passed.end = text.substr(0, at).rfind('\n') + 1;
        return passed;
      }
      passed.lines += n;
    }
    passed.lines += newlines_in(text.substr(at));
    passed.end = text.size();
    return passed;
  }

  // newlines_in over line_block characters: of a fixed length, the sum
  // leaves nothing for a loop of single characters.
  static unsigned newlines_in_block(const char* text) {
    std::uint8_t n = 0;
    for (std::size_t i = 0; i < line_block; ++i) n = static_cast<std::uint8_t>(n + (text[i] == '\n' ? 1 : 0));
    return n;
  }

  // The newlines of a text shorter than 256 characters: a plain sum in one
  // byte, which the compiler does many characters at a time (std::count
  // is not).
  static unsigned newlines_in(std::string_view text) {
    std::uint8_t n = 0;
    for (const char c : text) n = static_cast<std::uint8_t>(n + (c == '\n' ? 1 : 0));
    return n;
  }

  // Where the first NUL of the `chars` characters at the position is, or
  // `chars` when they hold none. Most files have none: the text is looked
  // through a block at a time, not each line, and no further than the
  // reader gets (a lookup of the first chip of a whole file in hand reads
  // little of it).
  std::size_t nul_ahead(std::size_t chars) {
    const std::size_t start = position();
    if (start + chars > nul_free_end_) {
      const std::string_view ahead = window_.substr(pos_, std::max(chars, block_size));
      const std::size_t nul = ahead.find('\0');
      nul_free_end_ = start + (nul == std::string_view::npos ? ahead.size() : nul);
    }
    return std::min(nul_free_end_ - start, chars);
  }

  // Reads on until `wanted` characters follow the position or the file ends.
  void fill(std::size_t wanted) {
    if (at_end_ || window_.size() - pos_ >= wanted) return;
    // What no one returns to is dropped first.
    const std::size_t drop = kept_ ? std::min(pos_, *kept_ - offset_) : pos_;
    if (drop != 0) std::memmove(buffer_.get(), buffer_.get() + drop, size_ - drop);
    size_ -= drop;
    offset_ += drop;
    pos_ -= drop;
    while (!at_end_ && size_ - pos_ < wanted) {
      if (capacity_ - size_ < block_size) {
        // Never zero-filled: only what is read is looked at.
        const std::size_t capacity = std::max(2 * capacity_, size_ + block_size + carry_room);
        auto grown = std::make_unique_for_overwrite<char[]>(capacity);
        if (size_ != 0) std::memcpy(grown.get(), buffer_.get(), size_);
        buffer_ = std::move(grown);
        capacity_ = capacity;
      }
      const std::size_t got = std::fread(buffer_.get() + size_, 1, block_size, file_);
      size_ += got;
      if (got == 0) {
        at_end_ = true;
        failed_ = std::ferror(file_) != 0;
      }
    }
    window_ = std::string_view(buffer_.get(), size_);
  }

  std::FILE* file_ = nullptr;
  std::unique_ptr<char[]> buffer_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::string_view window_;  // the text in hand: the whole text, or buffer_
  std::size_t offset_ = 0;   // position of window_[0] in the text
  std::size_t pos_ = 0;      // the position, in window_
  std::optional<std::size_t> kept_;
  std::string converted_;  // a line whose CR LF is read as one newline
  // No NUL stands from the position (as it was when this was found, and
  // only moving on since) up to this position of the text.
  std::size_t nul_free_end_ = 0;
  bool at_end_ = false;
  bool failed_ = false;
};

// Views of the line: valid while it is.
struct ParsedKey {
  std::string_view key;
  std::optional<std::string_view> value;
};

bool is_value_separator(char c) {
  // A table: every key line's value is looked through by it.
  static constexpr auto separators = [] {
    std::array<bool, 256> table{};
    for (const unsigned char s : {':', '=', ' ', '\t', '\n'}) table[s] = true;
    return table;
  }();
  return separators[static_cast<unsigned char>(c)];
}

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
  parsed.key = line.substr(0, i);
  while (i < line.size() && is_value_separator(line[i])) ++i;
  const std::size_t start = i;
  while (i < line.size() && !is_value_separator(line[i])) ++i;
  if (i > start) parsed.value = line.substr(start, i - start);
  return parsed;
}

class ChipReader {
 public:
  ChipReader(ChipLines lines, const std::string& path, MessageSink& sink, const ChipRangeHook& hook)
      : lines_(std::move(lines)), path_(path), sink_(sink), hook_(hook) {}

  std::optional<ChipRecord> read(std::string_view name, const ChipCallback* each);

 private:
  // A file that cannot be read to its end is no chip file; the reader stops
  // as at a fatal message.
  struct ReadFailed {};

  bool next_line() {
    if (!lines_.next(raw_)) {
      if (lines_.failed()) {
        sink_.fatal(Msg::CannotOpenFile, "chip info", path_);
        throw ReadFailed{};
      }
      return false;
    }
    ++line_;
    return true;
  }

  // One range of a memory key, as applying a key line gives it.
  struct RangeStep {
    MemoryKey key;
    AddressRange range;
  };
  // Ranges as read, each with the place of its key in its key table.
  using KeyedSteps = std::vector<std::pair<std::size_t, RangeStep>>;
  void apply(ChipRecord& record, const RangeStep& step);
  // How a key line was read: without a message, as a family key (its
  // value checked), or with a message.
  enum class KeyRead { Quiet, Family, Reported };
  // Applies one key line and adds the ranges it gives to `steps`.
  KeyRead set_key(ChipRecord& record, std::string_view key, std::optional<std::string_view> value,
                  std::vector<RangeStep>& steps);
  void set_arch(ChipRecord& record, bool& seen, std::optional<std::string_view> value);
  void apply_key_line(ChipRecord& record, std::string_view line, bool in_section, bool& arch_seen,
                      ChipKeyTable& keys, KeyedSteps& steps);
  void check(const ChipRecord& record);
  void read_family(ChipRecord& record);
  // Keeps what a key line read without a message gave (line_steps_).
  void keep_line(std::string_view line, const ParsedKey& parsed);
  void reapply(ChipRecord& record);

  std::optional<ChipRecord> read_chips(std::string_view name, const ChipCallback* each);

  ChipLines lines_;
  const std::string& path_;
  MessageSink& sink_;
  const ChipRangeHook& hook_;
  std::string_view raw_;  // the line last read, valid until the next
  unsigned line_ = 0;  // its number
  KeyedSteps common_read_;   // the common part's ranges as read
  KeyedSteps section_read_;  // the current section's
  // The common part's ranges in the order the listing applies them again
  // for every chip, put in that order once.
  std::optional<std::vector<RangeStep>> common_steps_;
  std::vector<RangeStep> line_steps_;  // room for the ranges of one line
  // Whether a family key was read in the common part, in the current section.
  bool common_family_keys_ = false;
  bool section_family_keys_ = false;
  std::optional<ChipFamily> keyless_family_;
  // A listing reads the same key lines chip after chip: a section's line
  // read without a message is kept with what it gave, and the same line
  // again gives that again. Only short lines are kept, and not too many.
  static constexpr std::size_t kept_line_chars = 64;
  static constexpr std::size_t kept_lines_limit = 4096;
  struct KeptLine {
    std::size_t key_chars = 0;  // the key, at the start of the line
    std::optional<std::string_view> value;  // in the kept line
    std::vector<RangeStep> steps;
  };
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  bool listing_ = false;
  std::unordered_map<std::string, KeptLine, TextHash, std::equal_to<>> kept_lines_;
};

void ChipReader::apply(ChipRecord& record, const RangeStep& step) {
  record.ranges[static_cast<std::size_t>(step.key)] = step.range;
  if (hook_) hook_(record, step.key, step.range.lo, step.range.hi);
}

ChipReader::KeyRead ChipReader::set_key(ChipRecord& record, std::string_view key,
                                        std::optional<std::string_view> value, std::vector<RangeStep>& steps) {
  const KnownKey* known = known_key(key);
  if (!known) {
    sink_.alert(Msg::ChipUnknownKey, key, path_, line_);
    return KeyRead::Reported;
  }
  if (known == &family_key) {
    if (value) check_family_value(key, *value, sink_, path_, line_);
    return KeyRead::Family;
  }
  if (!value || known->memory_key < 0) return KeyRead::Quiet;
  // Each range reaches the record and the hook as soon as it is read, ahead
  // of a bad range later in the value.
  std::optional<std::string_view> cursor = value;
  for (;;) {
    std::optional<AddressRange> range;
    if (!parse_range(cursor, range)) {
      // The rest of the value cannot be found again after a bad range.
      sink_.fatal(Msg::ChipBadRange, key, path_, line_);
      return KeyRead::Reported;
    }
    if (!range) return KeyRead::Quiet;
    const RangeStep step{static_cast<MemoryKey>(known->memory_key), *range};
    apply(record, step);
    steps.push_back(step);
  }
}

void ChipReader::set_arch(ChipRecord& record, bool& seen, std::optional<std::string_view> value) {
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

// The family keys, as the section and the common part give them.
void ChipReader::read_family(ChipRecord& record) {
  const FamilyKeyValues values = [&record](std::string_view key) {
    const std::vector<std::string>* found = record.chip_keys.find(key);
    return found ? found : record.common_keys.find(key);
  };
  if (section_family_keys_ || common_family_keys_) {
    record.family = read_chip_family(values, sink_, path_, line_);
    return;
  }
  // Without family keys, the family is the defaults, which fit together
  // (nothing is reported), but for the Y memory: the same for every chip of
  // a listing, so made once (and copied into the family the record has).
  if (!keyless_family_) keyless_family_ = read_chip_family(values, sink_, path_, line_);
  record.family = *keyless_family_;
  const std::vector<std::string>* ydata = values("YDATA");
  record.family.y_memory = ydata && !ydata->empty();
}

// ARCH sets the architecture; every other key is applied and kept in `keys`
// for the listing.
void ChipReader::apply_key_line(ChipRecord& record, std::string_view line, bool in_section, bool& arch_seen,
                                ChipKeyTable& keys, KeyedSteps& steps) {
  const bool keepable = listing_ && in_section && line.size() <= kept_line_chars;
  if (keepable) {
    if (const auto kept = kept_lines_.find(line); kept != kept_lines_.end()) {
      const KeptLine& read = kept->second;
      const std::string_view text = kept->first;
      for (const RangeStep& step : read.steps) apply(record, step);
      const std::size_t entry = keys.add(text.substr(0, read.key_chars), read.value);
      for (const RangeStep& step : read.steps) steps.emplace_back(entry, step);
      return;
    }
  }
  const ParsedKey parsed = parse_key_line(line, in_section);
  if (equal_ignoring_case(parsed.key, "ARCH")) {
    set_arch(record, arch_seen, parsed.value);
    return;
  }
  line_steps_.clear();
  const KeyRead read = set_key(record, parsed.key, parsed.value, line_steps_);
  if (read == KeyRead::Family) (in_section ? section_family_keys_ : common_family_keys_) = true;
  const std::size_t entry = keys.add(parsed.key, parsed.value);
  for (const RangeStep& step : line_steps_) steps.emplace_back(entry, step);
  if (keepable && read == KeyRead::Quiet && kept_lines_.size() < kept_lines_limit) keep_line(line, parsed);
}

void ChipReader::keep_line(std::string_view line, const ParsedKey& parsed) {
  const auto kept = kept_lines_.try_emplace(std::string(line)).first;
  KeptLine& read = kept->second;
  read.key_chars = parsed.key.size();
  // The views into the line become views into the kept text.
  if (parsed.value) {
    const auto at = static_cast<std::size_t>(parsed.value->data() - line.data());
    read.value = std::string_view(kept->first).substr(at, parsed.value->size());
  }
  read.steps = line_steps_;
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

// The listing applies the stored lines again for every chip: each key's
// values in file order, the keys in the order of their first lines, the
// common part's first. They were reported with their own line numbers when
// they were read; reporting them again would only repeat those messages
// under the wrong line. So the ranges they gave as they were read are all
// there is to apply, put in that order; the common part's once.
void ChipReader::reapply(ChipRecord& record) {
  const auto by_key = [](const KeyedSteps::value_type& a, const KeyedSteps::value_type& b) {
    return a.first < b.first;
  };
  const auto put_in_order = [&by_key](KeyedSteps& steps) {
    if (!std::is_sorted(steps.begin(), steps.end(), by_key)) std::stable_sort(steps.begin(), steps.end(), by_key);
  };
  if (!common_steps_) {
    put_in_order(common_read_);
    auto& steps = common_steps_.emplace();
    for (const auto& entry_step : common_read_) steps.push_back(entry_step.second);
  }
  put_in_order(section_read_);
  for (const RangeStep& step : *common_steps_) apply(record, step);
  for (const auto& entry_step : section_read_) apply(record, entry_step.second);
}

std::optional<ChipRecord> ChipReader::read(std::string_view name, const ChipCallback* each) {
  try {
    return read_chips(name, each);
  } catch (const ReadFailed&) {
    return std::nullopt;
  }
}

std::optional<ChipRecord> ChipReader::read_chips(std::string_view name, const ChipCallback* each) {
  listing_ = each != nullptr;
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
  // A second section ending in the name: only the exact name can still be
  // found.
  bool ambiguous = false;

  // Once the sections have begun, a lookup passes over every line but the
  // header of the chip, of a chip whose name ends with the chip's, and one
  // without a name (an error).
  const char last_letter = name.empty() ? '\0' : ascii_lower(name.back());
  const auto changes_nothing = [name, last_letter](std::string_view section) {
    // The chip's name or one that ends with it: the last letters first, as
    // they tell most names apart.
    return !section.empty() && !name.empty() &&
           (ascii_lower(section.back()) != last_letter || !ends_with_ignoring_case(section, name));
  };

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
        std::string section(header_name(line));
        if (section.empty()) {
          // No name to compare or keep: nothing more can be read sensibly.
          sink_.fatal(Msg::ChipBadHeader, path_, line_);
          return std::nullopt;
        }
        record.ranges = {};
        sections_begun = true;
        if (!each && !equal_ignoring_case(section, name)) {
          if (name.size() < section.size() && ends_with_ignoring_case(section, name)) {
            if (candidate || ambiguous) {
              // The exact name may still follow; no tail will be read.
              ambiguous = true;
              candidate.reset();
              lines_.keep_nothing();
            } else {
              candidate = Candidate{lines_.position(), line_, std::move(section)};
              lines_.keep_from(candidate->position);
            }
          }
          line_ += lines_.skip_lines(changes_nothing);
          have = next_line();
          continue;
        }
        record.name = std::move(section);
        selected = true;
        break;
      }
      if (!sections_begun && !is_ignored(line))
        apply_key_line(record, line, false, common_arch, record.common_keys, common_read_);
      if (sections_begun && !each) line_ += lines_.skip_lines(changes_nothing);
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
      apply_key_line(record, line, true, section_arch, record.chip_keys, section_read_);
    }

    if (!section_arch && !common_arch) sink_.alert(Msg::ChipArchMissing, path_, line_);
    section_arch = false;
    check(record);
    read_family(record);
    if (!each) return record;

    // Listing: the chip shows the common values wherever its section is
    // silent.
    // The keys are unchanged, so a second check would repeat the first.
    record.ranges = {};
    reapply(record);
    if ((*each)(record) != 0) return std::nullopt;
    record.chip_keys.clear();
    section_read_.clear();
    section_family_keys_ = false;
    if (!have) return std::nullopt;
  }
}

// The names of the section headers, nothing else read.
std::vector<std::string> section_names(ChipLines lines) {
  std::vector<std::string> names;
  std::string_view raw;
  for (;;) {
    lines.skip_lines_without_bracket();  // a header holds a "["
    if (!lines.next(raw)) break;
    const std::string_view line = skip_leading_space(raw);
    if (line.empty() || line.front() != '[') continue;
    if (const std::string_view name = header_name(line); !name.empty()) names.emplace_back(name);
  }
  return names;
}

FilePtr open_chip_file(Run& run, const std::string& path) {
  FilePtr f(std::fopen(path.c_str(), "rb"));
  if (!f) {
    run.diag.alert(Msg::CannotOpenFile, "chip info", path);
    end_run(1);
  }
  return f;
}

}  // namespace

std::size_t ChipKeyTable::add(std::string_view key, std::optional<std::string_view> value) {
  std::size_t i = 0;
  while (i < entries_.size() && !equal_ignoring_case(entries_[i].first, key)) ++i;
  if (i == entries_.size()) {
    // Made in place: a listing adds every key of every chip.
    auto& entry = entries_.emplace_back(std::piecewise_construct, std::forward_as_tuple(key), std::forward_as_tuple());
    if (!spare_.empty()) {
      entry.second = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  if (value) entries_[i].second.emplace_back(*value);
  return i;
}

void ChipKeyTable::clear() {
  for (auto& entry : entries_) {
    entry.second.clear();
    spare_.push_back(std::move(entry.second));
  }
  entries_.clear();
}

const std::vector<std::string>* ChipKeyTable::find(std::string_view key) const {
  for (const auto& [k, values] : entries_) {
    if (equal_ignoring_case(k, key)) return &values;
  }
  return nullptr;
}

std::optional<ChipRecord> chip_read(std::string_view text, const std::string& path, std::string_view name,
                                    MessageSink& sink, const ChipRangeHook& hook, const ChipCallback* each) {
  ChipReader reader(ChipLines(text), path, sink, hook);
  return reader.read(each ? std::string_view() : name, each);
}

std::optional<ChipRecord> chip_read(std::FILE* file, const std::string& path, std::string_view name,
                                    MessageSink& sink, const ChipRangeHook& hook, const ChipCallback* each) {
  ChipReader reader(ChipLines(file), path, sink, hook);
  return reader.read(each ? std::string_view() : name, each);
}

std::optional<ChipRecord> chip_lookup(Run& run, const std::string& path, std::string_view name) {
  const FilePtr file = open_chip_file(run, path);
  std::optional<ChipRecord> chip = chip_read(file.get(), path, name, run.diag, run.chip_range_hook, nullptr);
  if (!chip) run.diag.alert(Msg::ChipNotFound, name, path);
  return chip;
}

std::vector<std::string> chip_names(std::string_view text) { return section_names(ChipLines(text)); }

std::vector<std::string> chip_names(std::FILE* file) { return section_names(ChipLines(file)); }

void chip_list(Run& run, const std::string& path, const ChipCallback& each) {
  const FilePtr file = open_chip_file(run, path);
  // The listing ends the run (--chipinfo stops it): no layout it could fill
  // is ever used, so the chips' ranges, twice each for a listing, are not
  // handed to the range hook.
  chip_read(file.get(), path, "", run.diag, ChipRangeHook(), &each);
}

std::optional<std::string> chip_arch_name(int arch) {
  if (arch == 1) return std::string("PIC30");
  return std::nullopt;
}

void print_chip_list_header() {
  std::fputs(";name:flash_start:flash_end:xdata_start:xdata_end:ydata_start:ydata_end\n", stdout);
}

// "%s:%X:%X:%X:%X:%X:%X\n", written without a format and without a string
// made for it, in one write: a listing of many chips is mostly these lines.
int print_chip_line(const ChipRecord& chip) {
  const auto& r = chip.ranges;
  const std::string_view name = std::string_view(chip.name).substr(0, chip.name.find('\0'));
  // The name (a header's fits), then ":" and up to eight digits for each
  // number, and the newline.
  char text[256 + 6 * 9 + 1];
  char* end = text;
  if (name.size() <= 256)
    end = std::copy(name.begin(), name.end(), end);
  else
    std::fwrite(name.data(), 1, name.size(), stdout);
  for (const std::uint32_t value : {r[FlashKey].lo, r[FlashKey].hi, r[XdataKey].lo, r[XdataKey].hi, r[YdataKey].lo,
                                    r[YdataKey].hi}) {
    *end++ = ':';
    const int digits = std::max((static_cast<int>(std::bit_width(value)) + 3) / 4, 1);
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) *end++ = "0123456789ABCDEF"[(value >> shift) & 0xF];
  }
  *end++ = '\n';
  std::fwrite(text, 1, static_cast<std::size_t>(end - text), stdout);
  return 0;
}

}  // namespace tolvex
