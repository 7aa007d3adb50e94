#include "common/line_reader.h"

#include <algorithm>
#include <cstring>

namespace tolvex {

namespace {

constexpr std::size_t block_size = 64 * 1024;

}  // namespace

LineReader::LineReader(std::string_view text) : file_(nullptr), text_(text.data()), end_(text.size()), at_end_(true) {}

bool LineReader::fill() {
  if (at_end_) return false;
  // The unread rest moves to the front; a buffer that is full of one line
  // grows so that the line can be read whole.
  if (begin_ != 0) {
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (capacity_ - end_ < block_size) {
    const std::size_t capacity = std::max(capacity_ * 2, end_ + block_size);
    auto grown = std::make_unique_for_overwrite<char[]>(capacity);
    if (end_ != 0) std::memcpy(grown.get(), buffer_.get(), end_);
    buffer_ = std::move(grown);
    capacity_ = capacity;
  }
  text_ = buffer_.get();
  const std::size_t got = std::fread(buffer_.get() + end_, 1, capacity_ - end_, file_);
  if (got == 0) {
    at_end_ = true;
    return false;
  }
  end_ += got;
  return true;
}

bool LineReader::next(std::string_view& line) {
  std::size_t searched = begin_;
  for (;;) {
    const void* found = searched < end_ ? std::memchr(text_ + searched, '\n', end_ - searched) : nullptr;
    if (found) {
      const std::size_t stop = static_cast<std::size_t>(static_cast<const char*>(found) - text_) + 1;
      line = std::string_view(text_ + begin_, stop - begin_);
      begin_ = stop;
      return true;
    }
    const std::size_t unread = end_ - begin_;
    if (!fill()) break;
    searched = begin_ + unread;
  }
  if (begin_ == end_) return false;
  line = std::string_view(text_ + begin_, end_ - begin_);
  begin_ = end_;
  return true;
}

}  // namespace tolvex
