// The range lists of --rom and --ram and the operations on them. The first
// line of the input is the --rom text, the second the --ram text: each is
// read as the options read it (into include and exclude lists, and into
// the classes of a real chip), and as a chip file's range value.
//
// Properties: range_subtract gives exactly what adding the free addresses
// one by one gives (the walk it stands for), on lists small enough to walk;
// every address that range_intersect keeps lies in both lists.
#include <cstdint>
#include <string>

#include "common/address_ranges.h"
#include "common/target_memory.h"
#include "driver/chip/linker_class_words.h"
#include "driver/chip/target_layout.h"
#include "driver/core/run.h"
#include "driver/core/run_end.h"
#include "tests/fuzz/fuzz_support.h"

using namespace tolvex;

namespace {

bool range_contains(std::uint32_t address, const RangeList& list) {
  for (const AddressRange& n : list)
    if (address >= n.lo && address <= n.hi) return true;
  return false;
}


constexpr std::uint64_t walk_limit = 1024;
// range_intersect compares every node with every node, and the checks look
// addresses up node by node: beyond this many pairs a case costs more time
// than it is worth.
constexpr std::size_t pair_limit = 1 << 16;

struct Lists {
  RangeList include;
  RangeList exclude;
};

Lists read_option_text(std::string_view text, std::uint32_t piece, bool merge) {
  Lists lists;
  parse_range_list(
      text, [&](std::uint32_t lo, std::uint32_t hi) { range_add(lists.include, lo, hi, piece, merge); },
      [&](std::uint32_t lo, std::uint32_t hi) { range_add(lists.exclude, lo, hi, piece, merge); });
  return lists;
}

RangeList read_chip_value(std::string_view text) {
  RangeList list;
  std::optional<std::string_view> cursor = text;
  for (std::size_t n = 0; n <= text.size(); ++n) {
    std::optional<AddressRange> range;
    if (!parse_range(cursor, range) || !range) break;
    fuzz::require(range->lo <= range->hi, "parse_range gave an upside-down range");
    range_add(list, range->lo, range->hi, 0, true);
  }
  return list;
}

// range_subtract by its definition: a copy when nothing is excluded, else
// every address of every include node that no exclude node holds, added on
// its own.
RangeList walked_subtract(const RangeList& include, const RangeList& exclude) {
  if (exclude.empty()) return include;
  RangeList out;
  for (const AddressRange& n : include)
    for (std::uint64_t a = n.lo; a <= n.hi; ++a)
      if (!range_contains(static_cast<std::uint32_t>(a), exclude))
        range_add(out, static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(a), 0, a != n.lo);
  return out;
}

void check_within(const RangeList& result, const RangeList& first, const RangeList& second, const char* what) {
  if (result.size() * (first.size() + second.size()) > pair_limit) return;
  const bool walk = range_count(result) <= walk_limit;
  for (const AddressRange& r : result) {
    fuzz::require(r.lo <= r.hi, what);
    if (walk) {
      for (std::uint64_t a = r.lo; a <= r.hi; ++a) {
        const auto address = static_cast<std::uint32_t>(a);
        fuzz::require(range_contains(address, first) && range_contains(address, second), what);
      }
    } else {
      for (std::uint32_t address : {r.lo, r.hi})
        fuzz::require(range_contains(address, first) && range_contains(address, second), what);
    }
  }
}

void check_lists(const RangeList& a, const RangeList& b) {
  for (const AddressRange& r : a) fuzz::require(r.lo <= r.hi, "range_add made an upside-down node");
  const RangeList difference = range_subtract(a, b);
  // Checks by lookup cost a scan of the lists per address.
  if (a.size() * b.size() > pair_limit || difference.size() * (a.size() + b.size()) > pair_limit) return;
  if (range_count(a) <= walk_limit) {
    fuzz::require(difference == walked_subtract(a, b), "range_subtract differs from the address walk");
  } else {
    for (const AddressRange& r : difference)
      for (std::uint32_t address : {r.lo, r.hi})
        fuzz::require(range_contains(address, a) && !range_contains(address, b), "range_subtract kept a bad address");
  }
  check_within(range_intersect(a, b), a, b, "range_intersect kept an address outside a list");
}

// The texts as --rom and --ram give them to the classes of a real chip.
void apply_options(std::string_view rom, std::string_view ram) {
  Run run;
  fuzz::quiet_messages(run);
  fuzz::initialise_quiet_run(run);
  try {
    fuzz::lay_out_real_chip(run);
    memory_range_option(run, RangeTarget::Rom, std::string(rom));
    memory_range_option(run, RangeTarget::Ram, std::string(ram));
    for (const MemorySpace& space : run.state.memory_spaces) {
      for (const MemoryClass& cls : space.classes) {
        class_available(cls);
        class_base(cls);
        class_top(cls);
      }
      space_linker_options(space);
    }
  } catch (const RunEnd&) {
    // The error limit: a normal outcome.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [rom, after_rom] = fuzz::first_line(fuzz::as_text(data, size));
  const std::string_view ram = fuzz::first_line(after_rom).first;

  for (const auto& [piece, merge] : {std::pair<std::uint32_t, bool>{0, false}, {0, true}, {0x10000, true}}) {
    const Lists first = read_option_text(rom, piece, merge);
    const Lists second = read_option_text(ram, piece, merge);
    check_lists(first.include, first.exclude);
    check_lists(second.include, first.include);
    check_lists(first.include, second.include);
  }
  check_lists(read_chip_value(rom), read_chip_value(ram));
  apply_options(rom, ram);
  return 0;
}
