// Operating-system services. One implementation file per platform
// (osdep_posix.cc, osdep_win32.cc) stands behind this interface.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tolvex {

// A new, unique file in the temporary directory (TEMP, else TMP, else TMPDIR
// on POSIX, else "."), created exclusively and readable only by the user.
// Every name is registered and removed at process end, --nodel or not.
// Returns none when no file could be created.
std::optional<std::string> make_temp_name();
// The directory make_temp_name draws from.
std::string temp_directory();
// Removes every registered temporary file, newest first (also run at exit).
void remove_temp_names();

// How a file's line ends are written: as they stand, or (`Text`) as the
// platform's text files have them (CR LF on Windows).
enum class FileMode { Binary, Text };

// Opens `path` for writing as a new file: fails (none) when any file, or a
// link, is there already, so that no planted name redirects the write. The
// mode is the one new files get (0666 less the umask on POSIX).
std::FILE* create_new_file(const std::string& path, FileMode mode = FileMode::Binary);

// Opens the existing file `path` to be written again from its start, without
// cutting it to nothing first; end_file_here cuts off what is left of the
// older text. A file cut to nothing and written again goes to disk at once
// when it is closed on ext4 (its guard for files replaced that way), and
// freeing those disk blocks makes its removal slow as well: the run's own
// temporaries, written more than once, are written over instead.
std::FILE* open_to_rewrite(const std::string& path, FileMode mode = FileMode::Binary);
// Flushes `file` and cuts it off at the current position; false when either
// failed.
bool end_file_here(std::FILE* file);

// Puts name=value into the process environment for later children; 0 when
// name is null.
int set_env(const char* name, const std::string& value);
// Takes name out of the process environment.
void unset_env(const char* name);

struct SpawnResult {
  int status = 0;     // the child's exit status; -1 when it could not start,
                      // non-zero when it was killed by a signal
  std::string error;  // the system's text when status is -1
};
// How long a pass may take to end once an interrupt has reached it.
inline constexpr std::chrono::milliseconds pass_stop_grace{3000};

// Where a pass writes its standard output and error: the driver's own
// streams, or files of the driver's (a pass whose output is kept until its
// turn, see JobOutput).
struct ChildStreams {
  std::FILE* out = nullptr;  // none: the driver's standard output
  std::FILE* err = nullptr;  // none: the driver's standard error
};

// The pass processes a run has started and not yet reaped. Each is started
// without a shell and found again by the number it was started with.
//
// An interrupt of the driver while it waits is passed on to every running
// pass (on POSIX; on Windows the passes share the console and get it
// themselves); a pass still running `grace` later, or at a second
// interrupt, is killed. What is still running when the set goes is stopped
// that way and reaped.
class PassProcesses {
 public:
  struct Ended {
    std::size_t id = 0;
    int status = 0;  // as SpawnResult's
  };

  explicit PassProcesses(std::chrono::milliseconds grace = pass_stop_grace) : grace_(grace) {}
  PassProcesses(const PassProcesses&) = delete;
  PassProcesses& operator=(const PassProcesses&) = delete;
  ~PassProcesses() { stop_all(); }

  // Starts `program` with `args` (args[0] is the program-name word); the
  // system's text when it could not start.
  std::optional<std::string> start(std::size_t id, const std::string& program, const std::vector<std::string>& args,
                                   const ChildStreams& streams = {});
  std::size_t running() const { return children_.size(); }
  // Waits until one of the running passes ends; none when none runs.
  std::optional<Ended> wait_any();
  // Passes an interrupt on to every running pass and reaps them all.
  void stop_all();

 private:
  struct Child {
    std::size_t id = 0;
    std::intptr_t handle = 0;  // the process id on POSIX, its handle on Windows
    bool forwarded = false;    // the interrupt has been passed on
    bool killed = false;
    std::chrono::steady_clock::time_point deadline{};
  };
  std::chrono::milliseconds grace_;
  std::vector<Child> children_;
};

// Starts `program` with `args` and waits for it (a PassProcesses of one).
SpawnResult spawn_wait(const std::string& program, const std::vector<std::string>& args,
                       std::chrono::milliseconds grace = pass_stop_grace);

