// The output formats: one row per --output bit with its keyword, the
// extension of its file, the hex converter's format word and the format
// converter's format name. The option table, the output naming, the
// conversions and the pass builders all read this table.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/flag_set.h"

namespace tolvex {

enum class OutputFormat : std::uint32_t {
  Intel = 0x1,
  Tektronix = 0x2,
  AmericanAutomation = 0x4,
  Motorola = 0x8,
  Ubrof = 0x10,
  Binary = 0x20,
  OtherHex = 0x40,  // no keyword: only an --output with every bit set has it
  Cod = 0x400,
  Cof = 0x800,
  Mcof = 0x1000,
  Elf = 0x4000,
  Omf = 0x8000,
  Eomf = 0x10000,
  Kvk = 0x20000,
};
using OutputFormats = FlagSet<OutputFormat>;

struct OutputFormatRow {
  OutputFormat bit;
  const char* keywords;     // --output keywords, ";"-separated; none for a bit without one
  const char* description;  // its help text
  const char* extension;    // of the file a hex conversion writes; none: "hex"
  const char* hex_word;     // the hex converter's format word; none: "-i", Intel hex
  const char* debug_name;   // the format converter's format name; none: no debug format
  bool chip_words;          // the format converter gets the chip's words (else "-e")
};

// Every row, in the order --help lists the keywords.
// clang-format off
inline constexpr OutputFormatRow output_format_table[] = {
  // bit                     keywords             description                  ext      hex word debug   chip
  {OutputFormat::Intel,              "intel",             "Intel Hex",                 nullptr, "-i",    nullptr, false},
  {OutputFormat::Tektronix,          "tek;tektronic",     "Tektronic Hex",             "tek",   "-t",    nullptr, false},
  {OutputFormat::AmericanAutomation, "aahex",             "American Automation Hex",   "aahex", "-ma",   nullptr, false},
  {OutputFormat::Motorola,           "mot;motorola;s19",  "Motorola Hex",              "s19",   "-m",    nullptr, false},
  {OutputFormat::Ubrof,              "ubrof",             "UBROF",                     "ubr",   "-ub",   nullptr, false},
  {OutputFormat::Binary,             "bin;binary",        "Binary",                    "bin",   nullptr, nullptr, false},
  {OutputFormat::Elf,                "elf",               "ELF/DWARF",                 nullptr, nullptr, "elf",   true},
  {OutputFormat::Cod,                "cod",               ".COD",                      nullptr, nullptr, "cod",   true},
  {OutputFormat::Cof,                "cof;coff",          "Common Object File Format", nullptr, nullptr, "cof",   true},
  {OutputFormat::OtherHex,           nullptr,             nullptr,                     nullptr, "-h",    nullptr, false},
  {OutputFormat::Mcof,               nullptr,             nullptr,                     nullptr, nullptr, "mcof",  true},
  {OutputFormat::Omf,                nullptr,             nullptr,                     nullptr, nullptr, "omf",   false},
  {OutputFormat::Eomf,               nullptr,             nullptr,                     nullptr, nullptr, "eomf",  false},
  {OutputFormat::Kvk,                nullptr,             nullptr,                     nullptr, nullptr, "kvk",   true},
};
// clang-format on

// The row of one bit; none for a bit without one.
const OutputFormatRow* find_output_format(std::uint32_t bit);

// The extension of the main output: "ubr" for UBROF, else "bin" for binary,
// else "hex".
std::string_view main_output_extension(OutputFormats formats);

// The hex conversions after the main one run for each bit from Tektronix
// up to the first debug format, lowest first; the debug conversions for
// each bit from Cod up that names a debug format.
inline constexpr std::uint32_t first_further_hex_bit = static_cast<std::uint32_t>(OutputFormat::Tektronix);
inline constexpr std::uint32_t first_debug_bit = static_cast<std::uint32_t>(OutputFormat::Cod);

// The bits whose hex conversion is in records of 16 bytes ("-16,2").
inline constexpr OutputFormats sixteen_byte_records =
    OutputFormats(OutputFormat::Intel) | OutputFormat::AmericanAutomation | OutputFormat::Motorola;

}  // namespace tolvex
