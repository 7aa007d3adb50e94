// A set of flags of one enumeration whose members are single bits.
#pragma once

#include <type_traits>

namespace tolvex {

template <class E>
class FlagSet {
  static_assert(std::is_enum_v<E>);

 public:
  using Bits = std::underlying_type_t<E>;

  constexpr FlagSet() = default;
  constexpr FlagSet(E flag) : bits_(static_cast<Bits>(flag)) {}  // NOLINT: one flag is a set
  // Bits as an option stores them, including bits no member names.
  static constexpr FlagSet from_bits(Bits bits) {
    FlagSet set;
    set.bits_ = bits;
    return set;
  }

  constexpr Bits bits() const { return bits_; }
  constexpr bool has(E flag) const { return (bits_ & static_cast<Bits>(flag)) != 0; }
  constexpr bool has_all(FlagSet other) const { return (bits_ & other.bits_) == other.bits_; }
  constexpr bool has_any(FlagSet other) const { return (bits_ & other.bits_) != 0; }
  constexpr bool any() const { return bits_ != 0; }
  constexpr bool none() const { return bits_ == 0; }

  constexpr FlagSet& set(FlagSet other) {
    bits_ |= other.bits_;
    return *this;
  }
  constexpr FlagSet& reset(FlagSet other) {
    bits_ &= static_cast<Bits>(~other.bits_);
    return *this;
  }

  friend constexpr FlagSet operator|(FlagSet a, FlagSet b) { return from_bits(a.bits_ | b.bits_); }
  friend constexpr FlagSet operator&(FlagSet a, FlagSet b) { return from_bits(a.bits_ & b.bits_); }
  constexpr FlagSet& operator|=(FlagSet other) { return set(other); }
  friend constexpr bool operator==(FlagSet a, FlagSet b) = default;

 private:
  Bits bits_ = 0;
};

}  // namespace tolvex
