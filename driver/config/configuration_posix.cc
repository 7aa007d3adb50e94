// The installation configuration on POSIX: the registry key and its two
// values live in a small text file,
//
//   [SOFTWARE\KORVANE\Tolvex\9.50\PL0]
//   instdir=/opt/tolvex
//   language=ENGLISH
//
// at $TOLVEX_REGISTRY, else $XDG_CONFIG_HOME/tolvex/registry, else
// ~/.config/tolvex/registry. Key and value names compare without regard to
// case, as registry names do; values are taken exactly. A store larger than
// configuration_store_limit is not read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/path.h"
#include "common/text.h"
#include "driver/config/configuration.h"

namespace tolvex {
namespace {

namespace fs = std::filesystem;

// The registry reads instdir into 260 bytes with its terminating NUL.
constexpr std::size_t instdir_limit = 259;

std::string_view trim(std::string_view s) {
  auto is_blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// "[name]" gives name.
std::optional<std::string_view> section_name(std::string_view line) {
  line = trim(line);
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
  return line.substr(1, line.size() - 2);
}

struct KeyLine {
  std::string_view name;
  std::string_view value;
};

std::optional<KeyLine> key_line(std::string_view line) {
  std::string_view t = trim(line);
  if (t.empty() || t.front() == '#' || t.front() == ';' || t.front() == '[') return std::nullopt;
  auto eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return KeyLine{trim(line.substr(0, eq)), line.substr(eq + 1)};
}

// The lines of store text without their line ends. A line ends at a line
// feed with all the carriage returns before it, so that no line the writer
// keeps ends in one: written back with a line feed, it reads as the same
// line (a "[key]\r" that read as no header must not turn into one).
std::vector<std::string> store_lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return lines;
}

// What reading the store found.
struct StoreRead {
  enum Outcome { Lines, Unreadable, TooLarge } outcome = Unreadable;
  std::vector<std::string> lines;
};

// The store as lines. A missing store is an empty one when `missing_ok`.
// No more than the limit is read: a store path may name a device or a pipe
// that never ends.
StoreRead read_store(const std::string& path, bool missing_ok) {
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    if (missing_ok && !ec) return {StoreRead::Lines, {}};
    return {};
  }
  if (fs::is_directory(path, ec)) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string text(configuration_store_limit + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.bad()) return {};
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > configuration_store_limit) return {StoreRead::TooLarge, {}};
  return {StoreRead::Lines, store_lines(text)};
}

// Index range [first, end) of the lines of the configuration key's section.
struct SectionSpan {
  std::size_t header;
  std::size_t end;
};

std::optional<SectionSpan> find_section(const std::vector<std::string>& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto name = section_name(lines[i]);
    if (!name || !equal_ignoring_case(*name, configuration_key)) continue;
    std::size_t end = i + 1;
    while (end < lines.size() && !section_name(lines[end])) ++end;
    return SectionSpan{i, end};
  }
  return std::nullopt;
}

std::optional<std::string> find_value(const std::vector<std::string>& lines, const SectionSpan& span,
                                      std::string_view name) {
  for (std::size_t i = span.header + 1; i < span.end; ++i) {
    auto key = key_line(lines[i]);
    if (key && equal_ignoring_case(key->name, name)) return std::string(key->value);
  }
  return std::nullopt;
}

// Sets the value in the section, or adds it after the section's last
// non-blank line; the span grows by the line added.
void set_value(std::vector<std::string>& lines, SectionSpan& span, std::string_view name,
               const std::string& value) {
  for (std::size_t i = span.header + 1; i < span.end; ++i) {
    auto key = key_line(lines[i]);
    if (key && equal_ignoring_case(key->name, name)) {
      lines[i] = std::string(key->name) + "=" + value;
      return;
    }
  }
  std::size_t at = span.end;
  while (at > span.header + 1 && trim(lines[at - 1]).empty()) --at;
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::string(name) + "=" + value);
  ++span.end;
}

