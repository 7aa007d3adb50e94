// The option table and the command-line parser over it.
//
// Every option is one row of a static table (option_table.cc). A run works
// on its own copy of the table (Run::options): the rows are sorted into
// processing order there, and the occurrence counts and the default marks
// of the keyword rows belong to that run alone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "driver/core/settings.h"

namespace tolvex {

struct Run;
struct OptionEntry;

enum class OptionKind { Handler, ChoiceSet, SingleChoice, NamedValue, Flag, Number };

// Row flags.
inline constexpr std::uint32_t ArgRequired = 0x1;
inline constexpr std::uint32_t ArgOptional = 0x2;
inline constexpr std::uint32_t StopsRun = 0x100;

// The value a keyword option stores when given without a value.
inline constexpr std::uint32_t all_bits = 0xFFFFFFFFu;

// One keyword row: `keywords` holds ";"-separated synonyms.
struct ChoiceEntry {
  std::uint32_t value = 0;  // a bit, a level (two's complement) or a code
  const char* keywords = nullptr;
  const char* description = nullptr;
  bool is_default = false;
};

struct OptionHelp {
  const char* title = nullptr;
  const char* text = nullptr;  // "" when the option has no text
};

// The ids of the rows; handlers that serve several rows dispatch on them.
enum class OptionId : int {
  hook = 0,  // a row without a name that ties option processing to start-up
  setup = 2,
  error_file = 3,
  quiet = 4,
  errformat = 5,
  warnformat = 6,
  msgformat = 7,
  help = 8,
  chipinfo = 9,
  ver = 10,
  memmap = 11,
  getoption = 12,
  setoption = 13,
  chip = 14,
  cr = 15,
  compile_to_object = 16,
  symbols = 17,
  pre = 18,
  define = 20,
  include = 21,
  linker = 22,
  map = 23,
  noexec = 24,
  nodel = 25,
  asmlist = 26,
  proto = 27,
  scandep = 28,
  ident_length = 29,
  output_file = 30,
  outdir = 31,
  preprocess_asm = 32,
  strict = 33,
  compile_to_asm = 34,
  undefine = 35,
  verbose = 36,
  strip_locals = 37,
  warn = 38,
  opt = 39,
  runtime = 40,
  output = 41,
  summary = 42,
  char_type = 43,
  mapfile = 45,
  ide = 46,
  debugger = 47,
  rom = 48,
  ram = 49,
  copt = 51,
  asopt = 52,
  lang = 53,
  errors = 54,
  memory_model = 1025,
};

// The keyword tables of the option table.
enum class ChoiceTable {
  None,
  Languages,
  Ides,
  Debuggers,
  SummaryKeywords,
  WarningLevels,
  OptimisationKeywords,
  COptimisations,  // the level rows of OptimisationKeywords, shared with it
  OutputKeywords,
  CharTypes,
  RuntimeKeywords,
};
inline constexpr std::size_t choice_table_count = 11;

// How a row stores into its DriverSettings field and reads it back, as the
// 32 bits of the keyword tables: a flag is 1 or 0, an enumeration its
// value, a flag set its bits, a number its two's complement.
struct SettingField {
  void (*store)(DriverSettings&, std::uint32_t) = nullptr;
  std::uint32_t (*load)(const DriverSettings&) = nullptr;
  explicit constexpr operator bool() const { return store != nullptr; }
};

template <class T>
constexpr T setting_from_bits(std::uint32_t v) {
  if constexpr (std::is_same_v<T, bool>) {
    return v != 0;
  } else if constexpr (std::is_enum_v<T> || std::is_integral_v<T>) {
    return static_cast<T>(v);
  } else {
    return T::from_bits(v);
  }
}

template <class T>
constexpr std::uint32_t setting_to_bits(const T& v) {
  if constexpr (std::is_enum_v<T> || std::is_integral_v<T>) {
    return static_cast<std::uint32_t>(v);
  } else {
    return v.bits();
  }
}

// The field of a table row: field<&DriverSettings::quiet>.
template <auto Member>
inline constexpr SettingField field{
    [](DriverSettings& s, std::uint32_t v) {
      s.*Member = setting_from_bits<std::remove_cvref_t<decltype(s.*Member)>>(v);
    },
    [](const DriverSettings& s) { return setting_to_bits(s.*Member); },
};

// value is none when the option was given without one; hook rows always
// receive none.
using OptionHandler = void (*)(Run& run, OptionEntry& row, const std::optional<std::string>& value);

// One row of the static table.
struct OptionSpec {
  OptionId id = OptionId::hook;
  const char* name = nullptr;  // none: a hook row
  std::uint32_t priority = 0;
  std::uint32_t flags = 0;
  OptionKind kind = OptionKind::Handler;
  SettingField field;
  OptionHandler handler = nullptr;
  ChoiceTable choices = ChoiceTable::None;
  const OptionHelp* help = nullptr;
};

// One row of a run's table.
struct OptionEntry {
  OptionId id = OptionId::hook;
  const char* name = nullptr;
  std::uint32_t priority = 0;
  std::uint32_t flags = 0;
  OptionKind kind = OptionKind::Handler;
  SettingField field;
  OptionHandler handler = nullptr;
  std::span<ChoiceEntry> choices;  // the run's copy of the keyword table
  const OptionHelp* help = nullptr;
  int count = 0;  // occurrences processed in this run
  std::size_t table_position = 0;  // keeps table order among equal priorities

