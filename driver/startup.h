// The run-time start-up module, the interrupt vector tables and the two
// link stages.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>

namespace tolvex {

struct Run;

struct StartupState {
  // The start-up symbol table: __L/__H pairs and vector_N, 0 until the final
  // stage reads the symbol file.
  std::map<std::string, std::uint32_t> symbols;
};

bool link_stage(Run& run, bool prelink, const std::string& base);
bool read_symbol_file(Run& run, const std::optional<std::string>& path);
void write_startup_header(Run& run, std::FILE* file, bool prelink);
void write_startup_module(Run& run, std::FILE* file);
void write_vector_table(Run& run, std::FILE* file);
std::optional<std::string> library_file(Run& run, const std::string& part);

}  // namespace tolvex
