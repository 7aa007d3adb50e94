// Address range lists: intervals of target addresses, the operations on
// them and their text forms. Ranges are kept as intervals: the cost of an
// operation depends on the number of nodes, never on the number of addresses.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace tolvex {

// The highest target address.
inline constexpr std::uint32_t max_address = 0xFFFFFFFFu;

struct AddressRange {
  std::uint32_t lo = 0;
  std::uint32_t hi = 0;  // inclusive
  bool operator==(const AddressRange&) const = default;
};

// Nodes in the order range_add leaves them (ascending lo). Nodes may touch or
// overlap: range_add merges into at most one node.
using RangeList = std::vector<AddressRange>;

void range_add(RangeList& list, std::uint32_t lo, std::uint32_t hi, std::uint32_t piece, bool merge);

// Adds whole ranges (piece 0) to a copy of a list with range_add's rules,
// leaving exactly the nodes that one range_add per range would, but in
// logarithmic time per range where range_add scans the list: for many
// ranges into one list. list() gives the nodes.
class RangeAdder {
 public:
  explicit RangeAdder(const RangeList& list);
  void add(std::uint32_t lo, std::uint32_t hi, bool merge);
  RangeList list() const;

 private:
  using Nodes = std::map<std::uint32_t, std::uint32_t>;
  void extend(Nodes::iterator record, std::uint32_t hi);
  void lower(Nodes::iterator node, std::uint32_t lo);
  void insert(std::uint32_t lo, std::uint32_t hi, std::uint32_t reach);

  Nodes nodes_;     // lo -> hi, in list order
  Nodes frontier_;  // hi -> lo of every node that ends above all nodes before it
  // A list that is not in the order range_add leaves (ascending lo, every
  // node lo <= hi) goes through range_add itself.
  std::optional<RangeList> unordered_;
};
RangeList range_subtract(const RangeList& include, const RangeList& exclude);
RangeList range_intersect(const RangeList& first, const RangeList& second);
// Sum of hi - lo + 1 over the nodes (64 bits: a full 32-bit space fits).
std::uint64_t range_count(const RangeList& list);

// Reads the next range of a range value ("0-7FF,800-FFF"). `cursor` is the
// rest of the value, none when used up. Returns false on a malformed range
// (cursor unchanged); true with range none at the end.
bool parse_range(std::optional<std::string_view>& cursor, std::optional<AddressRange>& range);
// "<+|->lo-hi<,...>": calls add or remove for each range in order.
bool parse_range_list(std::string_view text,
                      const std::function<void(std::uint32_t, std::uint32_t)>& add,
                      const std::function<void(std::uint32_t, std::uint32_t)>& remove);

}  // namespace tolvex
