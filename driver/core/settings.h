// The settings that options store directly, one 32-bit field per option.
// Start values of the keyword options are installed by start_run through
// the option table, so a fresh record is all zero but for `language`.
#pragma once

#include <cstdint>

namespace tolvex {

struct DriverSettings {
  std::int32_t language = 1;  // 1 English, 2 French, 4 German, 0 none
  std::int32_t ide = 0;       // 1 korvide, 2 mplab
  std::int32_t debugger = 0;  // 2 icd2
  std::uint32_t quiet = 0;
  std::uint32_t summary = 0;  // 1 psect, 2 mem, 4 hex, 8 file
  std::uint32_t compile_to_object = 0;  // -C
  std::uint32_t compile_to_asm = 0;     // -S
  std::uint32_t noexec = 0;
  std::uint32_t nodel = 0;
  std::uint32_t asmlist = 0;
  std::uint32_t proto = 0;
  std::uint32_t scandep = 0;
  std::int32_t ident_length = 0;  // -N
  std::uint32_t preprocess_asm = 0;  // -P
  std::uint32_t strip_locals = 0;    // -X
  std::uint32_t verbose = 0;         // -V
  std::int32_t warn_level = 0;
  std::uint32_t opt = 0;
  std::uint32_t copt = 0;
  std::uint32_t asopt = 0;
  std::uint32_t output_formats = 0;
  std::int32_t char_type = 0;  // 1 unsigned, 2 signed
  std::int32_t max_errors = 0;
  std::uint32_t runtime = 0;

  // Set by option handlers.
  std::uint32_t getoption_mode = 0;
  std::uint32_t setoption_mode = 0;
  std::uint32_t xref_wanted = 0;
  std::uint32_t symbols_wanted = 0;
  std::uint32_t tool_formats = 0;
  std::uint32_t strict = 0;
  std::uint32_t large_model = 0;
};

// The identifier length the build raises any -N up to 30 to; the passes are
// told only of another one.
inline constexpr std::int32_t default_ident_length = 31;

// Bits of the keyword fields.
namespace runtime_bits {
inline constexpr std::uint32_t init = 0x1, clear = 0x2, clib = 0x4, stack = 0x8, keep = 0x10,
                               no_startup = 0x20, vec_init = 0x10000, vec_reset = 0x20000;
}
namespace output_bits {
inline constexpr std::uint32_t intel = 0x1, tek = 0x2, aahex = 0x4, mot = 0x8, ubrof = 0x10,
                               bin = 0x20, cod = 0x400, cof = 0x800, elf = 0x4000;
}
namespace summary_bits {
inline constexpr std::uint32_t psect = 1, mem = 2, hex = 4, file = 8;
}

}  // namespace tolvex
