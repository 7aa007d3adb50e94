// The chip-information file, with the memory layout and the linker words
// made from the chip found. The first line of the input is the chip name to
// look up (after a tab, "i" selects the ICD2 debugger); the rest is the file.
// The file is also listed as --chipinfo lists it, and its chip names are
// read for the hint after an unknown chip, with the name's closest ones.
//
// Properties:
// - the chip found is the one a simple model of the lookup names: the first
//   section with exactly the name (without regard to case), else the only
//   section whose longer name ends with it, else none;
// - every class word (-ACLASS=LOW-HIGH,...) names ranges with LOW <= HIGH
//   inside the 32-bit address space (a group LOW-HIGHxN included), and no
//   address twice;
// - a placement word names an address of its class: -pbss one of XDATA,
//   -pybss one of YDATA, and -pheap the word after one of XDATA;
// - no chip name read for the hint is empty, and the hint names at most its
//   limit of them, each one of those names.
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/target_memory.h"
#include "driver/chip/chip_file.h"
#include "driver/chip/chip_name_hint.h"
#include "driver/chip/linker_class_words.h"
#include "driver/chip/target_layout.h"
#include "driver/core/run.h"
#include "driver/core/run_end.h"
#include "driver/pipeline/command.h"
#include "tests/fuzz/fuzz_support.h"

using namespace tolvex;

namespace {

const std::string chip_path = "chip.ini";

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// The section names of the file in order, its lines cut as the reader cuts
// them: at most 255 characters, CR LF read as one newline, nothing after a
// NUL; leading white space skipped.
std::vector<std::string> section_names(std::string_view text) {
  std::vector<std::string> names;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::string_view rest = text.substr(pos, 256);
    const std::size_t lf = rest.find('\n');
    std::string line;
    if (lf != std::string_view::npos && lf > 0 && rest[lf - 1] == '\r' && lf - 1 < 255) {
      line = std::string(rest.substr(0, lf - 1)) + "\n";
      pos += lf + 1;
    } else if (lf != std::string_view::npos && lf < 255) {
      line = std::string(rest.substr(0, lf + 1));
      pos += lf + 1;
    } else {
      line = std::string(rest.substr(0, 255));
      pos += line.size();
    }
    line = line.substr(0, line.find('\0'));
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || (line[i] >= '\t' && line[i] <= '\r'))) ++i;
    if (i == line.size() || line[i] != '[') continue;
    ++i;
    while (i < line.size() && (line[i] == '[' || line[i] == ']')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != '[' && line[i] != ']' && line[i] != '\n') ++i;
    names.push_back(line.substr(start, i - start));
  }
  return names;
}

// The lookup as a model: the exact name first, then the only tail. A
// nameless header before the decision ends the lookup (message 1024), so
// the model has no answer then.
struct ModelAnswer {
  bool decided = true;
  std::optional<std::string> chip;
};
ModelAnswer model_lookup(std::string_view file, std::string_view name) {
  std::vector<std::string> tails;
  for (const std::string& section : section_names(file)) {
    if (section.empty()) return {false, std::nullopt};
    if (same_ignoring_case(section, name)) return {true, section};
    if (name.size() < section.size() && same_ignoring_case(section.substr(section.size() - name.size()), name))
      tails.push_back(section);
  }
  if (tails.size() == 1) return {true, tails.front()};
  return {true, std::nullopt};
}

// "0<hex>h" as the layout writes an address.
std::optional<std::uint64_t> address_of(std::string_view text) {
  if (text.size() < 3 || text.front() != '0' || text.back() != 'h') return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text.substr(1, text.size() - 2)) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint64_t>(digit);
    if (value > max_address) return std::nullopt;
  }
  return value;
}

bool holds(const std::vector<AddressRange>& ranges, std::uint64_t address) {
  return std::any_of(ranges.begin(), ranges.end(),
                     [address](const AddressRange& r) { return r.lo <= address && address <= r.hi; });
}

