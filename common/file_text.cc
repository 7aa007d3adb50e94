#include "common/file_text.h"

#include <memory>

namespace tolvex {

std::optional<std::string> read_stream_text(std::FILE* file) {
  std::string text;
  char chunk[65536];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
  if (std::ferror(file)) return std::nullopt;
  return text;
}

std::optional<std::string> read_file_text(const std::string& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return std::nullopt;
  return read_stream_text(file.get());
}

}  // namespace tolvex