  bool is_hook() const { return name == nullptr; }
  bool is_short() const { return name != nullptr && name[0] != '\0' && name[1] == '\0'; }
};

// The static data (option_table.cc).
std::span<const OptionSpec> static_option_table();
std::span<const ChoiceEntry> static_choice_table(ChoiceTable table);

// The run's copy of the option table: the rows in processing order with
// their occurrence counts and default marks.
class OptionTable {
 public:
  OptionTable();
  ~OptionTable();
  OptionTable(const OptionTable&) = delete;
  OptionTable& operator=(const OptionTable&) = delete;

  struct Impl {
    std::vector<OptionEntry> rows;
    std::array<std::vector<ChoiceEntry>, choice_table_count> choices;
    bool sorted = false;
    // Index on the command line of the word being processed (none for
    // hooks): -D, -U and -I remember where they stood.
    std::optional<std::size_t> current_word;
  };
  Impl& impl() { return *impl_; }
  std::vector<OptionEntry>& rows() { return impl_->rows; }

 private:
  std::unique_ptr<Impl> impl_;
};

// Processes the argument words (words[0] is the program name) against the
// option table in priority order; file words go to on_file last. Returns
// true when an option that stops the run was processed.
bool parse_options(Run& run, std::vector<std::string> words,
                   const std::function<void(const std::string&)>& on_file,
                   const char* program_name);

// The start values of --runtime, --summary, --opt, --char and --output,
// stored through the table so that the default marks are set.
void apply_start_defaults(Run& run);

// One occurrence of an option (or one hook call). Returns whether the row
// stops the run.
bool process_option(Run& run, OptionEntry& row, const std::optional<std::string>& value);

// Stores value into the row's field and marks the keyword rows of its
// single bits as the defaults.
void set_option_value(Run& run, OptionEntry& row, std::uint32_t value);

// "-X" for a one-letter name, "--name" otherwise.
std::string option_display_name(const OptionEntry& row);

// The first row with that id (hook rows, id 0, are never found).
OptionEntry* find_option(OptionTable& table, OptionId id);
// The first named row whose name equals name ignoring case.
OptionEntry* find_option_by_name(OptionTable& table, std::string_view name);

// The bit set or value of a keyword list; message 923 for a token that
// matches nothing. `single` takes only the first token and no signs.
std::uint32_t parse_keyword_list(Run& run, std::span<const ChoiceEntry> choices,
                                 const std::optional<std::string>& value, bool single);

// Whether two keywords are the same ignoring case. Letters outside ASCII
// compare equal whether written in UTF-8 or in Latin-1, so "Français"
// matches from a terminal of either kind.
bool keyword_equal(std::string_view a, std::string_view b);
// Whether token equals one of the ";"-separated keywords.
bool keyword_matches(std::string_view keywords, std::string_view token);

}  // namespace tolvex
