// The psect records of a memory class, and the list that keeps them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tolvex {

class PsectList;

// A large map makes a record for each of its psects, so a record is small
// and plain: its numbers, and where its name's characters and its contents
// text are, both kept by its list. Few records have a contents text; those
// that take it over from their stem share it, and a text is never changed,
// only replaced.
struct PsectRecord {
  std::uint32_t length = 0;
  std::uint32_t link_addr = 0;
  std::uint32_t load_addr = 0;
  std::uint8_t unit = 0;  // index into unit_table; 0 = not yet known

  // The name and the contents text, if the record has them; they live as
  // long as the list that holds the record, and its copies.
  std::optional<std::string_view> name() const {
    if (!name_) return std::nullopt;
    if (name_size_ != long_name) return std::string_view(name_, name_size_);
    std::uint32_t size;
    std::memcpy(&size, name_ - sizeof size, sizeof size);
    return std::string_view(name_, size);
  }
  std::optional<std::string_view> contents() const {
    if (!contents_) return std::nullopt;
    return std::string_view(*contents_);
  }

 private:
  friend class PsectList;
  // A name's size, or long_name for one of that size or more, whose size
  // the four characters before it hold: the records stay 32 bytes.
  static constexpr std::uint16_t long_name = 0xFFFF;
  std::uint16_t name_size_ = 0;
  const char* name_ = nullptr;             // none: no name
  const std::string* contents_ = nullptr;  // none: no contents text
};

// The records of a class in the class's order. A record is known by its
// number, the order in which it was made. The records lie side by side in
// one block that grows as a whole (moving them, which their plain form
// allows), so a walk over a class reads its memory in order. Most lists only
// ever grow at their end, and then their order is that of the numbers and
// needs no links; a record put after another one, or a new order, brings in
// a link from each record to the next.
class PsectList {
 public:
  static constexpr std::uint32_t none = static_cast<std::uint32_t>(-1);

  template <bool Const>
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = PsectRecord;
    using difference_type = std::ptrdiff_t;
    using list_type = std::conditional_t<Const, const PsectList, PsectList>;
    using reference = std::conditional_t<Const, const PsectRecord&, PsectRecord&>;
    using pointer = std::conditional_t<Const, const PsectRecord*, PsectRecord*>;

    Iterator() = default;
    Iterator(list_type* list, std::uint32_t number) : list_(list), number_(number) {}
    operator Iterator<true>() const { return Iterator<true>(list_, number_); }

    reference operator*() const { return list_->at(number_); }
    pointer operator->() const { return &list_->at(number_); }
    Iterator& operator++() {
      number_ = list_->next(number_);
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const Iterator& other) const { return number_ == other.number_; }
    // The record's number.
    std::uint32_t number() const { return number_; }

   private:
    list_type* list_ = nullptr;
    std::uint32_t number_ = none;
  };
  using iterator = Iterator<false>;
  using const_iterator = Iterator<true>;

  PsectList() = default;
  // A copy has the same records, numbers and order, and shares the
  // characters and texts, which are never changed.
  PsectList(const PsectList& other);
  PsectList& operator=(const PsectList& other);
  // What is moved from is left empty.
  PsectList(PsectList&& other) noexcept;
  PsectList& operator=(PsectList&& other) noexcept;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  iterator begin() { return {this, first()}; }
  iterator end() { return {this, none}; }
  const_iterator begin() const { return {this, first()}; }
  const_iterator end() const { return {this, none}; }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }
  PsectRecord& front() { return at(first()); }
  const PsectRecord& front() const { return at(first()); }
  PsectRecord& back() { return at(last_); }
  const PsectRecord& back() const { return at(last_); }

  // The record numbered `number`, which the list must have. A reference
  // holds until the next record is made.
  PsectRecord& at(std::uint32_t number) { return records_.get()[number]; }
  const PsectRecord& at(std::uint32_t number) const { return records_.get()[number]; }
  // The number of the record after `number` in the list's order; none after
  // the last.
  std::uint32_t next(std::uint32_t number) const {
    if (!rare_ || rare_->links.empty()) return number + 1 < size_ ? number + 1 : none;
    return rare_->links[number];
  }
  // The number of the last record in order; none when empty.
  std::uint32_t last() const { return last_; }

  // A new record at the end of the order, or right after record `after`;
  // its number.
  std::uint32_t add_last();
  std::uint32_t add_after(std::uint32_t after);
  // Gives a record of this list the name; a record is named once.
  void set_name(PsectRecord& record, std::string_view name);
  // Room for `records` more records and `characters` more characters of
  // names, so that making them moves nothing. A class's records and names
  // then take one block each when they come together, as a map's do.
  void reserve(std::size_t records, std::size_t characters);
  // Gives a record of this list a new contents text, or the one another
  // record of this list has.
  void set_contents(PsectRecord& record, std::string_view text);
  static void share_contents(PsectRecord& record, const PsectRecord& from) { record.contents_ = from.contents_; }

  // The record numbers in the list's order, and that order set from them (a
  // permutation of the numbers).
  std::vector<std::uint32_t> order() const;
  void set_order(std::span<const std::uint32_t> order);

 private:
  static_assert(std::is_trivially_copyable_v<PsectRecord> && std::is_trivially_destructible_v<PsectRecord>,
                "records are moved as bytes when their block grows");
  struct Free {
    void operator()(PsectRecord* records) const { std::free(records); }
  };
  std::uint32_t first() const { return size_ == 0 ? none : first_; }
  // The record numbered size_.
  std::uint32_t make_record();
  void grow_records(std::size_t capacity);
  // A new piece for names, of at least `characters`.
  void add_name_piece(std::size_t characters);

  std::unique_ptr<PsectRecord, Free> records_;
  std::uint32_t capacity_ = 0;
  std::uint32_t size_ = 0;
  std::uint32_t first_ = 0;
  std::uint32_t last_ = none;
  // The names' characters, in pieces that never move (most lists have one),
  // and the room left in the last piece, which only this list writes.
  std::shared_ptr<const char[]> first_name_piece_;
  char* name_room_ = nullptr;
  std::size_t name_room_left_ = 0;
  std::size_t name_piece_size_ = 0;
  // What few lists need, made when one does: a map's class of a few psects
  // has none of it.
  struct Rare {
    // Empty while the order is that of the numbers; else the number after
    // each record (none after the last).
    std::vector<std::uint32_t> links;
    std::vector<std::shared_ptr<const char[]>> more_name_pieces;
    std::vector<std::shared_ptr<const std::string>> texts;
  };
  Rare& rare() {
    if (!rare_) rare_ = std::make_unique<Rare>();
    return *rare_;
  }
  std::unique_ptr<Rare> rare_;
};

}  // namespace tolvex
