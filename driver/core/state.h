// What option processing leaves besides the settings: the file arguments
// sorted into lists, the names the handlers were given, the selected chip,
// the installation's words and the target memory. The option handlers, the
// file classification, the run initialisation and the steps after the
// options (check_settings, settle_build_state) write it. The build reads it,
// but for two things: the target memory, whose alternative vector table the
// plan keeps out of code for the final link and into which the usage maps
// read the linker's map, and, under the korvide IDE, the message formats the
// link passes get.
#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/target_memory.h"
#include "driver/chip/chip_file.h"
#include "driver/reports/size_budget.h"

namespace tolvex {

inline constexpr int version_major = 9;
inline constexpr int version_minor = 50;
inline constexpr int version_patch = 0;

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
  // The stem of each source, in the same order: its per-source outputs (the
  // object among them) are the stem with an extension, in --outdir.
  std::vector<std::string> source_stems;
  std::vector<std::string> object_files;
  std::vector<std::string> hex_files;
  std::vector<std::string> linker_options;  // -L words
  bool run_initialised = false;
  std::optional<std::string> output_file;
  bool output_named = false;
  std::optional<std::string> outdir;
  std::optional<std::string> symbol_file;
  std::optional<std::string> xref_file;
  // The installation, as the run initialisation found it.
  std::string ini_file;
  std::string system_include_option;
  std::optional<std::string> bin_dir;  // the pass programs
  std::optional<std::string> lib_dir;  // the C libraries
  std::optional<std::string> err_format = "%s (error)";
  std::optional<std::string> warn_format = "%s (warning)";
  std::optional<std::string> msg_format = "%s";
  FilePtr error_file;
  // -E, opened once every option is known (it must name no file the run
  // reads), or in the gcc message mode once the options are found right.
  std::optional<std::string> deferred_error_file;
  std::optional<std::string> command_file;  // the "@FILE" the words came from
  std::optional<ChipRecord> chip;
  // The option files of the passes, by PassId: --getoption writes into its
  // files, --setoption reads its own (an input of the run, never written).
  std::array<std::optional<std::string>, 10> getoption_files;
  std::array<std::optional<std::string>, 10> setoption_files;
  int input_count = 0;
  std::optional<std::string> last_object;
  bool banner_shown = false;

  // Options the driver gives a meaning of its own.
  std::vector<PreprocessorWord> user_preprocessor_words;  // -D, -U, -I
  bool preprocess_only = false;                           // --pre
  bool dependency_files = false;                          // --depfile
  std::optional<std::string> dependency_file_name;        // its argument
  std::optional<std::string> compile_database;            // --compdb
  std::optional<std::string> sarif_file;                  // --sarif
  bool map_requested = false;                             // -M, --mapfile
  std::optional<std::string> requested_map_file;          // their argument
  // --memmap given with --chip: the map reported once the options are in
  // force, against the chip's memory.
  std::optional<std::string> memmap_file;
  std::vector<SizeLimit> size_limits;         // --size-limit, in command-line order
  std::optional<std::string> size_diff_file;  // --size-diff

  // The file arguments of the command line, known before any option runs,
  // so that no option writes into an input.
  std::vector<std::string> file_arguments;

  SpaceChain memory_spaces;
  MemorySpace* program_space = nullptr;
  MemorySpace* data_space = nullptr;
};

}  // namespace tolvex
