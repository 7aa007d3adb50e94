// What the fuzz targets share: a private scratch directory, inputs as files,
// quiet runs with the English catalogue of the source tree, and the chip
// layout of a real chip.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/core/state.h"

namespace tolvex {
struct Run;
}

namespace tolvex::fuzz {

// A report of a broken property: prints the text and aborts, so that
// libFuzzer keeps the input as a finding.
[[noreturn]] void broken(const char* what, std::string_view detail = {});
inline void require(bool holds, const char* what, std::string_view detail = {}) {
  if (!holds) broken(what, detail);
}

// The input as text.
inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Splits off the first line (without its "\n"): the parameters of targets
// whose input is "parameters, newline, file text".
std::pair<std::string_view, std::string_view> first_line(std::string_view text);
// The lines of `text` without their "\n".
std::vector<std::string_view> lines_of(std::string_view text);

// The directory of this process, made on first use and removed with
// everything in it at exit. TOLVEX_REGISTRY points at a store in it that
// does not exist, so no target ever reads the user's configuration.
const std::string& scratch_dir();
// A path in the scratch directory; the same name for the same tag.
std::string scratch_path(std::string_view tag);
// The names left in the scratch directory: none after every input.
std::vector<std::string> scratch_leftovers();

// A file in the scratch directory holding `text`, removed by the destructor.
class ScratchFile {
 public:
  ScratchFile(std::string_view tag, std::string_view text);
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A stream reading `text` from memory.
FilePtr memory_file(std::string_view text);
// A stream that discards what is written to it (open for the whole process).
std::FILE* null_output();

// A file of the source tree ("data/eng_msgs.txt").
std::string source_file(std::string_view relative);
// The whole text of a file; none when it cannot be read.
std::optional<std::string> read_whole_file(const std::string& path);

// Diagnostics that compose every message as the driver does and discard it,
// with the English catalogue of the source tree.
void quiet_messages(Run& run);
// The run state that initialise_run gives a run (the memory spaces, the
// chip range hook); the temporary names it makes are removed at once.
void initialise_quiet_run(Run& run);
// Looks up a chip (30F6014 unless told) in the chip file of the source
// tree, as --chip does, and lays out its memory (target_layout).
void lay_out_real_chip(Run& run, const char* chip = "30F6014");

// Environment variables that option handlers set for the passes, saved
// when constructed and restored by the destructor.
class DriverEnvironment {
 public:
  DriverEnvironment();
  ~DriverEnvironment();
  DriverEnvironment(const DriverEnvironment&) = delete;
  DriverEnvironment& operator=(const DriverEnvironment&) = delete;

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

}  // namespace tolvex::fuzz
