#include "driver/diagnostics/catalogue.h"

#include <cstdint>

#include "common/path.h"
#include "common/text.h"
#include "driver/config/configuration.h"
#include "driver/core/run.h"
#include "driver/core/run_end.h"

namespace tolvex {
namespace {

constexpr std::size_t catalogue_line_chars = 255;

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Splits the next catalogue line off `rest`: at most 255 characters, a
// longer line is read as several. The line end (LF or CR LF) is not part of
// the line; a line of exactly the limit keeps its own line end.
bool next_catalogue_line(std::string_view& rest, std::string_view& line) {
  if (rest.empty()) return false;
  const std::size_t limit = rest.size() < catalogue_line_chars ? rest.size() : catalogue_line_chars;
  std::size_t n = 0;
  while (n < limit && rest[n] != '\n') ++n;
  line = rest.substr(0, n);
  std::size_t used = n;
  if (n < rest.size() && rest[n] == '\n') {
    ++used;
  } else if (n == catalogue_line_chars) {
    if (rest.substr(n, 1) == "\n")
      ++used;
    else if (rest.substr(n, 2) == "\r\n")
      used += 2;
  }
  if (!line.empty() && line.back() == '\r' && used > n) line.remove_suffix(1);
  rest.remove_prefix(used);
  return true;
}

enum class LineResult { Comment, Stored, MalformedStored, Malformed };

LineResult parse_catalogue_line(std::string_view line, MessageEntry& entry) {
  if (!line.empty() && line[0] == '#') return LineResult::Comment;
  std::size_t i = 0;
  while (i < line.size() && is_blank(line[i])) ++i;
  const std::size_t number_start = i;
  while (i < line.size() && !is_blank(line[i])) ++i;
  const std::string_view number_field = line.substr(number_start, i - number_start);
  while (i < line.size() && is_blank(line[i])) ++i;
  const std::size_t kind_start = i;
  while (i < line.size() && !is_blank(line[i])) ++i;
  const std::string_view kind_field = line.substr(kind_start, i - kind_start);
  if (number_field.empty() || kind_field.empty()) return LineResult::Malformed;
  // The text starts after the single blank that ends the kind field.
  if (i + 1 >= line.size()) return LineResult::Malformed;
  const std::int32_t number = decimal_int(number_field);
  if (number < 0 || static_cast<unsigned>(number) > max_message_number) return LineResult::Malformed;

  entry = MessageEntry{};
  entry.number = static_cast<unsigned>(number);
  entry.text = std::string(line.substr(i + 1));
  if (const auto lettered = lettered_kind(kind_field[0])) {
    entry.kind = *lettered;
  } else if (is_digit(kind_field[0]) || kind_field[0] == '-') {
    entry.kind = MessageKind::Warning;
    entry.level = decimal_int(kind_field);
  } else {
    return LineResult::MalformedStored;  // kept, of kind None
  }
  return LineResult::Stored;
}

}  // namespace

std::optional<MessageKind> lettered_kind(char letter) {
  switch (letter) {
    case 'F':
    case 'f':
      return MessageKind::Fatal;
    case 'E':
    case 'e':
      return MessageKind::Error;
    case 'M':
    case 'm':
      return MessageKind::Advisory;
    default:
      return std::nullopt;
  }
}

const MessageEntry* Catalogue::find(unsigned number) const {
  if (number >= entries_.size() || !entries_[number]) return nullptr;
  return &*entries_[number];
}

void Catalogue::store(MessageEntry entry) {
  const unsigned number = entry.number;
  if (number >= entries_.size()) entries_.resize(number + 1);
  entries_[number] = std::move(entry);
}

void parse_catalogue(std::string_view content, Catalogue& into,
                     const std::function<void(unsigned line)>& on_malformed) {
  std::string_view rest = content;
  std::string_view line;
  unsigned line_number = 0;
  while (next_catalogue_line(rest, line)) {
    ++line_number;
    MessageEntry entry;
    const LineResult r = parse_catalogue_line(line, entry);
    if (r == LineResult::Comment) continue;
    if (r == LineResult::Malformed || r == LineResult::MalformedStored) on_malformed(line_number);
    if (r == LineResult::Stored || r == LineResult::MalformedStored) into.store(std::move(entry));
  }
}

const char* catalogue_file_name(Language language) {
  return language == Language::French   ? "fre_msgs.txt"
         : language == Language::German ? "ger_msgs.txt"
                                        : "eng_msgs.txt";
}

void choose_catalogue(Run& run, bool initial) {
  Diagnostics& diag = run.diag;
  const Language language = run.settings.language;
  if (language == Language::None && diag.open_catalogue(std::nullopt)) return;

  bool configured = run.conf.open();
  if (!configured && !initial) {
    require_configuration(run);  // ends the run without a configuration
    configured = run.conf.open();
  }

  const std::optional<std::string> dat = configured ? run.conf.installation_path(DatDir) : std::nullopt;
  const std::optional<std::string> path = dat ? path_join(*dat, catalogue_file_name(language)) : std::nullopt;

  if (language == Language::English)
    diag.set_english_catalogue(std::nullopt);
  else
    diag.set_english_catalogue(dat ? path_join(*dat, "eng_msgs.txt") : std::nullopt);

  if (!configured) return;
  if (path && diag.open_catalogue(path)) return;
  const auto fallback_dir = path_join("..", "dat");
  const auto fallback = fallback_dir ? path_join(*fallback_dir, "eng_msgs.txt") : std::nullopt;
  if (fallback && diag.open_catalogue(fallback)) return;
  // Until the configuration is needed the run goes on without a catalogue:
  // --setup is how a configuration pointing at a removed installation is
  // repaired, and it must not be refused for want of the messages.
  if (initial) return;
  diag.print_line("Unable to find a message file");
  end_run(2);
}

}  // namespace tolvex
