#include "common/psect_list.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "common/precondition.h"

namespace tolvex {

PsectList::PsectList(const PsectList& other)
    : capacity_(other.size_),
      size_(other.size_),
      first_(other.first_),
      last_(other.last_),
      first_name_piece_(other.first_name_piece_),
      name_piece_size_(other.name_piece_size_),
      rare_(other.rare_ ? std::make_unique<Rare>(*other.rare_) : nullptr) {
  if (size_ == 0) return;
  void* records = std::malloc(std::size_t{size_} * sizeof(PsectRecord));
  if (!records) throw std::bad_alloc();
  std::memcpy(records, other.records_.get(), std::size_t{size_} * sizeof(PsectRecord));
  records_.reset(static_cast<PsectRecord*>(records));
}

PsectList& PsectList::operator=(const PsectList& other) {
  if (this != &other) *this = PsectList(other);
  return *this;
}

PsectList::PsectList(PsectList&& other) noexcept
    : records_(std::move(other.records_)),
      capacity_(std::exchange(other.capacity_, 0)),
      size_(std::exchange(other.size_, 0)),
      first_(std::exchange(other.first_, 0)),
      last_(std::exchange(other.last_, none)),
      first_name_piece_(std::exchange(other.first_name_piece_, {})),
      name_room_(std::exchange(other.name_room_, nullptr)),
      name_room_left_(std::exchange(other.name_room_left_, 0)),
      name_piece_size_(std::exchange(other.name_piece_size_, 0)),
      rare_(std::move(other.rare_)) {}

PsectList& PsectList::operator=(PsectList&& other) noexcept {
  if (this != &other) {
    records_ = std::move(other.records_);
    capacity_ = std::exchange(other.capacity_, 0);
    size_ = std::exchange(other.size_, 0);
    first_ = std::exchange(other.first_, 0);
    last_ = std::exchange(other.last_, none);
    first_name_piece_ = std::exchange(other.first_name_piece_, {});
    name_room_ = std::exchange(other.name_room_, nullptr);
    name_room_left_ = std::exchange(other.name_room_left_, 0);
    name_piece_size_ = std::exchange(other.name_piece_size_, 0);
    rare_ = std::move(other.rare_);
  }
  return *this;
}

void PsectList::grow_records(std::size_t capacity) {
  TOLVEX_REQUIRE("lists", capacity < none, "capacity");
  // A large block grows in place or by moving its pages, where the
  // allocator can, rather than by a copy.
  void* records = std::realloc(records_.get(), capacity * sizeof(PsectRecord));
  if (!records) throw std::bad_alloc();
  static_cast<void>(records_.release());
  records_.reset(static_cast<PsectRecord*>(records));
  capacity_ = static_cast<std::uint32_t>(capacity);
}

std::uint32_t PsectList::make_record() {
  if (size_ == capacity_) grow_records(std::max<std::size_t>(4, 2 * std::size_t{capacity_}));
  ::new (static_cast<void*>(records_.get() + size_)) PsectRecord();
  return size_++;
}

void PsectList::reserve(std::size_t records, std::size_t characters) {
  if (records > capacity_ - size_) grow_records(std::max(size_ + records, 2 * std::size_t{capacity_}));
  if (characters > name_room_left_) add_name_piece(characters);
}

void PsectList::add_name_piece(std::size_t characters) {
  // Pieces double up to 64 KiB; one asked for is at least as large as asked.
  name_piece_size_ = std::max(characters, std::min<std::size_t>(2 * name_piece_size_, 64 * 1024));
  // One allocation holds the characters and their count of owners.
  std::shared_ptr<char[]> piece = std::make_shared_for_overwrite<char[]>(name_piece_size_);
  name_room_ = piece.get();
  name_room_left_ = name_piece_size_;
  if (!first_name_piece_)
    first_name_piece_ = std::move(piece);
  else
    rare().more_name_pieces.push_back(std::move(piece));
}

std::uint32_t PsectList::add_last() {
  const std::uint32_t number = make_record();
  if (rare_ && !rare_->links.empty()) {
    rare_->links.push_back(none);
    rare_->links[last_] = number;
  } else if (number == 0) {
    first_ = 0;
  }
  last_ = number;
  return number;
}

std::uint32_t PsectList::add_after(std::uint32_t after) {
  TOLVEX_REQUIRE("lists", after < size_, "after");
  if (after == last_) return add_last();
  std::vector<std::uint32_t>& links = rare().links;
  if (links.empty()) {
    // The order was that of the numbers: each record's link is the next number.
    links.resize(size_);
    for (std::uint32_t n = 0; n < size_; ++n) links[n] = n + 1;
    links[last_] = none;
  }
  const std::uint32_t number = make_record();
  links.push_back(links[after]);
  links[after] = number;
  return number;
}

void PsectList::set_name(PsectRecord& record, std::string_view name) {
  TOLVEX_REQUIRE("lists", !record.name_, "named");
  const bool long_name = name.size() >= PsectRecord::long_name;
  const std::size_t prefix = long_name ? sizeof(std::uint32_t) : 0;
  TOLVEX_REQUIRE("lists", name.size() <= std::numeric_limits<std::uint32_t>::max(), "name size");
  if (prefix + name.size() > name_room_left_) add_name_piece(std::max<std::size_t>(prefix + name.size(), 128));
  if (long_name) {
    const auto size = static_cast<std::uint32_t>(name.size());
    std::memcpy(name_room_, &size, sizeof size);
    name_room_ += sizeof size;
    name_room_left_ -= sizeof size;
  }
  static constexpr char no_characters[1] = {};
  record.name_ = name.empty() ? no_characters : name_room_;
  record.name_size_ = long_name ? PsectRecord::long_name : static_cast<std::uint16_t>(name.size());
  if (name.empty()) return;
  std::memcpy(name_room_, name.data(), name.size());
  name_room_ += name.size();
  name_room_left_ -= name.size();
}

void PsectList::set_contents(PsectRecord& record, std::string_view text) {
  std::vector<std::shared_ptr<const std::string>>& texts = rare().texts;
  texts.push_back(std::make_shared<const std::string>(text));
  record.contents_ = texts.back().get();
}

std::vector<std::uint32_t> PsectList::order() const {
  std::vector<std::uint32_t> numbers;
  numbers.reserve(size_);
  for (std::uint32_t n = first(); n != none; n = next(n)) numbers.push_back(n);
  return numbers;
}

void PsectList::set_order(std::span<const std::uint32_t> order) {
  TOLVEX_REQUIRE("lists", order.size() == size_, "order");
  if (order.empty()) return;
  bool numbered = true;
  for (std::uint32_t i = 0; i < order.size(); ++i) numbered = numbered && order[i] == i;
  if (numbered) {
    if (rare_) rare_->links.clear();
    first_ = 0;
    last_ = size_ - 1;
    return;
  }
  std::vector<std::uint32_t>& links = rare().links;
  links.assign(size_, none);
  for (std::size_t i = 0; i + 1 < order.size(); ++i) links[order[i]] = order[i + 1];
  first_ = order.front();
  last_ = order.back();
}

}  // namespace tolvex