void check_linker_words(const Command& args) {
  std::map<std::string, std::vector<AddressRange>> classes;
  std::map<std::string, std::uint64_t> placed;
  for (const CommandWord& w : args.words) {
    const std::string& word = w.text;
    fuzz::require(!word.empty(), "empty linker word");
    if (word.rfind("-A", 0) == 0) {
      const std::size_t eq = word.find('=');
      fuzz::require(eq != std::string::npos && eq > 2, "class word without a class", word);
      std::vector<AddressRange>& ranges = classes[word.substr(2, eq - 2)];
      fuzz::require(ranges.empty(), "class named in two words", word);
      std::size_t at = eq + 1;
      while (at <= word.size()) {
        std::size_t comma = word.find(',', at);
        if (comma == std::string::npos) comma = word.size();
        const std::string item = word.substr(at, comma - at);
        const std::size_t dash = item.find('-');
        const std::size_t times = item.find('x');
        fuzz::require(dash != std::string::npos, "class range without a dash", word);
        const auto lo = address_of(item.substr(0, dash));
        const auto hi = address_of(item.substr(dash + 1, times == std::string::npos ? times : times - dash - 1));
        fuzz::require(lo && hi && *lo <= *hi, "class range not LOW <= HIGH within 32 bits", word);
        std::uint64_t count = 1;
        if (times != std::string::npos) count = std::stoull(item.substr(times + 1));
        const std::uint64_t size = *hi - *lo + 1;
        fuzz::require(count >= 1 && *lo + count * size - 1 <= max_address, "class group beyond the address space",
                      word);
        for (std::uint64_t k = 0; k < count; ++k)
          ranges.push_back({static_cast<std::uint32_t>(*lo + k * size), static_cast<std::uint32_t>(*hi + k * size)});
        at = comma + 1;
      }
      std::vector<AddressRange> sorted = ranges;
      std::sort(sorted.begin(), sorted.end(), [](const AddressRange& a, const AddressRange& b) { return a.lo < b.lo; });
      for (std::size_t i = 1; i < sorted.size(); ++i)
        fuzz::require(sorted[i].lo > sorted[i - 1].hi, "class word names an address twice", word);
    }
    for (const char* psect : {"-pbss=", "-pybss=", "-pheap=-"}) {
      if (word.rfind(psect, 0) != 0) continue;
      const std::string rest = word.substr(std::string_view(psect).size());
      const auto address = address_of(rest.substr(0, rest.find(',')));
      fuzz::require(address.has_value(), "placement word without an address within 32 bits", word);
      placed[psect] = *address;
    }
  }
  for (const auto& [psect, address] : placed) {
    const bool heap = psect == "-pheap=-";
    const auto& ranges = classes[psect == "-pybss=" ? "YDATA" : "XDATA"];
    fuzz::require(address != 0 || !heap, "heap placed at the word after the top of the address space");
    fuzz::require(holds(ranges, heap ? address - 1 : address), "placement word outside its class", psect);
  }
}

void look_up(std::string_view name, std::string_view file, bool icd2) {
  Run run;
  fuzz::quiet_messages(run);
  fuzz::initialise_quiet_run(run);
  if (icd2) run.settings.debugger = Debugger::Icd2;
  const ModelAnswer model = model_lookup(file, name);
  try {
    run.state.chip = chip_read(file, chip_path, name, run.diag, run.chip_range_hook, nullptr);
  } catch (const RunEnd&) {
    // A fatal message about the file: a normal outcome, with no answer to
    // compare.
    return;
  }
  if (model.decided) {
    fuzz::require(run.state.chip.has_value() == model.chip.has_value(), "lookup finds a chip the model does not",
                  name);
    if (model.chip) fuzz::require(run.state.chip->name == *model.chip, "lookup finds another chip", *model.chip);
  }
  if (!run.state.chip) return;
  try {
    target_layout(run);
    // What the final link stage asks of the layout, in its order.
    run.target.altvectors_used = true;
    reserve_altvectors(run);
    Command args(PassId::Lnkr);
    for (MemorySpace* space : {run.state.program_space, run.state.data_space})
      for (std::string& word : space_linker_options(*space)) args.add_settable(std::move(word));
    layout_linker_options(run, args);
    check_linker_words(args);
    describe_psects(run);
    space_available(*run.state.program_space);
    space_available(*run.state.data_space);
  } catch (const RunEnd&) {
  }
}

void list(std::string_view file) {
  Run run;
  fuzz::quiet_messages(run);
  fuzz::initialise_quiet_run(run);
  const ChipCallback each = [](const ChipRecord& chip) {
    fuzz::require(!chip.name.empty(), "chip listed without a name");
    for (const AddressRange& r : chip.ranges) fuzz::require(r.lo <= r.hi, "chip range upside down");
    return 0;
  };
  try {
    chip_read(file, chip_path, "", run.diag, run.chip_range_hook, &each);
  } catch (const RunEnd&) {
  }
}

void hint(std::string_view name, std::string_view file) {
  const std::vector<std::string> names = chip_names(file);
  for (const std::string& chip : names) fuzz::require(!chip.empty(), "a chip name that is empty");
  const std::vector<std::string> closest = closest_chip_names(name, names);
  fuzz::require(closest.size() <= chip_hint_limit, "more names in the hint than the limit");
  for (const std::string& chip : closest)
    fuzz::require(std::find(names.begin(), names.end(), chip) != names.end(), "a hint that names no chip of the file");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [params, file] = fuzz::first_line(fuzz::as_text(data, size));
  const auto tab = params.find('\t');
  const std::string_view name = params.substr(0, tab);
  const bool icd2 = tab != std::string_view::npos && params.substr(tab).find('i') != std::string_view::npos;
  look_up(name, file, icd2);
  list(file);
  hint(name, file);
  return 0;
}
