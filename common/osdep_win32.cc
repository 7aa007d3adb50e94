// Windows services behind osdep.h.
#include "common/osdep.h"

#include <windows.h>
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>

#include "common/path.h"
#include "common/temp_registry.h"

namespace tolvex {
namespace {

std::atomic<int> interrupt_count{0};

// Runs in a thread of its own that the system starts for the event.
BOOL WINAPI note_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      ++interrupt_count;
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      ++interrupt_count;
      // The system ends the process when this returns (or a few seconds
      // later in any case): the main thread stops the pass, cleans up and
      // ends the process itself meanwhile.
      Sleep(INFINITE);
      return TRUE;
    default:
      return FALSE;
  }
}

std::string system_error_text(DWORD code) {
  char* text = nullptr;
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  std::string out = n ? std::string(text, n) : "error " + std::to_string(code);
  if (text) LocalFree(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == '.')) out.pop_back();
  return out;
}

}  // namespace

std::string temp_directory() {
  // TEMP wins whenever it is defined, even empty; then TMP.
  const char* dir = std::getenv("TEMP");
  if (!dir) dir = std::getenv("TMP");
  if (!dir || !*dir) return ".";
  return dir;
}

std::optional<std::string> make_temp_name() {
  const std::string dir = temp_directory();
  char buf[MAX_PATH + 1] = {};
  // GetTempFileName creates the file exclusively, so the name cannot be
  // taken between naming and use; it carries a ".tmp" of its own.
  if (GetTempFileNameA(dir.c_str(), "tv", 0, buf) == 0) return std::nullopt;
  std::string made = buf;
  if (dir == ".") made = ".\\" + std::string(path_basename(made, PathStyle::Windows));
  register_temp_name(made);
  return made;
}

std::FILE* create_new_file(const std::string& path, FileMode mode) {
  const int text = mode == FileMode::Text ? _O_TEXT : _O_BINARY;
  const int fd = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | text | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  std::FILE* f = _fdopen(fd, mode == FileMode::Text ? "w" : "wb");
  if (!f) _close(fd);
  return f;
}

std::FILE* open_to_rewrite(const std::string& path, FileMode mode) {
  const int text = mode == FileMode::Text ? _O_TEXT : _O_BINARY;
  const int fd = _open(path.c_str(), _O_WRONLY | text | _O_NOINHERIT);
  if (fd < 0) return nullptr;
  std::FILE* f = _fdopen(fd, mode == FileMode::Text ? "w" : "wb");  // _fdopen never truncates
  if (!f) _close(fd);
  return f;
}

bool end_file_here(std::FILE* file) {
  if (std::fflush(file) != 0) return false;
  const __int64 end = _ftelli64(file);
  return end >= 0 && _chsize_s(_fileno(file), end) == 0;
}

int set_env(const char* name, const std::string& value) {
  if (!name) return 0;
  return _putenv_s(name, value.c_str());
}

void unset_env(const char* name) {
  // An empty value takes the variable out.
  if (name) _putenv_s(name, "");
}

namespace {

HANDLE inheritable(std::FILE* f, DWORD which) {
  if (!f) return GetStdHandle(which);
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
  SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  return h;
}

}  // namespace

std::optional<std::string> PassProcesses::start(std::size_t id, const std::string& program,
                                                const std::vector<std::string>& args, const ChildStreams& streams) {
  // The words come prepared by quote_if_spaces; the command line joins them
  // with blanks as the run-time's spawn would.
  std::string command;
  for (const auto& a : args) {
    if (!command.empty()) command.push_back(' ');
    command += a;
  }
  std::string exe = program;
  const auto base = path_basename(exe, PathStyle::Windows);
  if (base.find('.') == std::string_view::npos) exe += ".exe";

  std::vector<char> line(command.begin(), command.end());
  line.push_back('\0');
  STARTUPINFOA si{};
  si.cb = sizeof si;
  if (streams.out || streams.err) {
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = inheritable(streams.out, STD_OUTPUT_HANDLE);
    si.hStdError = inheritable(streams.err, STD_ERROR_HANDLE);
  }
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(exe.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi))
    return system_error_text(GetLastError());
  CloseHandle(pi.hThread);
  Child child;
  child.id = id;
  child.handle = reinterpret_cast<std::intptr_t>(pi.hProcess);
  children_.push_back(child);
  return std::nullopt;
}

