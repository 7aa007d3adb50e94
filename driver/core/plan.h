// The names of the run's files, each derived once: the post-option checks
// name the output directory, the map and symbol files, the temporary files
// the compile passes hand on, the dependency list and the warning word; the
// planning of the build (build_plan.h) names the linker's object, the hex
// merger's log and the main output as the conversions leave it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "driver/pipeline/compile_database.h"
#include "driver/pipeline/dependency_files.h"

namespace tolvex {

// The temporary files a C compile passes along: one set for the run (made
// by the run initialisation), one more for each compile --jobs runs beside it.
struct CompileTemporaries {
  // The preprocessor's output; once the parser has read it, the code
  // generator writes its assembler text under the same name.
  std::string preprocessed;
  std::string parsed;        // the parser's output, the code generator's input
  std::string parsed_extra;  // the parser's second output
  bool made() const { return !preprocessed.empty(); }
  const std::string& generated() const { return preprocessed; }
};

// The scratch files of one compile at a time: those of the run (the plan's
// own), and a set more for each further compile that runs beside it
// (--jobs).
struct CompileSlot {
  CompileTemporaries temporaries;
  // The preprocessor's list of the files the source reads, when the run
  // writes dependency files.
  std::optional<std::string> dependency_list;
};

struct BuildPlan {
  CompileTemporaries temporaries;
  // The directory of names derived from the output name: that of an -O
  // name, else --outdir, else none (the current directory).
  std::optional<std::string> output_dir;
  // The map file the linker writes and the summaries read: a temporary
  // name (temp_map_file, removed once the summaries are printed), or the
  // one -M / --mapfile asked to keep.
  std::string map_file;
  std::optional<std::string> temp_map_file;
  // The temporary map's text, read once the link succeeded so that the file
  // can go while the conversions run; none when it could not be read.
  std::optional<std::string> map_text;
  // The symbol file of the link: -G's name, else the output's with "sym".
  std::optional<std::string> symbol_file;
  // The main output as the conversions leave it named (a binary conversion
  // names it with "bin").
  std::string main_output;
  // The linker's output object and the hex merger's log, temporaries made
  // when the link and the merge are planned.
  std::string linker_object;
  std::string hex_log;
  // "-W<level>" for every pass, when --warn is not 0.
  std::optional<std::string> warn_option;
  // The preprocessor's list of the files each source reads, a temporary
  // made when the run writes dependency files.
  std::optional<std::string> dependency_list;
};

// What the build has come to so far.
struct BuildOutcome {
  int failed_passes = 0;  // pass runs that could not start or ended with a non-zero status
  // The rules of the sources compiled so far, for a --depfile name that
  // holds the whole run's.
  std::vector<DependencyRule> dependency_rules;
  // The C compiles of the run, for --compdb.
  std::vector<CompileEntry> compile_entries;
};

}  // namespace tolvex