bool write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Replaces the file at `path` with `text` in one step: a new file beside it,
// then a rename, so a failure leaves the old store as it was.
bool replace_file(const std::string& path, const std::string& text) {
  struct stat old_status {};
  const bool had_old = ::stat(path.c_str(), &old_status) == 0;
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = path + "." + std::to_string(::getpid()) + "." + std::to_string(attempt) + ".new";
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  bool ok = write_all(fd, text);
  if (ok && had_old) ok = ::fchmod(fd, old_status.st_mode & 07777) == 0;
  if (ok) ok = ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

// The store's lines with the configuration key's values set, as text.
std::string store_text_with(std::vector<std::string> lines, const std::string& instdir,
                            const std::string& language) {
  auto span = find_section(lines);
  if (!span) {
    if (!lines.empty() && !trim(lines.back()).empty()) lines.emplace_back();
    lines.push_back(std::string("[") + configuration_key + "]");
    span = SectionSpan{lines.size() - 1, lines.size()};
  }
  set_value(lines, *span, "instdir", instdir);
  set_value(lines, *span, "language", language);
  std::string text;
  for (const auto& line : lines) text.append(line).append("\n");
  return text;
}

// Whether store text reads as these values, as Configuration::open reads it.
bool reads_back(const std::string& text, const std::string& instdir, const std::string& language) {
  if (text.size() > configuration_store_limit) return false;
  const std::vector<std::string> lines = store_lines(text);
  const auto span = find_section(lines);
  return span && find_value(lines, *span, "instdir") == instdir && find_value(lines, *span, "language") == language;
}

bool fits_one_line(const std::string& value) {
  return value.find_first_of(std::string_view("\n\r\0", 3)) == std::string::npos;
}

// The home directory of the user from /etc/passwd ("name:pw:uid:gid:gecos:
// home:shell"). Read directly rather than through getpwuid, whose name
// services a statically linked driver cannot load.
std::optional<std::string> passwd_home(uid_t uid) {
  std::ifstream in("/etc/passwd");
  std::string line;
  const std::string id = std::to_string(uid);
  while (std::getline(in, line)) {
    std::vector<std::string_view> fields;
    std::string_view rest = line;
    for (std::size_t at; (at = rest.find(':')) != std::string_view::npos; rest.remove_prefix(at + 1))
      fields.push_back(rest.substr(0, at));
    fields.push_back(rest);
    if (fields.size() >= 6 && fields[2] == id && !fields[5].empty()) return std::string(fields[5]);
  }
  return std::nullopt;
}

}  // namespace

std::string configuration_store_path() {
  auto env = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    if (!v || !*v) return std::nullopt;
    return std::string(v);
  };
  if (auto explicit_path = env("TOLVEX_REGISTRY")) return *explicit_path;
  // A relative XDG_CONFIG_HOME is not valid and is ignored.
  if (auto xdg = env("XDG_CONFIG_HOME"); xdg && xdg->front() == '/') return *xdg + "/tolvex/registry";
  std::optional<std::string> home = env("HOME");
  if (!home) {
    home = passwd_home(::getuid());
  }
  return home.value_or(".") + "/.config/tolvex/registry";
}

std::string configuration_store_description() {
  return "\"" + configuration_store_path() + "\" (TOLVEX_REGISTRY names another file)";
}

Configuration::Configuration() = default;
Configuration::~Configuration() = default;

bool Configuration::open() {
  if (open_) return true;
  const StoreRead store = read_store(configuration_store_path(), false);
  too_large_ = store.outcome == StoreRead::TooLarge;
  if (store.outcome != StoreRead::Lines) return false;
  auto span = find_section(store.lines);
  if (!span) return false;
  instdir_ = find_value(store.lines, *span, "instdir");
  if (instdir_ && instdir_->size() > instdir_limit) instdir_.reset();
  language_ = find_value(store.lines, *span, "language");
  open_ = true;
  return true;
}

bool Configuration::write(const std::string& instdir, const std::string& language) {
  // A line end in a value would forge further keys of the store; an instdir
  // longer than the reader takes would be written and then never found.
  if (!fits_one_line(instdir) || !fits_one_line(language)) return false;
  if (instdir.size() > instdir_limit) return false;
  std::string path = configuration_store_path();
  std::error_code ec;
  // Replace the file a symbolic link names, not the link.
  if (fs::is_symlink(path, ec)) {
    auto target = fs::weakly_canonical(path, ec);
    if (ec) return false;
    path = target.string();
  }
  const fs::path parent = fs::path(path).parent_path();
  if (!parent.empty()) {
    fs::create_directories(parent, ec);
    if (ec) return false;
  }
  // Only a plain file is replaced, never a device or a pipe the path names.
  if (fs::exists(path, ec) && !fs::is_regular_file(path, ec)) return false;
  const StoreRead old = read_store(path, true);
  if (old.outcome == StoreRead::Unreadable) return false;
  std::string text = store_text_with(old.lines, instdir, language);
  too_large_ = old.outcome == StoreRead::TooLarge || text.size() > configuration_store_limit;
  // A store that cannot be kept gives way to a fresh one: --setup always
  // leaves one that reads back as written.
  if (too_large_ || !reads_back(text, instdir, language)) text = store_text_with({}, instdir, language);
  if (!reads_back(text, instdir, language)) return false;
  if (!replace_file(path, text)) return false;
  // The next open reads what was written.
  close();
  return true;
}

}  // namespace tolvex
