// What sets a chip's family apart, as the keys of its section give it: the
// interrupt vector layout, the page registers the start-up module uses, and
// whether it has Y data memory.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/message_sink.h"
#include "driver/chip/vector_layout.h"

namespace tolvex {

// Special function registers the start-up module writes: TBLPAG for
// reading program memory and, to map constants into data memory, either
// PSVPAG (with the PSV bit of CORCON) or, on the parts with paged data
// space, DSRPAG.
struct PageRegisters {
  std::uint32_t tblpag = 0x32;
  std::optional<std::uint32_t> psvpag = 0x34;
  std::optional<std::uint32_t> dsrpag;
  std::optional<std::uint32_t> dswpag;
  bool operator==(const PageRegisters&) const = default;
};

struct ChipFamily {
  VectorLayout vectors;
  PageRegisters pages;
  bool y_memory = true;  // a YDATA key is given (a PIC24 has none)
  bool operator==(const ChipFamily&) const = default;
};

// Whether a key is one of the family keys: VECTORS, ALTVECTORS, RESERVED,
// TRAPS, CODESTART, TBLPAG, PSVPAG, DSRPAG, DSWPAG.
bool is_family_key(std::string_view key);
// Checks one value of a family key as its line is read: message 1027 (an
// unknown VECTORS value) or 1028 (any other bad value) at that line.
void check_family_value(std::string_view key, std::string_view value, MessageSink& sink, const std::string& path,
                        unsigned line);

// A key's values in file order: the chip's section's, else the common
// part's; none when neither has the key.
using FamilyKeyValues = std::function<const std::vector<std::string>*(std::string_view key)>;

// The family the keys describe, once the section is read: the last value of
// each key counts (a bad one leaves the key's default, its line has been
// reported). A key without value is message 1016, a key given twice 1019,
// and values that do not fit together 1029; the messages name `line`, where
// the section ends. A layout that does not fit together is the dsPIC30F one.
ChipFamily read_chip_family(const FamilyKeyValues& values, MessageSink& sink, const std::string& path,
                            unsigned line);

}  // namespace tolvex
