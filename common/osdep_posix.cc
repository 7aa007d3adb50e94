// POSIX services behind osdep.h.
#include "common/osdep.h"

#include <fcntl.h>
#include <sys/file.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "common/path.h"
#include "common/temp_registry.h"

extern char** environ;

namespace tolvex {
namespace {

// The signals that interrupt a run.
constexpr int interrupt_signals[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t interrupt_signal = 0;  // the first one received
volatile std::sig_atomic_t interrupt_count = 0;

extern "C" void note_interrupt(int sig) {
  if (interrupt_signal == 0) interrupt_signal = sig;
  if (interrupt_count < 2) interrupt_count = interrupt_count + 1;
}

// Whether the driver started with SIGPIPE at its default, which the passes
// then get back (ignore_broken_pipe).
bool restore_pipe_signal = false;

// The interrupt signals this process handles (not those it started ignoring).
sigset_t handled_signals = [] {
  sigset_t none;
  sigemptyset(&none);
  return none;
}();

// Waits for the pass `pid`; 0, or the errno of a failed wait. The first
// interrupt is passed on to it: one aimed at the driver alone must stop the
// pass too, so that the exit path can run once it is reaped. A second one,
// or `grace` without the pass ending, kills it.
//
// The interrupt signals and SIGCHLD are blocked while the driver waits and
// taken with sigtimedwait, so that a signal that comes between a look at
// the flags and the wait is not lost until the pass ends on its own.
int wait_for_pass(pid_t pid, std::chrono::milliseconds grace, int& status) {
  using clock = std::chrono::steady_clock;
  sigset_t waited = handled_signals;
  sigaddset(&waited, SIGCHLD);
  sigset_t old_mask;
  ::sigprocmask(SIG_BLOCK, &waited, &old_mask);
  bool forwarded = false;
  bool killed = false;
  clock::time_point deadline{};
  int result = 0;
  for (;;) {
    if (interrupt_count > 0 && !forwarded) {
      ::kill(pid, interrupt_signal);
      forwarded = true;
      deadline = clock::now() + grace;
    }
    if (forwarded && !killed && (interrupt_count > 1 || clock::now() >= deadline)) {
      ::kill(pid, SIGKILL);
      killed = true;
    }
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) {
      result = errno;
      break;
    }
    if (r != 0) continue;
    siginfo_t info;
    int sig;
    if (forwarded && !killed) {
      const auto left = std::max<clock::duration>(deadline - clock::now(), clock::duration::zero());
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
      timespec timeout{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
      sig = ::sigtimedwait(&waited, &info, &timeout);
    } else {
      sig = ::sigwaitinfo(&waited, &info);
    }
    if (sig > 0 && sig != SIGCHLD) note_interrupt(sig);
  }
  ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  return result;
}

}  // namespace

std::string temp_directory() {
  // TEMP wins whenever it is defined, even empty; then TMP, then TMPDIR.
  const char* dir = std::getenv("TEMP");
  if (!dir) dir = std::getenv("TMP");
  if (!dir) dir = std::getenv("TMPDIR");
  if (!dir || !*dir) return ".";
  return dir;
}

std::optional<std::string> make_temp_name() {
  std::string name = temp_directory();
  if (name.back() != '/') name.push_back('/');
  // The suffix gives every name a "." of its own, so that stems cut at the
  // last "." stay inside the file name.
  name += "tvXXXXXX.tmp";
  std::vector<char> buf(name.begin(), name.end());
  buf.push_back('\0');
  // Created exclusively with mode 0600: nobody can take the name between
  // naming and use.
  const int fd = mkstemps(buf.data(), 4);
  if (fd < 0) return std::nullopt;
  ::close(fd);
  std::string made(buf.data());
  register_temp_name(made);
  return made;
}

int set_env(const char* name, const std::string& value) {
  if (!name) return 0;
  return ::setenv(name, value.c_str(), 1);
}

std::optional<std::string> get_env(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

SpawnResult spawn_wait(const std::string& program, const std::vector<std::string>& args,
                       std::chrono::milliseconds grace) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  if (const int err = ::posix_spawnattr_init(&attr); err != 0) return {-1, std::strerror(err)};
  if (restore_pipe_signal) {
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    ::posix_spawnattr_setsigdefault(&attr, &pipe_only);
    ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  }
  pid_t pid = 0;
  const int err = ::posix_spawn(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
  ::posix_spawnattr_destroy(&attr);
  if (err != 0) return {-1, std::strerror(err)};

  int status = 0;
  if (const int wait_err = wait_for_pass(pid, grace, status); wait_err != 0) return {-1, std::strerror(wait_err)};
  if (WIFEXITED(status)) return {WEXITSTATUS(status), {}};
  if (WIFSIGNALED(status)) return {128 + WTERMSIG(status), {}};
  return {1, {}};
}

std::string quote_if_spaces(const std::string& word) { return word; }

std::string quote_for_shell(const std::string& word) { return quote_posix_shell_word(word); }

std::optional<FileId> file_id(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool is_directory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool replace_file(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool file_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string current_directory() {
  std::vector<char> buf(4096);
  while (!::getcwd(buf.data(), buf.size())) {
    if (errno != ERANGE) return ".";
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

bool stdin_is_terminal() { return ::isatty(0) != 0; }

void FileLock::release() {
  if (handle_ == invalid) return;
  ::close(static_cast<int>(handle_));
  handle_ = invalid;
}

FileLock FileLock::acquire(const std::string& path) {
  for (;;) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return FileLock();
    // Polled, so that an interrupt while waiting is seen at once.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if ((errno != EWOULDBLOCK && errno != EINTR) || interrupted()) {
        ::close(fd);
        return FileLock();
      }
      ::usleep(20000);
    }
    // The holder before may have removed the file and another run made a
    // new one: the lock counts only while the name is still this file.
    struct stat held {}, named {};
    if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino)
      return FileLock(fd);
    ::close(fd);
  }
}

void install_interrupt_handler() {
  struct sigaction sa {};
  sa.sa_handler = note_interrupt;
  sigemptyset(&sa.sa_mask);
  for (const int sig : interrupt_signals) sigaddset(&sa.sa_mask, sig);
  sa.sa_flags = 0;  // no SA_RESTART: waiting for a pass must see the interrupt
  for (const int sig : interrupt_signals) {
    struct sigaction old {};
    ::sigaction(sig, nullptr, &old);
    // A driver started with the signal ignored keeps ignoring it (a
    // background job its interrupts, nohup its hang-ups), and so do the
    // passes, which inherit that.
    if (old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &sa, nullptr);
    sigaddset(&handled_signals, sig);
  }
}

bool interrupted() { return interrupt_count != 0; }

void ignore_broken_pipe() {
  struct sigaction old {};
  ::sigaction(SIGPIPE, nullptr, &old);
  if (old.sa_handler == SIG_IGN) return;
  restore_pipe_signal = true;
  struct sigaction sa {};
  sa.sa_handler = SIG_IGN;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGPIPE, &sa, nullptr);
}

void redirect_stderr(std::FILE* to) {
  std::fflush(stderr);
  std::FILE* target = to ? to : stdout;
  std::fflush(target);
  ::dup2(::fileno(target), 2);
}

void line_buffer_std_streams() {
  std::setvbuf(stdout, nullptr, _IOLBF, 512);
  std::setvbuf(stderr, nullptr, _IOLBF, 512);
}

}  // namespace tolvex
