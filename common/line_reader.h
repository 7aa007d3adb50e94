// Reading a text file line by line.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string_view>

namespace tolvex {

// Hands out the lines of an open file, each whole with its line end, from
// blocks read ahead: a long line is never taken for several lines, and no
// character costs a call into the C library. The file's position after the
// first line is therefore unspecified.
class LineReader {
 public:
  explicit LineReader(std::FILE* file) : file_(file) {}
  // The lines of a text in memory, read whole before, which must outlive
  // the reader: its lines are views into it.
  explicit LineReader(std::string_view text);

  // The next line, valid until the next call; false at the end of the file
  // (or at a read error, which ends the text like the end of the file).
  bool next(std::string_view& line);

 private:
  // Reads more of the file behind the unread rest; false when nothing came.
  bool fill();

  std::FILE* file_;
  std::unique_ptr<char[]> buffer_;  // never zero-filled: only what is read is looked at
  const char* text_ = nullptr;      // what the lines are read from: buffer_, or the text given
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0;  // unread text is text_[begin_, end_)
  std::size_t end_ = 0;
  bool at_end_ = false;
};

}  // namespace tolvex
