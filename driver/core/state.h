// The run-wide state that is not an option setting.
#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/target_memory.h"
#include "driver/target/chip_file.h"

namespace tolvex {

inline constexpr int version_major = 9;
inline constexpr int version_minor = 50;
inline constexpr int version_patch = 0;
inline constexpr int pass_count = 10;

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// A -D, -U or -I word with its place among the three, in command-line order.
struct PreprocessorWord {
  std::size_t position = 0;  // index of the word on the command line
  std::string word;          // "-Dname=text", "-Uname", "-Idir"
};

struct BuildState {
  std::vector<std::string> command_words;
  std::string version_string;
  std::vector<std::string> preprocessor_options;
  std::vector<std::string> source_files;
  std::vector<std::string> object_files;
  std::vector<std::string> hex_files;
  std::vector<std::string> linker_options;  // -L words
  std::vector<std::string> temp_files;      // further files removed at exit
  std::array<std::string, 3> temp_names;    // empty until initialise_run
  bool run_initialised = false;
  std::optional<std::string> temp_map_file;
  std::string map_file;
  std::optional<std::string> output_file;
  bool output_named = false;
  std::optional<std::string> output_dir;
  std::optional<std::string> outdir;
  std::optional<std::string> symbol_file;
  std::optional<std::string> xref_file;
  std::string ini_file;
  std::string system_include_option;
  std::optional<std::string> warn_option;
  std::optional<std::string> err_format = "%s (error)";
  std::optional<std::string> warn_format = "%s (warning)";
  std::optional<std::string> msg_format = "%s";
  FilePtr error_file;
  std::optional<ChipRecord> chip;
  std::array<std::optional<std::string>, pass_count> option_files;
  int input_count = 0;
  std::optional<std::string> last_object;
  int failed_passes = 0;
  std::vector<std::string> cut_words;  // results cut by format_string (message 1145)
  bool banner_shown = false;

  // Options the driver gives a meaning of its own.
  std::vector<PreprocessorWord> user_preprocessor_words;  // -D, -U, -I
  bool preprocess_only = false;                           // --pre
  bool map_requested = false;                             // -M, --mapfile
  std::optional<std::string> requested_map_file;          // their argument

  // The file arguments of the command line, known before any option runs,
  // so that no option writes into an input.
  std::vector<std::string> file_arguments;

  SpaceChain memory_spaces;
  MemorySpace* program_space = nullptr;
  MemorySpace* data_space = nullptr;
};

}  // namespace tolvex
