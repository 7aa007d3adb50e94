// The chip-information file: lookup of one chip by name (--chip) and the
// listing of every chip (--chipinfo).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/message_sink.h"
#include "common/target_memory.h"
#include "driver/chip/chip_family.h"

namespace tolvex {

struct Run;

// CONFIG: the configuration words, in program memory addresses.
enum MemoryKey { FlashKey = 0, XdataKey, YdataKey, EepromKey, Icd2RamKey, Icd2RomKey, ConfigKey, MemoryKeyCount };

// Keys to their values in file order; keys compare without regard to case.
// A key line without a value adds the key with no value.
class ChipKeyTable {
 public:
  // Returns the key's place among the entries.
  std::size_t add(std::string_view key, std::optional<std::string_view> value);
  const std::vector<std::string>* find(std::string_view key) const;
  void clear();
  const std::vector<std::pair<std::string, std::vector<std::string>>>& entries() const { return entries_; }

 private:
  std::vector<std::pair<std::string, std::vector<std::string>>> entries_;
  // Value lists emptied by clear, for the next entries: a listing empties
  // a chip's table for every chip.
  std::vector<std::vector<std::string>> spare_;
};

struct ChipRecord {
  std::string name;  // as written in the file
  int arch = 0;      // 1 for PIC30
  ChipKeyTable common_keys;
  ChipKeyTable chip_keys;
  std::array<AddressRange, MemoryKeyCount> ranges{};  // last range of each memory key
  ChipFamily family;  // the family keys, read at the end of the section
};

// Receives every memory range as it is read.
using ChipRangeHook = std::function<void(ChipRecord&, MemoryKey, std::uint32_t lo, std::uint32_t hi)>;

using ChipCallback = std::function<int(const ChipRecord&)>;

// The chip named `name` (exactly, wherever that section is, else the one
// section whose name ends with it), or none; message 922 when there is none. A file that cannot be read
// is message 141 and ends the run with status 1.
std::optional<ChipRecord> chip_lookup(Run& run, const std::string& path, std::string_view name);
// The names of the sections of a chip-information file (its chips), as
// written and in file order, nothing else read; of an open file, as far as
// it can be read.
std::vector<std::string> chip_names(std::string_view text);
std::vector<std::string> chip_names(std::FILE* file);
// Calls `each` once per chip; a non-zero result stops the listing. The
// ranges do not reach the run's range hook: a listing ends the run.
void chip_list(Run& run, const std::string& path, const ChipCallback& each);
// The reader over the text of a chip-information file read from `path`:
// lookup of `name` when `each` is null, else listing. Reports through
// `sink` with (path, line) and hands every memory range to `hook`.
std::optional<ChipRecord> chip_read(std::string_view text, const std::string& path, std::string_view name,
                                    MessageSink& sink, const ChipRangeHook& hook, const ChipCallback* each);
// The same over an open file, read only as far as the lookup needs: to the
// end of the chip's section, or to the end of the file when no section has
// the exact name. A file that cannot
// be read is message 141 (a fatal message).
std::optional<ChipRecord> chip_read(std::FILE* file, const std::string& path, std::string_view name,
                                    MessageSink& sink, const ChipRangeHook& hook, const ChipCallback* each);
std::optional<std::string> chip_arch_name(int arch);
void print_chip_list_header();
int print_chip_line(const ChipRecord& chip);

}  // namespace tolvex
