#include "common/path.h"

#include <cstring>

namespace tolvex {

char path_separator(PathStyle style) { return style == PathStyle::Windows ? '\\' : '/'; }

std::optional<std::string> path_join(std::string_view dir, std::string_view name, PathStyle style) {
  if (dir.empty()) return std::nullopt;
  const char sep = path_separator(style);
  if (dir.back() == sep) dir.remove_suffix(1);
  if (!name.empty() && name.front() == sep) name.remove_prefix(1);
  std::string out;
  out.reserve(dir.size() + 1 + name.size());
  out.append(dir).push_back(sep);
  out.append(name);
  return out;
}

void path_normalise(std::string& path, PathStyle style) {
  const char sep = path_separator(style);
  const std::string dot = std::string(".") + sep;
  const std::string dotdot = std::string("..") + sep;
  std::size_t i = 0;
  while (i < path.size()) {
    if (path[i] != sep) {
      ++i;
      continue;
    }
    if (path.compare(i + 1, dot.size(), dot) == 0) {
      // "\.\" loses the "." and its separator; look at the same place again.
      path.erase(i + 1, dot.size());
      continue;
    }
    if (path.compare(i + 1, dotdot.size(), dotdot) == 0) {
      // "\..\" takes the component before it along; at the start of the
      // text the result begins with the separator.
      std::size_t start = i == 0 ? std::string::npos : path.rfind(sep, i - 1);
      if (start == std::string::npos) start = 0;
      path.erase(start, i + 3 - start);
      i = start;
      continue;
    }
    ++i;
  }
}

bool path_is_absolute(std::string_view path, PathStyle style) {
  if (style == PathStyle::Posix) return !path.empty() && path[0] == '/';
  if (path.size() >= 2 && path[1] == ':') return true;
  return path.size() >= 2 && path[0] == '\\' && path[1] == '\\';
}

std::string path_absolute(std::string_view path, std::string_view cwd, PathStyle style) {
  std::string out;
  if (path_is_absolute(path, style)) {
    out = std::string(path);
  } else {
    out = path_join(cwd, path, style).value_or(std::string(path));
  }
  path_normalise(out, style);
  return out;
}

namespace {

// The position of the separator that splits a name: the last backslash,
// else the last slash, else the last colon (Windows); the last slash (POSIX).
std::size_t split_position(std::string_view path, PathStyle style) {
  if (style == PathStyle::Posix) return path.rfind('/');
  std::size_t pos = path.rfind('\\');
  if (pos == std::string_view::npos) pos = path.rfind('/');
  if (pos == std::string_view::npos) pos = path.rfind(':');
  return pos;
}

}  // namespace

std::string_view path_basename(std::string_view path, PathStyle style) {
  const std::size_t pos = split_position(path, style);
  return pos == std::string_view::npos ? path : path.substr(pos + 1);
}

std::optional<std::string> path_dirname(std::string_view path, PathStyle style) {
  const std::size_t pos = split_position(path, style);
  if (pos == std::string_view::npos) return std::nullopt;
  // A POSIX name directly under the root keeps the root as its directory;
  // an empty directory would make later joins fail.
  if (style == PathStyle::Posix && pos == 0) return std::string("/");
  return std::string(path.substr(0, pos));
}

std::string quote_windows_arg(std::string_view word) {
  if (!word.empty() && word.find_first_of(" \t\n\v\f\r\"") == std::string_view::npos) {
    return std::string(word);
  }
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : word) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // Backslashes before a quote are doubled and the quote escaped.
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out.push_back(c);
  }
  // Backslashes before the closing quote are doubled so it stays a quote.
  out.append(backslashes * 2, '\\');
  out.push_back('"');
  return out;
}

std::string quote_posix_shell_word(std::string_view word) {
  auto plain = [](char c, bool first) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    if (std::strchr("_-+=,./:@%^", c) != nullptr) return true;
    return !first && (c == '#' || c == '~');
  };
  bool needs = word.empty();
  for (std::size_t i = 0; i < word.size() && !needs; ++i) needs = !plain(word[i], i == 0);
  if (!needs) return std::string(word);
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  quoted += '\'';
  return quoted;
}

}  // namespace tolvex
