// The files of a run that the driver names itself, in one owner, as clang's
// driver keeps its temporary and result files:
//  - temporaries (every name of the temporary directory, the start-up
//    files, the linker's object ...) are removed by the exit path;
//  - intermediates, files under a name in the user's directories that only
//    the run's own later jobs read (the object of a program's only source),
//    are removed by the exit path once a job of the run has made them;
//  - the outputs of a pass that fails, or that is still running when the
//    run ends, are removed at once, through the outputs of its command
//    (the scheduler asks; a temporary among them waits for the exit path);
//  - locks on names that several runs in one directory share are held
//    until the run ends.
// Nothing is removed under --nodel. The owner also answers the one question
// whether a name is one of the user's inputs, which no file of the run may
// replace.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/osdep.h"

namespace tolvex {

struct Run;

// What a file is at a moment, so that a file a job left as it was can be
// told from one it wrote.
struct FileState {
  bool exists = false;
  std::uintmax_t size = 0;
  std::filesystem::file_time_type written;
  bool operator==(const FileState&) const = default;
};
FileState file_state(const std::string& name);

class RunFiles {
 public:
  RunFiles() = default;
  RunFiles(const RunFiles&) = delete;
  RunFiles& operator=(const RunFiles&) = delete;
  // A run that never reached its exit path (a test's, one given up on an
  // exception) still removes its temporaries: they were made for it alone.
  ~RunFiles();

  // A file removed by the exit path; each name once, in the order added.
  void add_temporary(const std::string& name);
  const std::vector<std::string>& temporaries() const { return temporaries_; }
  bool is_temporary(const std::string& name) const { return temporary_set_.count(name) != 0; }
  // A file the exit path removes once made() says a job wrote it.
  void add_intermediate(const std::string& name);
  // A job of the run wrote this file.
  void made(const std::string& name);
  // The output of a failed or stopped pass: removed now, unless it is a
  // temporary (the exit path's).
  void remove_output(const Run& run, const std::string& name);
  // Removes a temporary now and forgets it, so that the exit path never
  // takes a file that another process has since made under the free name.
  void remove_now(const Run& run, const std::string& name);
  // A temporary no later job uses: removed (as remove_now) while the
  // driver next waits for a pass, so that what the file system does to free
  // it (a file a pass wrote can cost a disk operation) overlaps that pass.
  // When no pass comes, the exit path takes it.
  void remove_soon(const std::string& name);
  // Removes what remove_soon was given; for the scheduler, which calls it
  // with a pass running.
  void remove_pending(const Run& run);
  // What a failed pass wrote for a later step to read (the map of a failed
  // link), with the name of the file it replaced, set aside (none: there was
  // none). Unless a step keeps it (it explains the failure), the exit path
  // removes it and puts the old file back.
  void hold_failed_output(const std::string& name, std::optional<std::string> replaced);
  void keep_failed_output(const std::string& name);
  // The exit path: every temporary and every intermediate made; the held
  // outputs of failed passes. --nodel keeps them all, also from the
  // destructor.
  void remove_at_exit(const Run& run);

  // Takes the lock of a name that several runs in one directory share and
  // keeps it until the run ends. A lock that is not obtained ends the run
  // before anything the lock guards is touched: with status 2 when an
  // interrupt came while waiting, else with message 141 (status 1).
  void lock(Run& run, const std::string& name, const char* what);

  // The first of the run's file arguments that `name` names, by that name
  // or as another name of the same file; none when it names no input. Each
  // argument is looked at once, and each question costs one look at `name`.
  std::optional<std::size_t> input_named(const std::vector<std::string>& arguments, const std::string& name);

 private:
  struct IdHash {
    std::size_t operator()(const FileId& id) const { return std::hash<std::uint64_t>()(id.index ^ (id.volume << 1)); }
  };
  std::vector<std::string> temporaries_;
  std::unordered_set<std::string> temporary_set_;
  std::unordered_set<std::string> intermediates_;
  std::vector<std::string> made_intermediates_;
  std::vector<std::string> pending_removal_;
  std::vector<std::pair<std::string, std::optional<std::string>>> held_failed_;
  std::vector<FileLock> locks_;
  bool exit_path_taken_ = false;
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