// The tokens of a GNU make jobserver the driver runs under, reached through
// the place MAKEFLAGS gives (--jobserver-auth=): a named pipe ("fifo:PATH")
// or a pipe's two inherited descriptors ("R,W") on POSIX, a named semaphore
// on Windows. Each pass beyond the first of a run takes one and gives it
// back when it ends; what is still held goes back with the object.
class JobTokens {
 public:
  // None when the place cannot be reached (a pipe make did not hand on, say).
  static std::unique_ptr<JobTokens> connect(const std::string& place);
  JobTokens(const JobTokens&) = delete;
  JobTokens& operator=(const JobTokens&) = delete;
  ~JobTokens();
  // Takes a token when one is free now, without waiting.
  bool take();
  void give_back();

 private:
  JobTokens() = default;
  std::intptr_t reader_ = -1;
  std::intptr_t writer_ = -1;
  bool own_writer_ = false;      // the writer was opened here, not inherited
  std::vector<char> held_;       // the bytes taken, given back as they were
};

// Whether the driver's standard output and error are one file, so that what
// a pass writes to either keeps its order when it is kept for later.
bool std_streams_shared();

// A word prepared for the child's command line: unchanged on POSIX, where
// the argument vector reaches the child intact; quoted by the run-time rules
// on Windows.
std::string quote_if_spaces(const std::string& word);

// A word written so that the platform's command shell reads it back as one
// word: what the -V echo prints for a user to read or paste.
std::string quote_for_shell(const std::string& word);

// The identity of an existing file, the same for every name it has:
// device and inode on POSIX, volume and file index on Windows.
struct FileId {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  bool operator==(const FileId&) const = default;
};
std::optional<FileId> file_id(const std::string& path);

// A file that one process at a time holds, for names that several runs in
// one directory would share. The lock goes with the object, and at process
// end in any case; it never keeps another process from reading or writing
// the file itself.
class FileLock {
 public:
  FileLock() = default;
  FileLock(FileLock&& other) noexcept : handle_(other.handle_) { other.handle_ = invalid; }
  FileLock& operator=(FileLock&& other) noexcept {
    if (this != &other) {
      release();
      handle_ = other.handle_;
      other.handle_ = invalid;
    }
    return *this;
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() { release(); }
  bool held() const { return handle_ != invalid; }

  // Opens (creating) `path` and waits until this process alone holds it.
  // Not held when the file cannot be opened, or when an interrupt came
  // while waiting.
  static FileLock acquire(const std::string& path);

 private:
  static constexpr std::intptr_t invalid = -1;
  explicit FileLock(std::intptr_t handle) : handle_(handle) {}
  void release();
  std::intptr_t handle_ = invalid;
};

// A file name as the platform's file functions take it, in UTF-8: the
// name itself on POSIX, where names are bytes; on Windows the name in the
// ANSI code page turned into UTF-8 (unchanged when it is no text of the
// code page).
std::string file_name_utf8(const std::string& name);

bool is_directory(const std::string& path);
// Removes a file (or a link), never a directory; false when nothing was
// removed.
bool remove_file_only(const std::string& path);
bool file_exists(const std::string& path);
// Whether anything has this name: a file, a directory or a link, even one
// that points nowhere.
bool name_taken(const std::string& path);
// Puts the file `from` in the place of `to`, replacing a file of that name:
// readers of `to` see the old file or the new one whole (on Windows, where a
// reader's open file blocks it, the replacement may fail instead). False
// when it failed; `from` then stays.
bool replace_file(const std::string& from, const std::string& to);
// Moves the file (or link) `from` to the name `to`, which must be free: a
// file there is never replaced. False when it did not move (a directory is
// never moved).
bool set_aside(const std::string& from, const std::string& to);
std::string current_directory();
bool stdin_is_terminal();

// Interrupt handling. install_interrupt_handler() catches SIGINT, SIGTERM
// and SIGHUP (on Windows Ctrl-C, Ctrl-Break and the closing of the console);
// a signal that was ignored when the driver started stays ignored, so a
// background job keeps its interrupts away and nohup its hang-ups. The
// handler only records the signal. The run checks interrupted() in normal
// context (after a pass has been reaped) and ends through its exit path.
void install_interrupt_handler();
bool interrupted();

// A closed output pipe must not kill the driver half way through: writes
// to it fail instead (SIGPIPE ignored). The passes start with the handling
// the driver itself started with.
void ignore_broken_pipe();

// Makes standard error a copy of the given stream (standard output when
// null), so that the driver's messages and the passes' share one output.
void redirect_stderr(std::FILE* to);
// Line buffering with 512-byte buffers for standard output and error.
void line_buffer_std_streams();

}  // namespace tolvex
