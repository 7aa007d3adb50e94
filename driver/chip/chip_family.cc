// The family keys of the chip file. Their values are checked as their lines
// are read and taken once the section is, when the section's own values and
// the common part's are known:
//   VECTORS     30F, 33F, or the vector table LOW-HIGH (a chip without it is
//               a dsPIC30F)
//   ALTVECTORS  the alternative table LOW-HIGH, LINKER (placed by the linker
//               in program memory) or NONE
// (tables at fixed addresses end at FFFF at the latest)
//   RESERVED    the reserved words LOW-HIGH,... or NONE
//   TRAPS       the trap slots LOW-HIGH or NONE
//   CODESTART   the first address of user code
//   TBLPAG, PSVPAG, DSRPAG, DSWPAG  the page registers' addresses
// A range of slots begins at an even address and ends at an odd one.
#include "driver/chip/chip_family.h"

#include <algorithm>

#include "common/text.h"

namespace tolvex {

namespace {

enum class Key { Vectors, AltVectors, Reserved, Traps, CodeStart, Tblpag, Psvpag, Dsrpag, Dswpag };

struct FamilyKey {
  std::string_view name;
  Key key;
  const char* syntax;  // what 1028 asks for
};

constexpr FamilyKey family_keys[] = {
    {"VECTORS", Key::Vectors, "30F|33F|LOW-HIGH"},
    {"ALTVECTORS", Key::AltVectors, "LOW-HIGH (HIGH at most FFFF)|LINKER|NONE"},
    {"RESERVED", Key::Reserved, "LOW-HIGH,...|NONE"},
    {"TRAPS", Key::Traps, "LOW-HIGH|NONE"},
    {"CODESTART", Key::CodeStart, "ADDRESS"},
    {"TBLPAG", Key::Tblpag, "ADDRESS"},
    {"PSVPAG", Key::Psvpag, "ADDRESS"},
    {"DSRPAG", Key::Dsrpag, "ADDRESS"},
    {"DSWPAG", Key::Dswpag, "ADDRESS"},
};

const FamilyKey* family_key(std::string_view key) {
  for (const FamilyKey& k : family_keys)
    if (equal_ignoring_case(key, k.name)) return &k;
  return nullptr;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An even address in hexadecimal, with an optional 0x in front and nothing
// after it, within 32 bits.
std::optional<std::uint32_t> even_address(std::string_view text) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    const int digit = hex_digit(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint64_t>(digit);
    if (value > max_address) return std::nullopt;
  }
  if (value % 2 != 0) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

bool whole_slots(const AddressRange& r) { return r.lo % 2 == 0 && r.hi % 2 == 1; }

// The tables at fixed addresses lie in the first 64K of program memory.
constexpr std::uint32_t table_limit = 0xFFFF;

// The ranges of a value, each of whole slots; none when the value holds
// anything else.
std::optional<RangeList> slot_ranges(std::string_view value) {
  RangeList ranges;
  std::optional<std::string_view> cursor = value;
  for (;;) {
    std::optional<AddressRange> range;
    if (!parse_range(cursor, range)) return std::nullopt;
    if (!range) break;
    if (!whole_slots(*range)) return std::nullopt;
    ranges.push_back(*range);
  }
  if (ranges.empty()) return std::nullopt;
  return ranges;
}

std::optional<AddressRange> one_slot_range(std::string_view value) {
  const std::optional<RangeList> ranges = slot_ranges(value);
  if (!ranges || ranges->size() != 1) return std::nullopt;
  return ranges->front();
}

// One value, read. Only the members of its key are set.
struct Value {
  std::optional<VectorLayout> named;  // VECTORS=30F or 33F
  AddressRange range{};               // VECTORS, ALTVECTORS, TRAPS
  AltTable alt = AltTable::None;
  RangeList ranges;  // RESERVED
  bool none = false;  // NONE
  std::uint32_t address = 0;
};

std::optional<Value> read_value(Key key, std::string_view text) {
  Value v;
  const bool none = equal_ignoring_case(text, "NONE");
  switch (key) {
    case Key::Vectors:
      if ((v.named = named_vector_layout(text))) return v;
      if (const auto r = one_slot_range(text); r && r->lo >= 4 && r->lo < r->hi && r->hi <= table_limit) {
        v.range = *r;
        return v;
      }
      return std::nullopt;
    case Key::AltVectors:
      if (none) return v;
      if (equal_ignoring_case(text, "LINKER")) {
        v.alt = AltTable::Linker;
        return v;
      }
      if (const auto r = one_slot_range(text); r && r->hi <= table_limit) {
        v.alt = AltTable::Fixed;
        v.range = *r;
        return v;
      }
      return std::nullopt;
    case Key::Reserved:
      if (none) return v;
      if (auto r = slot_ranges(text)) {
        v.ranges = std::move(*r);
        return v;
      }
      return std::nullopt;
    case Key::Traps:
      if (none) {
        v.none = true;
        return v;
      }
      if (const auto r = one_slot_range(text)) {
        v.range = *r;
        return v;
      }
      return std::nullopt;
    default:
      if (const auto a = even_address(text)) {
        v.address = *a;
        return v;
      }
      return std::nullopt;
  }
}

bool within(const AddressRange& inner, const AddressRange& outer) { return outer.lo <= inner.lo && inner.hi <= outer.hi; }

// What the layout keys describe must hold together: a fixed alternative
// table after the vector table with as many slots, the words between them
// reserved as one range, every reserved range inside a table or between
// them, the traps in the vector table, user code past the fixed tables.
// The first key whose value does not fit, or none.
std::optional<std::string_view> misfit(const VectorLayout& v) {
  const bool fixed = v.alt == AltTable::Fixed;
  if (fixed && (v.alt_table.lo <= v.table.hi || v.alt_table.hi - v.alt_table.lo != v.table.hi - v.table.lo))
    return "ALTVECTORS";
  const AddressRange gap{v.table.hi + 1, fixed ? v.alt_table.lo - 1 : v.table.hi};
  const bool has_gap = fixed && gap.lo <= gap.hi;
  bool gap_reserved = false;
  for (const AddressRange& r : v.reserved) {
    if (has_gap && r == gap) {
      gap_reserved = true;
      continue;
    }
    if (!within(r, v.table) && !(fixed && within(r, v.alt_table))) return "RESERVED";
  }
  if (has_gap && !gap_reserved) return "RESERVED";
  if (v.traps && !within(*v.traps, v.table)) return "TRAPS";
  if (v.code_start <= v.fixed_end()) return "CODESTART";
  return std::nullopt;
}

}  // namespace

bool is_family_key(std::string_view key) { return family_key(key) != nullptr; }

void check_family_value(std::string_view key, std::string_view value, MessageSink& sink, const std::string& path,
                        unsigned line) {
  const FamilyKey* k = family_key(key);
  if (!k || read_value(k->key, value)) return;
  if (k->key == Key::Vectors)
    sink.alert(Msg::ChipUnknownVectors, value, path, line);
  else
    sink.alert(Msg::ChipBadValue, value, k->name, k->syntax, path, line);
}

ChipFamily read_chip_family(const FamilyKeyValues& values, MessageSink& sink, const std::string& path,
                            unsigned line) {
  ChipFamily family;
  // The last value of a key, read; none when the key is missing, has no
  // value (1016) or its last value is bad (reported at its line).
  const auto last = [&](const FamilyKey& k) -> std::optional<Value> {
    const std::vector<std::string>* v = values(k.name);
    if (!v) return std::nullopt;
    if (v->empty()) {
      sink.alert(Msg::ChipValueMissing, "", k.name, path, line);
      return std::nullopt;
    }
    if (v->size() > 1) sink.alert(Msg::ChipKeyRepeated, k.name, path, line);
    return read_value(k.key, v->back());
  };
  std::optional<Value> given[std::size(family_keys)];
  for (std::size_t i = 0; i < std::size(family_keys); ++i) given[i] = last(family_keys[i]);
  const auto value_of = [&](Key key) -> const std::optional<Value>& { return given[static_cast<std::size_t>(key)]; };

  VectorLayout& v = family.vectors;
  if (const auto& table = value_of(Key::Vectors)) {
    if (table->named) {
      v = *table->named;
    } else {
      v.table = table->range;
      v.alt = AltTable::None;
      v.reserved.clear();
    }
  }
  if (const auto& alt = value_of(Key::AltVectors)) {
    v.alt = alt->alt;
    v.alt_table = alt->alt == AltTable::Fixed ? alt->range : AddressRange{};
  }
  if (const auto& reserved = value_of(Key::Reserved)) v.reserved = reserved->ranges;
  if (const auto& traps = value_of(Key::Traps)) {
    if (traps->none)
      v.traps.reset();
    else
      v.traps = traps->range;
  }
  const auto& code_start = value_of(Key::CodeStart);
  v.code_start = code_start ? code_start->address : v.fixed_end() + 1;
  if (const std::optional<std::string_view> key = misfit(v)) {
    sink.alert(Msg::ChipLayoutMisfit, *key, path, line);
    v = dspic30f_vectors();
  }

  PageRegisters& pages = family.pages;
  if (const auto& tblpag = value_of(Key::Tblpag)) pages.tblpag = tblpag->address;
  const auto& psvpag = value_of(Key::Psvpag);
  const auto& dsrpag = value_of(Key::Dsrpag);
  const auto& dswpag = value_of(Key::Dswpag);
  if (psvpag) pages.psvpag = psvpag->address;
  if (dsrpag) {
    // Paged data space: constants are mapped through DSRPAG alone.
    pages.dsrpag = dsrpag->address;
    if (psvpag) sink.alert(Msg::ChipLayoutMisfit, "PSVPAG", path, line);
    pages.psvpag.reset();
  }
  if (dswpag) {
    if (dsrpag)
      pages.dswpag = dswpag->address;
    else
      sink.alert(Msg::ChipLayoutMisfit, "DSWPAG", path, line);
  }

  const std::vector<std::string>* ydata = values("YDATA");
  family.y_memory = ydata && !ydata->empty();
  return family;
}

}  // namespace tolvex
