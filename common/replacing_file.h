// A file written under a unique new name beside the one it is for and put
// in that one's place only once it is whole: a reader sees the old file or
// the new one, never half of one; a run that fails or is stopped leaves the
// old file as it was; and no file planted under either name redirects the
// write.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "common/osdep.h"

namespace tolvex {

class ReplacingFile {
 public:
  // The new file beside `path`; none when no new file can be made there.
  static std::optional<ReplacingFile> create(const std::string& path, FileMode mode = FileMode::Binary);
  ReplacingFile(ReplacingFile&& other) noexcept;
  ReplacingFile& operator=(ReplacingFile&&) = delete;
  ReplacingFile(const ReplacingFile&) = delete;
  ~ReplacingFile();

  std::FILE* file() const { return file_; }
  const std::string& path() const { return path_; }
  // Closes the new file and puts it in the place of `path`; false when
  // anything of that failed (nothing written to the file is lost then but
  // the new file itself, which goes; the old one stays).
  bool commit();

 private:
  ReplacingFile(std::string path, std::string fresh, std::FILE* file)
      : path_(std::move(path)), fresh_(std::move(fresh)), file_(file) {}
  std::string path_;
  std::string fresh_;
  std::FILE* file_ = nullptr;
};

// A name in the directory of `path` that no other run picks: the file's own
// name with a random tail (".tv" and eight letters or digits).
std::string name_beside(const std::string& path);

}  // namespace tolvex
