// The run-time start-up module the link stages assemble and link first.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "driver/chip/vector_layout.h"

namespace tolvex {

struct Run;

// The names the start-up module needs from the linker's symbol file, each
// with the value 0: the __L/__H pairs of the data areas and, for the
// interrupt functions, vector_<a> for every even a of the tables at fixed
// addresses, the reserved words included: vector_4 ... vector_FE on a
// dsPIC30F, vector_1FE on a dsPIC33F or a dsPIC33E.
// Names are found by any text that spells them (std::less<>).
using StartupSymbols = std::map<std::string, std::uint32_t, std::less<>>;
StartupSymbols startup_symbol_table(const VectorLayout& vectors = dspic30f_vectors());

struct StartupState {
  // The start-up symbol table: 0 until the final stage reads the symbol
  // file; a name the file does not list keeps 0.
  StartupSymbols symbols = startup_symbol_table();
};

// The value of a name of the table, 0 for any other name.
std::uint32_t startup_symbol(const Run& run, std::string_view name);

// Reads the values of the table's names from a symbol file ("name value"
// lines, the value in hexadecimal), the table first taking the vector names
// of the selected chip's layout; false when there is no file to read.
bool read_symbol_file(Run& run, const std::optional<std::string>& path);
void write_startup_header(Run& run, std::FILE* file, bool prelink);
// The module after its header; writing its vector table reserves the
// alternative vectors for the links that follow.
void write_startup_module(Run& run, std::FILE* file);

}  // namespace tolvex
