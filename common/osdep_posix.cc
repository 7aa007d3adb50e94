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

std::FILE* create_new_file(const std::string& path, FileMode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "wb");
  if (!f) ::close(fd);
  return f;
}

std::FILE* open_to_rewrite(const std::string& path, FileMode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "wb");  // fdopen never truncates
  if (!f) ::close(fd);
  return f;
}

bool end_file_here(std::FILE* file) {
  if (std::fflush(file) != 0) return false;
  const off_t end = ::ftello(file);
  struct stat st {};
  if (end < 0 || ::fstat(::fileno(file), &st) != 0) return false;
  return st.st_size <= end || ::ftruncate(::fileno(file), end) == 0;
}

int set_env(const char* name, const std::string& value) {
  if (!name) return 0;
  return ::setenv(name, value.c_str(), 1);
}

void unset_env(const char* name) {
  if (name) ::unsetenv(name);
}

std::string file_name_utf8(const std::string& name) { return name; }

std::optional<std::string> PassProcesses::start(std::size_t id, const std::string& program,
                                                const std::vector<std::string>& args, const ChildStreams& streams) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  if (const int err = ::posix_spawnattr_init(&attr); err != 0) return std::strerror(err);
  if (restore_pipe_signal) {
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    ::posix_spawnattr_setsigdefault(&attr, &pipe_only);
    ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  }
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  if (streams.out) ::posix_spawn_file_actions_adddup2(&actions, ::fileno(streams.out), 1);
  if (streams.err) ::posix_spawn_file_actions_adddup2(&actions, ::fileno(streams.err), 2);
  pid_t pid = 0;
  const int err = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attr);
  if (err != 0) return std::strerror(err);
  Child child;
  child.id = id;
  child.handle = pid;
  // An interrupt that came before the pass started reaches it as well.
  children_.push_back(child);
  return std::nullopt;
}

