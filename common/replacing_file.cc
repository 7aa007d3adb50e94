#include "common/replacing_file.h"

#include <random>

#include "common/osdep.h"

namespace tolvex {

std::string name_beside(const std::string& path) {
  static std::mt19937_64 random{std::random_device{}()};
  static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string name = path + ".tv";
  for (int i = 0; i < 8; ++i) name += digits[random() % (sizeof digits - 1)];
  return name;
}

std::optional<ReplacingFile> ReplacingFile::create(const std::string& path, FileMode mode) {
  // A directory under the name cannot be replaced by a file.
  if (is_directory(path)) return std::nullopt;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string fresh = name_beside(path);
    if (std::FILE* f = create_new_file(fresh, mode)) return ReplacingFile(path, std::move(fresh), f);
    // A name taken by chance is tried again; a directory that takes no new
    // file gives up at once.
    if (!name_taken(fresh)) break;
  }
  return std::nullopt;
}

ReplacingFile::ReplacingFile(ReplacingFile&& other) noexcept
    : path_(std::move(other.path_)), fresh_(std::move(other.fresh_)), file_(other.file_) {
  other.file_ = nullptr;
  other.fresh_.clear();
}

ReplacingFile::~ReplacingFile() {
  if (file_) std::fclose(file_);
  if (!fresh_.empty()) std::remove(fresh_.c_str());
}

bool ReplacingFile::commit() {
  if (!file_) return false;
  const bool written = std::fflush(file_) == 0 && !std::ferror(file_);
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!written || !closed || !replace_file(fresh_, path_)) return false;
  fresh_.clear();
  return true;
}

}  // namespace tolvex
