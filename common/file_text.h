// A whole file as text.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace tolvex {

// The bytes of an open stream from where it stands to its end; none when
// reading fails (a directory opens on POSIX but cannot be read).
std::optional<std::string> read_stream_text(std::FILE* file);
// The bytes of the file at `path`; none when it cannot be opened or read.
std::optional<std::string> read_file_text(const std::string& path);

}  // namespace tolvex
