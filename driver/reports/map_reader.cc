#include "driver/reports/map_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/line_reader.h"
#include "common/precondition.h"
#include "common/text.h"

namespace tolvex {

namespace {


// Blank, tab, carriage return and newline separate words.
constexpr auto word_separators = [] {
  std::array<bool, 256> table{};
  for (const unsigned char c : {' ', '\t', '\r', '\n'}) table[c] = true;
  return table;
}();

bool is_word_separator(char c) { return word_separators[static_cast<unsigned char>(c)]; }

// Eight characters from p on as one number, the first in its lowest byte.
std::uint64_t eight_at(const char* p) {
  std::uint64_t chunk;
  std::memcpy(&chunk, p, 8);
  return chunk;
}

// Map lines are mostly runs of blanks and short words, so the scans below
// look at eight characters at a time where the order of bytes in a number
// allows it, and finish character by character.
constexpr bool eight_at_a_time = std::endian::native == std::endian::little;

#if defined(__SSE2__)
// A bit for each of the sixteen characters from p on that separates words,
// where the processor has the instructions to look at them at once (every
// x86-64 one).
unsigned separators_at(const char* p) {
  const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i blank_or_tab = _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\t')));
  const __m128i line_end = _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\n')));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(blank_or_tab, line_end)));
}
#endif

// Past the separators from p on.
const char* skip_separators(const char* p, const char* end) {
  constexpr std::uint64_t eight_blanks = 0x2020202020202020u;
  if constexpr (eight_at_a_time) {
    for (; end - p >= 8; p += 8) {
      // Bytes that differ from a blank are not zero here: the characters
      // before the first of them are blanks.
      if (const std::uint64_t other = eight_at(p) ^ eight_blanks; other != 0) {
        p += std::countr_zero(other) / 8;
        break;
      }
    }
  }
  while (p != end && is_word_separator(*p)) ++p;
  return p;
}

// The end of the word that begins at p.
const char* skip_word(const char* p, const char* end) {
  if constexpr (eight_at_a_time) {
    for (; end - p >= 8; p += 8) {
      // The high bit of each byte below 0x21 (the separators are among
      // them) is set, the lowest such byte's exactly: no borrow reaches it.
      const std::uint64_t chunk = eight_at(p);
      if (const std::uint64_t low = (chunk - 0x2121212121212121u) & ~chunk & 0x8080808080808080u; low != 0) {
        p += std::countr_zero(low) / 8;
        break;
      }
    }
  }
  while (p != end && !is_word_separator(*p)) ++p;
  return p;
}

// The first `limit` words of a line into `words`, whose room is kept from
// line to line.
void split_words(std::string_view line, std::vector<std::string_view>& words,
                 std::size_t limit = static_cast<std::size_t>(-1)) {
  words.clear();
  const char* p = line.data();
  const char* const end = p + line.size();
#if defined(__SSE2__)
  // Sixteen characters at a time: a bit for each that separates words, and
  // the words' starts and ends read off the bits, which takes no test of a
  // character and no branch for each blank.
  const char* word_start = nullptr;  // of a word that goes on past the block
  for (; end - p >= 16; p += 16) {
    const unsigned separators = separators_at(p);
    unsigned rest = 0xFFFFu;  // the places of the block still to look at
    for (;;) {
      if (!word_start) {
        const unsigned word = ~separators & rest;
        if (word == 0) break;
        const int at = std::countr_zero(word);
        word_start = p + at;
        rest = (0xFFFFu << at) & 0xFFFFu;
      }
      const unsigned ends = separators & rest;
      if (ends == 0) break;
      const int at = std::countr_zero(ends);
      words.emplace_back(word_start, static_cast<std::size_t>(p + at - word_start));
      word_start = nullptr;
      if (words.size() == limit) return;
      rest = (0xFFFFu << at) & 0xFFFFu;
    }
  }
  if (word_start) {
    p = skip_word(p, end);
    words.emplace_back(word_start, static_cast<std::size_t>(p - word_start));
  }
#endif
  while (words.size() < limit) {
    p = skip_separators(p, end);
    if (p == end) return;
    const char* const start = p;
    p = skip_word(p, end);
    words.emplace_back(start, static_cast<std::size_t>(p - start));
  }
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
std::uint32_t hex_value(std::string_view word) { return static_cast<std::uint32_t>(hexadecimal_value(word)); }

// The class psects of `name` are recorded in: the first class of that name
// in the chain, else one made for it in the "OTHER" space. `other` keeps
// that space once it is known: a reading only appends spaces, so the first
// of that name stays the first.
MemoryClass* class_for_map(SpaceChain& spaces, MemorySpace*& other, std::string_view name) {
  if (MemoryClass* cls = find_class(spaces, name)) return cls;
  if (!other) other = find_space(spaces, "OTHER");
  if (!other) other = &space_new(spaces, "OTHER", "", 0);
  // No class had the name, so the one made here is now the first.
  MemoryClass& cls = space_add_class(*other, name, 0);
  class_add_range(cls, 0, 0, 0, 0);
  return &cls;
}

// The psect lines of the current class block, recorded a few dozen at a time
// (class_record_psects is quicker over many). The names are copied: a line
// of the reader does not outlive the next one.
class PendingPsects {
 public:
  void add(std::string_view name, std::uint32_t link, std::uint32_t load, std::uint32_t length) {
    lines_.push_back({name.size(), link, load, length});
    names_.append(name);
  }
  bool full() const { return lines_.size() == 64; }
  void record_in(MemoryClass* cls) {
    if (lines_.empty()) return;
    batch_.clear();
    std::size_t at = 0;
    for (const Line& line : lines_) {
      batch_.push_back({std::string_view(names_).substr(at, line.name_size), line.link, line.load, line.length});
      at += line.name_size;
    }
    class_record_psects(cls, cls ? cls->unit : 0, batch_);
    lines_.clear();
    names_.clear();
  }
  bool empty() const { return lines_.empty(); }

 private:
  struct Line {
    std::size_t name_size;
    std::uint32_t link, load, length;
  };
  std::vector<Line> lines_;
  std::string names_;
  std::vector<PsectLine> batch_;
};

constexpr const char* no_class_text = "malformed mapfile while generating summary: CLASS expected but not found";
constexpr const char* no_name_text = "malformed mapfile while generating summary: no name at position %u";
constexpr const char* no_link_text =
    "malformed mapfile while generating summary: no link address at position %u";
constexpr const char* no_load_text =
    "malformed mapfile while generating summary: no load address at position %u";
constexpr const char* no_length_text = "malformed mapfile while generating summary: no length at position %u";

MapReading read_map_lines(LineReader& lines, SpaceChain& spaces, MessageSink& messages) {
  std::string_view line;
  MapReading reading;

  // Everything before the header line is skipped.
  bool found = false;
  while (lines.next(line))
    if (is_header_line(line)) {
      found = true;
      break;
    }
  if (!found) return reading;
  reading.header = true;
  reading.cut = line.back() != '\n';

  std::vector<std::string_view> header;
  split_words(line, header);
  const unsigned name_pos = column_of(header, "Name");
  const unsigned link_pos = column_of(header, "Link");
  const unsigned load_pos = column_of(header, "Load");
  const unsigned length_pos = column_of(header, "Length");
  // No line needs more words than the last of these columns, or than a
  // CLASS line's two.
  const std::size_t words_needed = std::max<std::size_t>({2, name_pos, link_pos, load_pos, length_pos});

  enum class State { ExpectClass, InClass };
  State state = State::ExpectClass;
  std::string class_name;
  // Resolved when the block's first psect is recorded; the chain only grows
  // by the class made for this very name, so the lookup result cannot change
  // in a block.
  MemoryClass* current_class = nullptr;
  MemorySpace* other_space = nullptr;

  PendingPsects pending;
  // The class is found (or made) when the block's first psect is recorded.
  auto record_pending = [&] {
    if (pending.empty()) return;
    if (!current_class) current_class = class_for_map(spaces, other_space, class_name);
    pending.record_in(current_class);
  };
  // The lines before a malformed one are recorded before it is reported,
  // as a message may end the run (the catalogue gives its kind).
  auto malformed = [&](const char* text, std::optional<unsigned> position) {
    record_pending();
    ++reading.malformed;
    messages.alert(Msg::MalformedMapLine, line);
    if (position)
      messages.alert_text("0", text, *position);
    else
      messages.alert_text("0", text);
  };

  auto end_block = [&] {
    record_pending();
    state = State::ExpectClass;
  };

  std::vector<std::string_view> words;
  while (lines.next(line)) {
    // The last line of a file cut short has no line end.
    if (line.empty() || line.back() != '\n') reading.cut = true;
    split_words(line, words, words_needed);
    if (state == State::ExpectClass) {
      if (line.starts_with("SEGMENTS") || words.empty()) {
        reading.ended = true;
        return reading;
      }
      if (words[0].starts_with("CLASS")) {
        class_name.assign(words.size() > 1 ? words[1] : std::string_view());
        current_class = nullptr;
        state = State::InClass;
      } else {
        malformed(no_class_text, std::nullopt);
      }
      continue;
    }

    if (words.empty()) {
      end_block();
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
      end_block();
      continue;
    }
    auto length = word_at(words, length_pos);
    if (!length) {
      malformed(no_length_text, length_pos);
      end_block();
      continue;
    }
    pending.add(*name, hex_value(*link), hex_value(*load), hex_value(*length));
    if (pending.full()) record_pending();
  }
  record_pending();
  return reading;
}

}  // namespace

MapReading read_map_file(std::FILE* map, SpaceChain& spaces, MessageSink& messages) {
  TOLVEX_REQUIRE("mapinfo", map, "fp");
  LineReader lines(map);
  return read_map_lines(lines, spaces, messages);
}

MapReading read_map_text(std::string_view map, SpaceChain& spaces, MessageSink& messages) {
  LineReader lines(map);
  return read_map_lines(lines, spaces, messages);
}

}  // namespace tolvex