// The passes share the console and get the console events themselves; one
// that ignores them is ended after the grace, or at a second interrupt, so
// that the driver can clean up.
std::optional<PassProcesses::Ended> PassProcesses::wait_any() {
  if (children_.empty()) return std::nullopt;
  for (;;) {
    std::vector<HANDLE> handles;
    for (const Child& c : children_) handles.push_back(reinterpret_cast<HANDLE>(c.handle));
    const DWORD r = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, 50);
    if (r >= WAIT_OBJECT_0 && r < WAIT_OBJECT_0 + handles.size()) {
      const std::size_t i = r - WAIT_OBJECT_0;
      DWORD code = 1;
      GetExitCodeProcess(handles[i], &code);
      CloseHandle(handles[i]);
      const Ended ended{children_[i].id, static_cast<int>(code)};
      children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(i));
      return ended;
    }
    if (interrupt_count == 0) continue;
    const auto now = std::chrono::steady_clock::now();
    for (Child& c : children_) {
      if (!c.forwarded) {
        c.forwarded = true;
        c.deadline = now + grace_;
      }
      if (!c.killed && (interrupt_count > 1 || now >= c.deadline)) {
        TerminateProcess(reinterpret_cast<HANDLE>(c.handle), 3);
        c.killed = true;
      }
    }
  }
}

