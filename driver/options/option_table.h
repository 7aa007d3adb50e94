// The option table: every option the driver understands as one row of a
// static, declarative table (option_table.cc), with its keyword tables and
// help records. The parser over it is option_parser.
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

// The value a keyword option stores when given without a value (less the
// bits of the rows outside "all", see all_keyword_bits).
inline constexpr std::uint32_t all_bits = 0xFFFFFFFFu;

// One keyword row: `keywords` holds ";"-separated synonyms.
struct ChoiceEntry {
  std::uint32_t value = 0;  // a bit, a level (two's complement) or a code
  const char* keywords = nullptr;
  const char* description = nullptr;
  bool is_default = false;
  // Left out of "all" and of an option given without a value: a keyword
  // added after the table's meaning of "all" was settled.
  bool outside_all = false;
};

struct OptionHelp {
  const char* title = nullptr;
  const char* text = nullptr;  // "" when the option has no text
};

// The ids of the rows; handlers that serve several rows dispatch on them.
enum class OptionId : int {
  // The rows without a name that tie option processing to start-up, each
  // at its priority (see option_table.cc).
  catalogue_hook = 1100,         // the catalogue chosen again after --lang
  configure_hook = 1101,         // the configuration, the interrupt handler, the run's initialisation
  ide_formats_hook = 1102,       // the message formats of --ide
  banner_hook = 1103,            // the banner, once -Q is known
  warning_threshold_hook = 1104,  // --warn in force for the driver's own messages
  chip_required_hook = 1105,     // a build needs a chip
  error_limit_hook = 1106,       // --errors in force
  memmap_report_hook = 1107,     // a --memmap that waited for --chip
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
  size_limit = 55,
  size_diff = 56,
  depfile = 57,
  compdb = 58,
  jobs = 59,
  sarif = 60,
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
  OptionId id = OptionId::catalogue_hook;
  const char* name = nullptr;  // none: a hook row
  std::uint32_t priority = 0;
  std::uint32_t flags = 0;
  OptionKind kind = OptionKind::Handler;
  SettingField field;
  OptionHandler handler = nullptr;
  ChoiceTable keywords = ChoiceTable::None;
  const OptionHelp* help = nullptr;

  bool is_hook() const { return name == nullptr; }
  bool is_short() const { return name != nullptr && name[0] != '\0' && name[1] == '\0'; }
};

// The static data (option_table.cc).
std::span<const OptionSpec> static_option_table();
std::span<const ChoiceEntry> static_choice_table(ChoiceTable table);

}  // namespace tolvex