// The interrupt signals and SIGCHLD are blocked while the driver waits and
// taken with sigtimedwait, so that a signal that comes between a look at
// the flags and the wait is not lost until a pass ends on its own.
std::optional<PassProcesses::Ended> PassProcesses::wait_any() {
  using clock = std::chrono::steady_clock;
  if (children_.empty()) return std::nullopt;
  sigset_t waited = handled_signals;
  sigaddset(&waited, SIGCHLD);
  sigset_t old_mask;
  ::pthread_sigmask(SIG_BLOCK, &waited, &old_mask);
  std::optional<Ended> ended;
  while (!ended) {
    const clock::time_point now = clock::now();
    std::optional<clock::time_point> next_deadline;
    for (Child& c : children_) {
      // The first interrupt is passed on: one aimed at the driver alone
      // must stop the passes too, so that the exit path can run once they
      // are reaped. A second one, or the grace without an end, kills.
      if (interrupt_count > 0 && !c.forwarded) {
        ::kill(static_cast<pid_t>(c.handle), interrupt_signal);
        c.forwarded = true;
        c.deadline = now + grace_;
      }
      if (c.forwarded && !c.killed && (interrupt_count > 1 || now >= c.deadline)) {
        ::kill(static_cast<pid_t>(c.handle), SIGKILL);
        c.killed = true;
      }
      if (c.forwarded && !c.killed && (!next_deadline || c.deadline < *next_deadline)) next_deadline = c.deadline;
    }
    for (std::size_t i = 0; i < children_.size(); ++i) {
      int status = 0;
      const pid_t r = ::waitpid(static_cast<pid_t>(children_[i].handle), &status, WNOHANG);
      if (r == 0 || (r < 0 && errno == EINTR)) continue;
      int code = 1;
      if (r < 0) {
        code = -1;  // not a child any more: nothing to wait for
      } else if (WIFEXITED(status)) {
        code = WEXITSTATUS(status);
      } else if (WIFSIGNALED(status)) {
        code = 128 + WTERMSIG(status);
      }
      ended = Ended{children_[i].id, code};
      children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
    if (ended) break;
    siginfo_t info;
    int sig;
    if (next_deadline) {
      const auto left = std::max<clock::duration>(*next_deadline - clock::now(), clock::duration::zero());
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
      timespec timeout{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
      sig = ::sigtimedwait(&waited, &info, &timeout);
    } else {
      sig = ::sigwaitinfo(&waited, &info);
    }
    if (sig > 0 && sig != SIGCHLD) note_interrupt(sig);
  }
  ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  return ended;
}

void PassProcesses::stop_all() {
  if (children_.empty()) return;
  const auto now = std::chrono::steady_clock::now();
  for (Child& c : children_) {
    if (c.forwarded) continue;
    // The passes of a run that ends are told as an interrupt tells them.
    ::kill(static_cast<pid_t>(c.handle), interrupt_signal != 0 ? interrupt_signal : SIGTERM);
    c.forwarded = true;
    c.deadline = now + grace_;
  }
  while (wait_any()) {
  }
}

SpawnResult spawn_wait(const std::string& program, const std::vector<std::string>& args,
                       std::chrono::milliseconds grace) {
  PassProcesses one(grace);
  if (auto error = one.start(0, program, args)) return {-1, *error};
  const auto ended = one.wait_any();
  return {ended ? ended->status : -1, {}};
}

namespace {

bool is_fifo(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
}

}  // namespace

std::unique_ptr<JobTokens> JobTokens::connect(const std::string& place) {
  std::unique_ptr<JobTokens> tokens(new JobTokens());
  if (place.rfind("fifo:", 0) == 0) {
    // A named pipe opened for both ends never blocks on open; reads that
    // find no token return at once.
    const int fd = ::open(place.c_str() + 5, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    if (!is_fifo(fd)) {
      ::close(fd);
      return nullptr;
    }
    tokens->reader_ = tokens->writer_ = fd;
    tokens->own_writer_ = true;
    return tokens;
  }
  int r = -1, w = -1;
  char comma = 0;
  if (std::sscanf(place.c_str(), "%d%c%d", &r, &comma, &w) != 3 || comma != ',' || r < 0 || w < 0) return nullptr;
  // make hands the pipe only to the recipes it knows run a make ("+" or
  // $(MAKE)); elsewhere the numbers may name files of the driver's own.
  struct stat rs {}, ws {};
  if (!is_fifo(r) || !is_fifo(w) || ::fstat(r, &rs) != 0 || ::fstat(w, &ws) != 0 || rs.st_ino != ws.st_ino ||
      rs.st_dev != ws.st_dev)
    return nullptr;
  // A reading end of its own, so that it can be non-blocking without
  // changing the one make and the other clients share.
  const std::string own = "/proc/self/fd/" + std::to_string(r);
  const int fd = ::open(own.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  tokens->reader_ = fd;
  tokens->writer_ = w;
  return tokens;
}

JobTokens::~JobTokens() {
  while (!held_.empty()) give_back();
  if (reader_ >= 0) ::close(static_cast<int>(reader_));
  if (own_writer_ && writer_ >= 0 && writer_ != reader_) ::close(static_cast<int>(writer_));
}

bool JobTokens::take() {
  char token = 0;
  for (;;) {
    const ssize_t n = ::read(static_cast<int>(reader_), &token, 1);
    if (n == 1) {
      held_.push_back(token);
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

void JobTokens::give_back() {
  if (held_.empty()) return;
  const char token = held_.back();
  held_.pop_back();
  while (::write(static_cast<int>(writer_), &token, 1) < 0 && errno == EINTR) {
  }
}

bool std_streams_shared() {
  struct stat out {}, err {};
  return ::fstat(1, &out) == 0 && ::fstat(2, &err) == 0 && out.st_dev == err.st_dev && out.st_ino == err.st_ino;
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

bool remove_file_only(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool replace_file(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool set_aside(const std::string& from, const std::string& to) {
  struct stat st {};
  if (::lstat(from.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  // A second name that cannot exist already, then the first one goes: a
  // rename would replace a file of that name. (A link is moved itself.)
  if (::link(from.c_str(), to.c_str()) == 0) {
    if (::unlink(from.c_str()) == 0) return true;
    ::unlink(to.c_str());
    return false;
  }
  // A file system without hard links: a rename, once the name is seen free.
  if (errno != EPERM && errno != ENOTSUP && errno != EMLINK) return false;
  if (::lstat(to.c_str(), &st) == 0) return false;
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool name_taken(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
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
