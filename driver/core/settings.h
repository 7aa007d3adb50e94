// What the options set from the command line. The option table stores into
// these fields (each row names its field) and the option handlers set the
// flags of their own; after them only the post-option checks write them
// (check_settings: the optimisation bits, the identifier length). Start
// values of the keyword options are installed by start_run through the
// option table, so a fresh record is all default but for `language`.
#pragma once

#include <cstdint>

#include "common/flag_set.h"
#include "driver/core/output_formats.h"

namespace tolvex {

// A keyword option given without a value stores every bit; the enumerations
// below may therefore hold values none of their members name.
enum class Language : std::uint32_t { None = 0, English = 1, French = 2, German = 4 };
// Gcc: messages as gcc writes them, on standard error, for build tools and
// editors; an error among the options stops the run before any pass.
enum class Ide : std::uint32_t { None = 0, Korvide = 1, Mplab = 2, Gcc = 3 };
enum class Debugger : std::uint32_t { None = 0, Icd2 = 2 };
enum class CharType : std::uint32_t { Default = 0, Unsigned = 1, Signed = 2 };
enum class MemoryModel : std::uint32_t { Small = 0, Large = 1 };

// Json and Html are asked for by name only: "all" and a --summary without a
// value leave them out.
enum class SummaryItem : std::uint32_t { Psect = 0x1, Memory = 0x2, Hex = 0x4, File = 0x8, Json = 0x10, Html = 0x20 };
using SummaryItems = FlagSet<SummaryItem>;

enum class RuntimeItem : std::uint32_t {
  Init = 0x1,
  Clear = 0x2,
  Clib = 0x4,
  Stack = 0x8,
  Keep = 0x10,
  NoStartup = 0x20,
  VecInit = 0x10000,
  VecReset = 0x20000,
};
using RuntimeItems = FlagSet<RuntimeItem>;

// Optimisation bits: assembler optimisation, and global C optimisation at
// level L as CLevel1 shifted left by L - 1.
enum class Optimisation : std::uint32_t {
  Assembler = 0x1,
  CLevel1 = 0x100,
  CLevel9 = 0x10000,
  All = 0x80000000u,  // --opt=all (the start value): settled to level 9 and assembler
};
using Optimisations = FlagSet<Optimisation>;

// The bit of C optimisation level 1 to 9.
constexpr Optimisations c_level_bit(int level) {
  return Optimisations::from_bits(static_cast<std::uint32_t>(Optimisation::CLevel1) << (level - 1));
}
// The level of the code generator's -Og word, 0 for none: the highest level
// whose bit, or the bit twelve places above it, is set.
int c_optimisation_level(Optimisations opt);
// Whether any assembler optimisation is selected (the low byte of the bits).
bool assembler_optimisation(Optimisations opt);

// --char without a keyword stores every bit, the unsigned one among them.
constexpr bool unsigned_chars(CharType type) {
  return (static_cast<std::uint32_t>(type) & static_cast<std::uint32_t>(CharType::Unsigned)) != 0;
}

struct DriverSettings {
  Language language = Language::English;
  Ide ide = Ide::None;
  Debugger debugger = Debugger::None;
  bool quiet = false;
  SummaryItems summary;
  bool compile_to_object = false;  // -C
  bool compile_to_asm = false;     // -S
  bool noexec = false;
  bool nodel = false;
  bool asmlist = false;
  bool proto = false;
  bool scandep = false;
  std::int32_t ident_length = 0;  // -N
  bool preprocess_asm = false;    // -P
  bool strip_locals = false;      // -X
  bool verbose = false;           // -V
  std::int32_t warn_level = 0;
  Optimisations opt;
  Optimisations copt;
  bool asopt = false;
  OutputFormats output_formats;
  CharType char_type = CharType::Default;
  std::int32_t max_errors = 0;
  RuntimeItems runtime;
  MemoryModel memory_model = MemoryModel::Small;  // -B
  // --jobs: how many passes may run at once; 0 without the option (one at a
  // time).
  std::uint32_t jobs = 0;

  // Set by option handlers.
  bool getoption_mode = false;
  bool setoption_mode = false;
  bool xref_wanted = false;
  bool symbols_wanted = false;
  bool tool_formats = false;
  bool strict = false;
};

// The identifier length the build raises any -N up to 30 to; the passes are
// told only of another one.
inline constexpr std::int32_t default_ident_length = 31;

}  // namespace tolvex
