// The files of a run that the driver names itself, kept as clang's driver
// keeps them: temporary files, removed at the end of every run; result files
// of a pass, removed when the pass that writes them fails, so that no
// partial output passes for a good one; and the user's inputs, which no
// file of the run may replace.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/osdep.h"

namespace tolvex {

struct Run;

class RunFiles {
 public:
  // A file removed by the exit path (unless --nodel); each name once, in
  // the order they were added.
  void add_temporary(const std::string& name);
  const std::vector<std::string>& temporaries() const { return temporaries_; }

  // Keeps a lock on a shared name until the run ends.
  void hold(FileLock lock) {
    if (lock.held()) locks_.push_back(std::move(lock));
  }

  // The first of the run's file arguments that `name` names, by that name
  // or as another name of the same file; none when it names no input. Each
  // argument is looked at once, and each question costs one look at `name`.
  std::optional<std::size_t> input_named(const std::vector<std::string>& arguments, const std::string& name);

 private:
  struct IdHash {
    std::size_t operator()(const FileId& id) const { return std::hash<std::uint64_t>()(id.index ^ (id.volume << 1)); }
  };
  std::vector<std::string> temporaries_;
  std::vector<FileLock> locks_;
  std::size_t identified_ = 0;  // arguments known by name and identity
  std::unordered_map<std::string, std::size_t> input_names_;
  std::unordered_map<FileId, std::size_t, IdHash> input_ids_;
};

// Deletes a file the driver named itself, unless --nodel is in force or no
// name is given; a directory of that name is left alone. Failures are not
// reported.
void remove_file(const Run& run, const std::optional<std::string>& path);

// Whether two names name the same file: the same name, or one existing file.
bool same_file(const std::string& a, const std::string& b);

// Whether `name` is one of the run's file arguments (see RunFiles::input_named).
bool names_input(Run& run, const std::string& name);

}  // namespace tolvex
