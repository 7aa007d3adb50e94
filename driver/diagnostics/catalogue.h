// Message catalogues: the numbered texts and kinds of one language, read
// from a catalogue file of the installation, and the choice of that file.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/messages.h"
#include "driver/core/settings.h"

namespace tolvex {

struct Run;

struct MessageEntry {
  MessageKind kind = MessageKind::None;
  unsigned number = 0;
  std::string text;
  int level = 0;  // Warning only
};

// Catalogue numbers run from 0 to this.
inline constexpr unsigned max_message_number = 10000;

// The entries of one catalogue file, by number.
class Catalogue {
 public:
  const MessageEntry* find(unsigned number) const;
  void store(MessageEntry entry);
  void clear() { entries_.clear(); }

 private:
  std::vector<std::optional<MessageEntry>> entries_;
};

// Reads catalogue text into `into`: one entry per line ("number kind text"),
// lines beginning with "#" are comments, a line of more than 255 characters
// is read as several. `on_malformed` receives the number of every line that
// is not a sound entry; an entry whose kind is unknown is still kept.
void parse_catalogue(std::string_view content, Catalogue& into,
                     const std::function<void(unsigned line)>& on_malformed);

// The kinds named by a letter: F(atal), E(rror), M(essage).
std::optional<MessageKind> lettered_kind(char letter);

// The catalogue file of a language (English for any but French and German).
const char* catalogue_file_name(Language language);

// Selects and opens the catalogue for run.settings.language; `initial` is
// true at start and after --lang, false once the configuration is required.
// No catalogue at all ends the run (status 2) only when the configuration
// is required; before that the messages go without their texts.
void choose_catalogue(Run& run, bool initial);

}  // namespace tolvex
