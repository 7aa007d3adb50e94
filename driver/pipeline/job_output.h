// Where a job's printing goes. The job whose turn has come (every job before
// it in the plan has ended) prints straight to the run's standard streams; a
// job that runs beside earlier ones has what it prints kept in temporary
// files and written out at its turn, so that a run prints the same text in
// the same order however its jobs overlap.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/osdep.h"
#include "driver/diagnostics/pass_messages.h"

namespace tolvex {

class JobOutput {
 public:
  // The run's own streams.
  JobOutput() = default;
  // Kept output: one file when standard output and error are one file (so
  // that what a pass writes to each keeps its order), else one for each.
  // None when no temporary file could be made.
  static std::optional<JobOutput> kept(bool one_stream);

  bool is_kept() const { return out_ != nullptr; }
  // Text for standard output (the -V echo) and for standard error (the
  // driver's messages about the job).
  void print(std::string_view text);
  void print_error(std::string_view text);
  // What a pass started for the job writes into.
  ChildStreams streams() const;
  // Writes what was kept to the run's streams and empties the files for
  // the next job; with a reader, what the reader makes of each stream.
  void replay(PassOutputReader* reader = nullptr);

 private:
  struct KeptFile {
    std::string name;
    std::FILE* file = nullptr;
    ~KeptFile();
  };
  static std::unique_ptr<KeptFile> open_kept();
  static void write_out(KeptFile& kept, std::FILE* to, PassOutputReader* reader);

  std::unique_ptr<KeptFile> out_;
  std::unique_ptr<KeptFile> err_;  // none: standard error is kept with standard output
};

}  // namespace tolvex
