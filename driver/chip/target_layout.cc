// The dsPIC memory layout: the chip's ranges become classes of the program,
// data and EEPROM spaces; every program also has the vector tables, the
// configuration words and the window that maps constants into data memory.
#include "driver/chip/target_layout.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "driver/chip/linker_class_words.h"
#include "driver/core/run.h"
#include "driver/pipeline/command.h"

namespace tolvex {

namespace {

constexpr std::uint32_t flash_piece = 0x10000;
// Where constants are mapped into data memory (class MCONST).
constexpr AddressRange mapped_window{0x8100, 0x8FFF};
constexpr int unit_bit = 1, unit_byte = 2, unit_word = 3;

std::string hex_word(const char* format, std::uint32_t value) {
  char buf[128];
  std::snprintf(buf, sizeof buf, format, static_cast<unsigned>(value));
  return buf;
}

MemoryClass& program_class(Run& run, const char* name, int unit) {
  return space_class(*run.state.program_space, name, unit);
}

MemoryClass& data_class(Run& run, const char* name, int unit) {
  return space_class(*run.state.data_space, name, unit);
}

// The class of that name in the space itself, none when it has none.
MemoryClass* class_of(MemorySpace& space, std::string_view name) {
  for (MemoryClass& cls : space.classes)
    if (cls.name == name) return &cls;
  return nullptr;
}

struct PsectRow {
  const char* psect;
  const char* cls;
  int unit;
  const char* contents;
};

constexpr PsectRow psect_contents[] = {
    {"text", "CODE", unit_word, "Program and library code"},
    {"ctext", "NEARCODE", unit_word, "Function entry code"},
    {"init", "CODE", unit_word, "RAM clear and copy code"},
    {"reset_vec", "VECTORS", unit_word, "Reset vector"},
    {"powerup", "VECTORS", unit_word, "User-defined power up code"},
    {"vectors", "VECTORS", unit_word, "Interrupt Vectors"},
    {"altvectors", "ALTVECTOR", unit_word, "Alternative Vectors"},
    {"config", "CONFIG", unit_word, "User-programmed CONFIG bits"},
    {"mconst", "MCONST", unit_byte, "Mapped constant data"},
    {"const", "NEARCODE", unit_byte, "Strings and constant data"},
    {"idata", "NEARCODE", unit_byte, "Initialized data"},
    {"data", "XDATA", unit_byte, "RAM initialized data"},
    {"bss", "XDATA", unit_byte, "RAM variables"},
    {"temp", "XDATA", unit_byte, "Temporary RAM data"},
    {"nvram", "XDATA", unit_byte, "Persistent RAM data"},
    {"bitbss", "XDATA", unit_bit, "Bit variables"},
    {"nvbit", "XDATA", unit_bit, "Persistent bit variables"},
    {"yidata", "NEARCODE", unit_byte, "Y Initialized data"},
    {"ydata", "YDATA", unit_byte, "Y RAM initialized data"},
    {"ybss", "YDATA", unit_byte, "Y RAM variables"},
    {"ybitbss", "YDATA", unit_bit, "Y Bit variables"},
    {"ynvbit", "YDATA", unit_bit, "Y Persistent bit variables"},
    {"ynvram", "YDATA", unit_byte, "Y Persistent RAM data"},
};

// The class that a --rom or --ram range changes.
MemoryClass* option_class(Run& run, RangeTarget target, int unit_when_new) {
  if (target == RangeTarget::Rom && run.state.program_space) return &program_class(run, "CODE", unit_when_new);
  if (target == RangeTarget::Ram && run.state.data_space) return &data_class(run, "XDATA", unit_when_new);
  return nullptr;
}

// The --rom and --ram ranges go into their lists together: a command line
// may hold a hundred thousand of them, and one range_add each would scan
// lists of that length. The nodes are those that range_add would leave.
void apply_option_ranges(Run& run) {
  std::vector<std::pair<RangeList*, RangeAdder>> adders;
  for (const TargetState::OptionRange& r : run.target.option_ranges) {
    RangeList* list = r.exclude ? r.cls->exclude.get() : &r.cls->include;
    if (!list) {
      class_add_range(*r.cls, 1, r.range.lo, r.range.hi, 0);  // stops: a class without its exclude list
      continue;
    }
    auto it = std::find_if(adders.begin(), adders.end(), [list](const auto& a) { return a.first == list; });
    if (it == adders.end()) it = adders.insert(adders.end(), {list, RangeAdder(*list)});
    it->second.add(r.range.lo, r.range.hi, true);
  }
  for (const auto& [list, adder] : adders) *list = adder.list();
  run.target.option_ranges.clear();
}

}  // namespace

const ChipFamily& selected_family(const Run& run) {
  static const ChipFamily dspic30f;
  return run.state.chip ? run.state.chip->family : dspic30f;
}

void config_space_init(Run& run) {
  MemorySpace& space = space_new(run.state.memory_spaces, "config", "Config bits", unit_byte);
  run.target.config_space = &space;
  class_add_range(space_class(space, "CONFIG", unit_word), 0, 0x1F00000, 0x1F0001C, 0);
}

void chip_range_to_layout(Run& run, ChipRecord&, MemoryKey key, std::uint32_t lo, std::uint32_t hi) {
  if (!run.state.program_space || !run.state.data_space) return;  // no layout to fill yet
  TargetState& t = run.target;
  // The classes come in the order of the file's keys; each is looked up at
  // its key's first range only (a listing hands over every chip's ranges).
  RangeList*& class_list = t.chip_class_lists[static_cast<std::size_t>(key)];
  RangeList* list = nullptr;
  std::uint32_t piece = 0;
  switch (key) {
    case FlashKey:
      // FLASH is cut into 64K pieces so no psect is placed across a page.
      if (!class_list) class_list = &program_class(run, "CODE", unit_word).include;
      list = class_list;
      piece = flash_piece;
      break;
    case XdataKey:
      if (!class_list) class_list = &data_class(run, "XDATA", unit_byte).include;
      list = class_list;
      break;
    case YdataKey:
      if (!class_list) class_list = &data_class(run, "YDATA", unit_byte).include;
      list = class_list;
      break;
    case EepromKey:
      if (!t.eeprom_space) t.eeprom_space = &space_new(run.state.memory_spaces, "data", "EEPROM data", unit_byte);
      if (!class_list) class_list = &space_class(*t.eeprom_space, "EEPROM", unit_word).include;
      list = class_list;
      break;
    case Icd2RamKey:
      list = &t.icd2_ram;
      break;
    case Icd2RomKey:
      list = &t.icd2_rom;
      break;
    case ConfigKey:
      list = &t.config;
      break;
    default:
      return;
  }
  t.chip_ranges.push_back({list, AddressRange{lo, hi}, piece});
}

void place_chip_ranges(Run& run) {
  TargetState& t = run.target;
  struct ListAdder {
    RangeList* list;
    RangeAdder adder;
    bool empty;  // whether the list holds no node yet
  };
  std::vector<ListAdder> adders;
  for (const TargetState::ReadRange& r : t.chip_ranges) {
    auto it = std::find_if(adders.begin(), adders.end(), [&r](const ListAdder& a) { return a.list == r.list; });
    if (it == adders.end()) it = adders.insert(adders.end(), {r.list, RangeAdder(*r.list), r.list->empty()});
    // The debugger's lists take ranges as range_add without merging does;
    // the classes as class_add_range: merged when not cut into pieces, and
    // cut only when the list is still empty.
    const bool class_list = r.list != &t.icd2_ram && r.list != &t.icd2_rom && r.list != &t.config;
    const bool merge = class_list && r.piece == 0;
    if (r.piece != 0 && it->empty) {
      for (std::uint64_t lo = r.range.lo; lo <= r.range.hi; lo += r.piece) {
        const std::uint64_t hi = std::min<std::uint64_t>(lo + r.piece - 1, r.range.hi);
        it->adder.add(static_cast<std::uint32_t>(lo), static_cast<std::uint32_t>(hi), false);
      }
    } else {
      it->adder.add(r.range.lo, r.range.hi, merge);
    }
    it->empty = false;
  }
  for (const ListAdder& a : adders) *a.list = a.adder.list();
  t.chip_ranges.clear();
}

void target_layout(Run& run) {
  SpaceChain& chain = run.state.memory_spaces;
  TargetState& t = run.target;
  const VectorLayout& vectors = selected_vector_layout(run);
  place_chip_ranges(run);
  apply_option_ranges(run);

  t.mapped_space = &space_new(chain, "data", "Mapped data", unit_byte);
  class_add_range(space_class(*t.mapped_space, "MCONST", unit_byte), 0, mapped_window.lo, mapped_window.hi, 0);

  // The reset vector and the vector table; a fixed alternative table with
  // the reserved words before it. A table the linker places lies in CODE,
  // and a chip without one has no alternative vectors at all.
  t.vectors_space = &space_new(chain, "vectors", "Interrupt Vectors", unit_word);
  if (vectors.alt == AltTable::Fixed) t.altvectors_space = &space_new(chain, "altvectors", "Alternative Vectors", unit_word);
  class_add_range(space_class(*t.vectors_space, "VECTORS", unit_word), 0, 0, vectors.table.hi, 0);
  if (t.altvectors_space)
    class_add_range(space_class(*t.altvectors_space, "ALTVECTOR", unit_word), 0, vectors.altvectors_base(),
                    vectors.alt_table.hi, 0);

  // Configuration words the chip names take the place of the fixed range.
  if (!t.config.empty() && t.config_space) {
    MemoryClass& config = space_class(*t.config_space, "CONFIG", unit_word);
    class_clear_ranges(config);
    for (const AddressRange& r : t.config) class_add_range(config, 0, r.lo, r.hi, 0);
  }

  if (run.state.program_space) {
    MemoryClass& nearcode = program_class(run, "NEARCODE", unit_word);
    class_add_range(nearcode, 0, 0, 0xFFFF, 0);
    MemoryClass& code = program_class(run, "CODE", 0);
    class_add_range(code, 1, 0, vectors.table.hi, 0);
    // User code starts past the tables at fixed addresses, or later.
    if (vectors.code_start > vectors.fixed_end() + 1)
      class_add_range(code, 1, vectors.fixed_end() + 1, vectors.code_start - 1, 0);
    // NEARCODE is the part of the first 64K that is FLASH, and whatever is
    // taken out of CODE from now on is taken out of NEARCODE too.
    class_restrict(nearcode, code, true);
    // Configuration words in flash are no code memory.
    for (const AddressRange& r : t.config) class_add_range(code, 1, r.lo, r.hi, 0);
  }

  // No variable goes where the constants are mapped (data memory above
  // 7FFF on the larger parts).
  if (run.state.data_space) {
    for (const char* name : {"XDATA", "YDATA"}) {
      MemoryClass* cls = class_of(*run.state.data_space, name);
      if (!cls) continue;
      const bool overlaps = std::any_of(cls->include.begin(), cls->include.end(), [](const AddressRange& r) {
        return r.lo <= mapped_window.hi && mapped_window.lo <= r.hi;
      });
      if (overlaps) class_add_range(*cls, 1, mapped_window.lo, mapped_window.hi, 0);
    }
  }

  if (run.settings.debugger == Debugger::Icd2 && run.state.program_space && run.state.data_space) {
    // A chip without Y memory (a PIC24) gets no YDATA class from the
    // reservation.
    MemoryClass* xdata = class_of(*run.state.data_space, "XDATA");
    MemoryClass* ydata = class_of(*run.state.data_space, "YDATA");
    for (const AddressRange& r : t.icd2_ram) {
      for (MemoryClass* cls : {xdata, ydata})
        if (cls) class_add_range(*cls, 1, r.lo, r.hi, 0);
    }
    for (const AddressRange& r : t.icd2_rom) {
      class_add_range(program_class(run, "CODE", 0), 1, r.lo, r.hi, 0);
      class_add_range(program_class(run, "NEARCODE", 0), 1, r.lo, r.hi, 0);
    }
  }

  if (run.settings.runtime.has_all(RuntimeItems(RuntimeItem::VecInit) | RuntimeItem::VecReset)) run.diag.alert(Msg::VectorFillsBoth);
}

void reserve_altvectors(Run& run) {
  if (!run.target.altvectors_used || !run.state.program_space) return;
  const VectorLayout& vectors = selected_vector_layout(run);
  if (vectors.alt != AltTable::Fixed) return;
  if (MemoryClass* code = find_class(run.state.memory_spaces, "CODE", run.state.program_space))
    class_add_range(*code, 1, vectors.altvectors_base(), vectors.alt_table.hi, 0);
}

void layout_linker_options(const Run& run, Command& args) {
  const SpaceChain& chain = run.state.memory_spaces;
  const TargetState& t = run.target;
  for (MemorySpace* space : {t.config_space, t.vectors_space, t.altvectors_space}) {
    if (!space) continue;
    for (std::string& word : space_linker_options(*space)) args.add_settable(std::move(word));
  }
  const VectorLayout& vectors = selected_vector_layout(run);
  std::string reset_vec = hex_word("-preset_vec=0h,vectors=%Xh", vectors.table.lo);
  if (vectors.alt == AltTable::Fixed) reset_vec += hex_word(",altvectors=%Xh", vectors.altvectors_base());
  args.add_settable(std::move(reset_vec));
  args.add_settable(std::string("-pconfig=CONFIG"));
  args.add_settable(hex_word("-pconst=%Xh,strings", vectors.const_base(t.altvectors_used)));
  for (const char* word : {"-pinit=CODE", "-pend_init=init", "-ppowerup=CODE", "-pidata=NEARCODE",
                           "-pyidata=NEARCODE"})
    args.add_settable(std::string(word));

  // A class that does not exist, or has no usable memory, has no address to
  // give: its option is left out rather than pointing the linker at a
  // made-up one.
  const auto find = [&chain](const char* name, const MemorySpace* from) -> const MemoryClass* {
    const MemoryClass* cls = from ? find_class(chain, name, from) : nullptr;
    return cls && class_available(*cls) != 0 ? cls : nullptr;
  };
  if (const MemoryClass* x = find("XDATA", run.state.data_space))
    args.add_settable(hex_word("-pbss=0%Xh,bitbss,nvram,nvbit,data,stack", class_base(*x)));
  if (const MemoryClass* y = find("YDATA", run.state.data_space))
    args.add_settable(hex_word("-pybss=0%Xh,ybitbss,ydata,ynvram,ynvbit", class_base(*y)));
  // The heap grows down from the word after X memory, which a class that
  // reaches the top of the address space does not have.
  if (const MemoryClass* x = find("XDATA", run.state.data_space); x && class_top(*x) != max_address)
    args.add_settable(hex_word("-pheap=-0%Xh", class_top(*x) + 1));
  if (const MemoryClass* m = find("MCONST", run.state.program_space))
    args.add_settable(hex_word("-pmconst=0%Xh,mstrings", class_base(*m)));
  if (t.eeprom_space) {
    if (const MemoryClass* e = find("EEPROM", t.eeprom_space))
      args.add_settable(hex_word("-peeprom=0%Xh", class_base(*e)));
  }
  for (const char* word : {"-DCODE=2", "-DNEARCODE=2", "-DVECTORS=2", "-DALTVECTOR=2"})
    args.add_settable(std::string(word));
}

void describe_psects(Run& run) {
  SpaceChain& chain = run.state.memory_spaces;
  const bool altvectors_in_code = selected_vector_layout(run).alt == AltTable::Linker;
  for (const PsectRow& row : psect_contents) {
    // An alternative table the linker places is part of CODE.
    const std::string_view cls = altvectors_in_code && row.psect == std::string_view("altvectors") ? "CODE" : row.cls;
    const MemorySpace* from = run.state.program_space;
    if (cls == "MCONST") from = run.target.mapped_space;
    if (cls == "XDATA" || cls == "YDATA") from = run.state.data_space;
    if (!from) continue;
    class_record_psect(find_class(chain, cls, from), row.psect, row.unit, row.contents, 0, 0, 0);
  }
}

void option_range_add(Run& run, RangeTarget target, std::uint32_t lo, std::uint32_t hi) {
  const int unit = target == RangeTarget::Rom ? unit_word : unit_byte;
  if (MemoryClass* cls = option_class(run, target, unit))
    run.target.option_ranges.push_back({cls, false, AddressRange{lo, hi}});
}

void option_range_remove(Run& run, RangeTarget target, std::uint32_t lo, std::uint32_t hi) {
  if (MemoryClass* cls = option_class(run, target, 0))
    run.target.option_ranges.push_back({cls, true, AddressRange{lo, hi}});
}

void memory_range_option(Run& run, RangeTarget target, const std::string& text) {
  const bool ok = parse_range_list(
      text, [&](std::uint32_t lo, std::uint32_t hi) { option_range_add(run, target, lo, hi); },
      [&](std::uint32_t lo, std::uint32_t hi) { option_range_remove(run, target, lo, hi); });
  if (!ok) run.diag.alert(Msg::UnknownKeyword, text);
}

}  // namespace tolvex