void PassProcesses::stop_all() {
  // After an interrupt the passes have had the console's event and get
  // their grace; a run that ends otherwise ends them at once.
  for (Child& c : children_) {
    if (interrupt_count != 0 || c.killed) continue;
    TerminateProcess(reinterpret_cast<HANDLE>(c.handle), 3);
    c.killed = true;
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

// GNU make on Windows hands its jobserver on as a named semaphore whose
// count is the free tokens.
std::unique_ptr<JobTokens> JobTokens::connect(const std::string& place) {
  if (place.empty() || place.rfind("fifo:", 0) == 0) return nullptr;
  HANDLE h = OpenSemaphoreA(SEMAPHORE_MODIFY_STATE | SYNCHRONIZE, FALSE, place.c_str());
  if (!h) return nullptr;
  std::unique_ptr<JobTokens> tokens(new JobTokens());
  tokens->reader_ = reinterpret_cast<std::intptr_t>(h);
  return tokens;
}

JobTokens::~JobTokens() {
  while (!held_.empty()) give_back();
  if (reader_ != -1) CloseHandle(reinterpret_cast<HANDLE>(reader_));
}

bool JobTokens::take() {
  if (WaitForSingleObject(reinterpret_cast<HANDLE>(reader_), 0) != WAIT_OBJECT_0) return false;
  held_.push_back('+');
  return true;
}

void JobTokens::give_back() {
  if (held_.empty()) return;
  held_.pop_back();
  ReleaseSemaphore(reinterpret_cast<HANDLE>(reader_), 1, nullptr);
}

// Standard error is standard output once the driver has made it a copy of
// it (redirect_stderr): the two handles then name one file.
bool std_streams_shared() {
  BY_HANDLE_FILE_INFORMATION out{}, err{};
  HANDLE o = GetStdHandle(STD_OUTPUT_HANDLE), e = GetStdHandle(STD_ERROR_HANDLE);
  if (o == e) return true;
  if (!GetFileInformationByHandle(o, &out) || !GetFileInformationByHandle(e, &err)) return false;
  return out.dwVolumeSerialNumber == err.dwVolumeSerialNumber && out.nFileIndexHigh == err.nFileIndexHigh &&
         out.nFileIndexLow == err.nFileIndexLow;
}

std::string quote_if_spaces(const std::string& word) { return quote_windows_arg(word); }

std::string quote_for_shell(const std::string& word) { return quote_windows_arg(word); }

std::optional<FileId> file_id(const std::string& path) {
  // A directory opens only with backup semantics; nothing is read or locked.
  HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const BOOL ok = GetFileInformationByHandle(h, &info);
  CloseHandle(h);
  if (!ok) return std::nullopt;
  return FileId{info.dwVolumeSerialNumber,
                (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

namespace {

// The locked bytes lie far beyond any content, so that the lock never
// stands in the way of the passes that read and write the file.
constexpr DWORD lock_offset_high = 0x40000000;

}  // namespace

void FileLock::release() {
  if (handle_ == invalid) return;
  HANDLE h = reinterpret_cast<HANDLE>(handle_);
  OVERLAPPED at{};
  at.OffsetHigh = lock_offset_high;
  UnlockFileEx(h, 0, 1, 0, &at);
  CloseHandle(h);
  handle_ = invalid;
}

FileLock FileLock::acquire(const std::string& path) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FileLock();
  for (;;) {
    OVERLAPPED at{};
    at.OffsetHigh = lock_offset_high;
    if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
      return FileLock(reinterpret_cast<std::intptr_t>(h));
    if (GetLastError() != ERROR_LOCK_VIOLATION || interrupted()) {
      CloseHandle(h);
      return FileLock();
    }
    Sleep(20);
  }
}

bool is_directory(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// DeleteFile takes no directory.
bool remove_file_only(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

bool file_exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The attributes are those of a link itself, not of what it points to.
bool name_taken(const std::string& path) { return file_exists(path); }

bool set_aside(const std::string& from, const std::string& to) {
  const DWORD a = GetFileAttributesA(from.c_str());
  if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY)) return false;
  // Without MOVEFILE_REPLACE_EXISTING a file of the new name stops the move.
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

bool replace_file(const std::string& from, const std::string& to) {
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

std::string current_directory() {
  std::vector<char> buf(GetCurrentDirectoryA(0, nullptr) + 1);
  const DWORD n = GetCurrentDirectoryA(static_cast<DWORD>(buf.size()), buf.data());
  return n ? std::string(buf.data(), n) : ".";
}

bool stdin_is_terminal() { return _isatty(_fileno(stdin)) != 0; }

void install_interrupt_handler() {
  // A process started with Ctrl-C ignored (the flag is inherited) never
  // hands that event to a handler, so the driver stays uninterruptible
  // there, as on POSIX.
  SetConsoleCtrlHandler(note_console_event, TRUE);
}

bool interrupted() { return interrupt_count != 0; }

// Windows has no SIGPIPE: a write to a closed pipe fails by itself.
void ignore_broken_pipe() {}

std::string file_name_utf8(const std::string& name) {
  if (name.empty() || name.size() > 0x7FFFFFFF) return name;
  const int size = static_cast<int>(name.size());
  const int wide = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name.data(), size, nullptr, 0);
  if (wide <= 0) return name;
  std::wstring w(static_cast<std::size_t>(wide), L'\0');
  MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name.data(), size, w.data(), wide);
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return name;
  std::string utf8(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, utf8.data(), bytes, nullptr, nullptr);
  return utf8;
}

void redirect_stderr(std::FILE* to) {
  std::fflush(stderr);
  std::FILE* target = to ? to : stdout;
  std::fflush(target);
  _dup2(_fileno(target), 2);
}

void line_buffer_std_streams() {
  std::setvbuf(stdout, nullptr, _IOLBF, 512);
  std::setvbuf(stderr, nullptr, _IOLBF, 512);
}

}  // namespace tolvex
