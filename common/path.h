// File-name rules as pure string functions. The style is a parameter so that
// both the Windows rules and the POSIX rules can be tested on any host; the
// driver forms every name in `native_path_style`.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvex {

enum class PathStyle { Windows, Posix };

#ifdef _WIN32
inline constexpr PathStyle native_path_style = PathStyle::Windows;
#else
inline constexpr PathStyle native_path_style = PathStyle::Posix;
#endif

// The separator that joins produce: backslash (Windows) or slash (POSIX).
char path_separator(PathStyle style = native_path_style);

// dir + one separator + name; none when dir is empty. Only one separator is
// dropped on each side.
std::optional<std::string> path_join(std::string_view dir, std::string_view name,
                                     PathStyle style = native_path_style);
// Removes "\.\" segments and "\..\" segments with the component before them.
void path_normalise(std::string& path, PathStyle style = native_path_style);
bool path_is_absolute(std::string_view path, PathStyle style = native_path_style);
// Absolute and normalised, against `cwd` for a relative path.
std::string path_absolute(std::string_view path, std::string_view cwd,
                          PathStyle style = native_path_style);
// The text after the last separator (backslash, else slash, else colon on
// Windows; slash on POSIX), or the whole path.
std::string_view path_basename(std::string_view path, PathStyle style = native_path_style);
// The text before that separator; none when there is none.
std::optional<std::string> path_dirname(std::string_view path,
                                        PathStyle style = native_path_style);

// One word quoted for a Windows command line by the Microsoft C run-time
// rules: the child's argument parser gives back exactly `word`.
std::string quote_windows_arg(std::string_view word);

// One word as a POSIX shell reads it back: unchanged when it needs no
// quoting, else in single quotes.
std::string quote_posix_shell_word(std::string_view word);

}  // namespace tolvex
