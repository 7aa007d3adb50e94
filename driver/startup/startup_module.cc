// The run-time start-up module: the reset vector, the vector tables, the
// stack set-up, the clearing of uninitialised data and the copying of
// initialised data, sized from the linker's symbol file.
#include "driver/startup/startup_module.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/target_memory.h"
#include "common/text.h"
#include "driver/chip/target_layout.h"
#include "driver/core/file_names.h"
#include "driver/core/run.h"
#include "driver/startup/vector_table.h"

namespace tolvex {

StartupSymbols startup_symbol_table(const VectorLayout& vectors) {
  StartupSymbols table;
  for (const char* name :
       {"__Lpowerup", "__Hpowerup", "__Lconst", "__Hconst", "__Lbss", "__Hbss", "__Lbitbss", "__Hbitbss",
        "__Lybss", "__Hybss", "__Lybitbss", "__Hybitbss", "__Ldata", "__Hdata", "__Lydata", "__Hydata"})
    table.emplace(name, 0);
  for (unsigned address = vectors.table.lo; address <= vectors.last_named(); address += 2) {
    std::string name = "vector_";
    append_hex(name, address);
    table.emplace(std::move(name), 0);
  }
  return table;
}

std::uint32_t startup_symbol(const Run& run, std::string_view name) {
  auto it = run.startup.symbols.find(name);
  return it == run.startup.symbols.end() ? 0 : it->second;
}

namespace {

// value(H) - value(L) in unsigned 32-bit arithmetic.
std::uint32_t area_size(const Run& run, const char* low, const char* high) {
  return startup_symbol(run, high) - startup_symbol(run, low);
}

bool runtime_has(const Run& run, RuntimeItem item) { return run.settings.runtime.has(item); }

// ---------------------------------------------------------------------------
// The sections of the module, in the order they are written.

constexpr std::string_view psect_declarations[] = {
    "init,class=CODE,delta=2,reloc=4",
    "end_init,class=CODE,delta=2,reloc=4",
    "reset_vec,class=VECTORS,delta=2",
    "powerup,class=CODE,delta=2,reloc=4",
    "vectors,class=VECTORS,delta=2",
    "altvectors,class=ALTVECTOR,delta=2",
    "config,class=CONFIG,delta=2",
    "eeprom,class=EEPROM,delta=2",
    "data,class=XDATA,space=1,reloc=2",
    "heap,class=XDATA,space=1,reloc=2",
    "stack,class=XDATA,space=1,reloc=2",
    "text,class=CODE,delta=2,reloc=4",
    "idata,class=NEARCODE,delta=1,reloc=4,width=2",
    "const,class=NEARCODE,delta=1,reloc=4,width=2",
    "mconst,class=MCONST",
    "strings,class=NEARCODE,delta=1,reloc=4,width=2",
    "mstrings,class=MCONST",
    "bss,space=1,class=XDATA",
    "ydata,class=YDATA,space=1,reloc=2",
    "yidata,class=NEARCODE,delta=1,reloc=4,width=2",
    "ybss,space=1,class=YDATA",
    "ybitbss,space=1,bit,class=YDATA",
    "ynvram,class=YDATA,space=1,reloc=2,pad=2",
    "ynvbit,space=1,bit,class=YDATA",
    "bitbss,space=1,bit,class=XDATA",
    "nvram,class=XDATA,space=1,reloc=2,pad=2",
    "nvbit,space=1,bit,class=XDATA",
};

bool is_y_psect(std::string_view declaration) { return declaration.find("class=YDATA") != std::string_view::npos; }

// A chip without an alternative table has no psect altvectors, one whose
// table the linker places has it in CODE; a chip without Y memory has no Y
// psects.
void write_psect_declarations(const Run& run, std::FILE* file) {
  const ChipFamily& family = selected_family(run);
  for (std::string_view psect : psect_declarations) {
    if (psect.starts_with("altvectors,")) {
      if (family.vectors.alt == AltTable::None) continue;
      if (family.vectors.alt == AltTable::Linker) psect = "altvectors,class=CODE,delta=2";
    }
    if (!family.y_memory && is_y_psect(psect)) continue;
    std::fprintf(file, "\tpsect\t%.*s\n", static_cast<int>(psect.size()), psect.data());
  }
}

// Function entry code lives near in the large model.
void write_ctext_psect(const Run& run, std::FILE* file) {
  if (run.settings.memory_model == MemoryModel::Large) std::fputs("\tpsect\tctext,class=NEARCODE,delta=2,reloc=4\n", file);
}

// TBLPAG is where the chip has it: 32 on a dsPIC30F or dsPIC33F, 54 on the
// parts with paged data space.
void write_globals_and_equates(const Run& run, std::FILE* file) {
  const ChipFamily& family = selected_family(run);
  std::fputs("\tglobal\tstart,_main,_exit,__Hbss,__Lbss,__Lstack,__Lbitbss,__Hbitbss\n", file);
  if (family.y_memory)
    std::fputs("\tglobal\treset_vec,__Hybss,__Lybss,__Lybitbss,__Hybitbss\n\n", file);
  else
    std::fputs("\tglobal\treset_vec\n\n", file);
  std::fprintf(file, "SPLIM\tequ\t0x20\nTBLPAG\tequ\t0x%X\n\n", static_cast<unsigned>(family.pages.tblpag));
}

// A user power-up routine runs before start.
void write_reset_vector(const Run& run, std::FILE* file) {
  std::fputs("\tpsect\treset_vec\nreset_vec:\n", file);
  if (area_size(run, "__Lpowerup", "__Hpowerup") != 0)
    std::fputs("\tglobal\tpowerup\n\tgoto\tpowerup\n", file);
  else
    std::fputs("\tgoto\tstart\n", file);
}

void write_init_entry(std::FILE* file) { std::fputs("\n\tpsect\tinit\nstart:\n_exit:\n", file); }

// The stack limit is the top of X data memory.
void write_stack_setup(Run& run, std::FILE* file) {
  if (runtime_has(run, RuntimeItem::Stack)) {
    MemoryClass* xdata = find_class(run.state.memory_spaces, "XDATA", run.state.data_space);
    unsigned long top = xdata ? class_top(*xdata) : 0;
    std::fprintf(file,
                 "\tmov.w\t#__Lstack,sp\t;initialize the stack pointer\n"
                 "\tmov.w\t#0%lXh,w0\t;initialize the stack limit register to the upper limit of XDATA\n"
                 "\tmov.w\tw0,SPLIM\n",
                 top);
  } else {
    std::fputs(";\tSkipping stack pointer initialization\n", file);
  }
  std::fputs("\n", file);
}

// The constants (in the first 32K of program memory) appear in the upper
// half of data memory: through PSVPAG and the PSV bit of CORCON, or on the
// parts with paged data space through DSRPAG, whose page 200 is the first
// page of program memory.
void write_constant_mapping(const Run& run, std::FILE* file) {
  const PageRegisters& pages = selected_family(run).pages;
  if (!runtime_has(run, RuntimeItem::Init))
    std::fputs(";\tSkipping constant mapping to RAM\n", file);
  else if (area_size(run, "__Lconst", "__Hconst") == 0)
    std::fputs(";\tNo constant variables to map into RAM\n", file);
  else if (pages.dsrpag)
    std::fprintf(file,
                 ";\tMap constants into RAM\nDSRPAG\tequ\t0x%X\n\n"
                 "\tmov.w\t#0x200,w0\t;program space visibility, first page\n\tmov.w\tw0,DSRPAG\n",
                 static_cast<unsigned>(*pages.dsrpag));
  else
    std::fprintf(file,
                 ";\tMap constants into RAM\nPSVPAG\tequ\t0x%X\nCORCON\tequ\t0x44\n\n"
                 "\tclr.w\tPSVPAG\n\tbset.b\tCORCON,#2\n",
                 static_cast<unsigned>(pages.psvpag.value_or(0x34)));
  std::fputs("\n", file);
}

// The texts of one data memory's clearing; X and Y differ only in these.
struct ClearTexts {
  const char* bits_low;
  const char* bits_high;
  const char* bytes_low;
  const char* bytes_high;
  const char* nothing;
  const char* heading;
  const char* one_word;
  const char* load_address;
  const char* repeat;      // %d: words
  const char* loop_count;  // %d: words
  const char* loop;
  const char* skipping;
};

constexpr ClearTexts x_clear_texts = {
    "__Lbitbss",
    "__Hbitbss",
    "__Lbss",
    "__Hbss",
    ";\tNo uninitialized X data variables to clear\n",
    ";\tClear uninitialized variables\n",
    "\tclr.w\t__Lbss\n",
    "\tmov.w\t#__Lbss,w0\n",
    "\trepeat\t#(%d)-1\n\tclr.w\t[w0++]\n",
    "\tmov.w\t#%d,w1\n",
    "clr_bss_loop:\n\tclr.w\t[w0++]\n\tdec\tw1,w1\n\tbra\tnz,clr_bss_loop\n",
    ";\tSkipping uninitialized X data variable clear\n",
};

constexpr ClearTexts y_clear_texts = {
    "__Lybitbss",
    "__Hybitbss",
    "__Lybss",
    "__Hybss",
    ";\tNo uninitialized Y data variables to clear\n",
    ";\tClear uninitialized Y RAM variables\n",
    "\tclr.w\t__Lybss\n",
    "\tmov.w\t#__Lybss,w0\n",
    "\trepeat\t#(%d)-1\n\tclr.w\t[w0++]\n",
    "\tmov.w\t#%d,w1\n",
    "clr_ybss_loop:\n\tclr.w\t[w0++]\n\tdec\tw1,w1\n\tbra\tnz,clr_ybss_loop\n",
    ";\tSkipping uninitialized Y data variable clear\n",
};

// A repeat counts at most 16384 words; more take a loop.
constexpr std::uint64_t repeat_limit = 16384;

// The counts are printed the way %d prints them; they are computed wide so
// that the rounding itself never wraps.
int as_count(std::uint64_t words) { return static_cast<int>(static_cast<std::uint32_t>(words)); }

// Bit variables are counted in bits and packed into whole bytes ahead of the
// bytes; the area is cleared word by word.
void write_clear(const Run& run, std::FILE* file, const ClearTexts& t) {
  if (!runtime_has(run, RuntimeItem::Clear)) {
    std::fputs(t.skipping, file);
  } else {
    std::uint64_t bits = area_size(run, t.bits_low, t.bits_high);
    std::uint64_t bytes = area_size(run, t.bytes_low, t.bytes_high);
    std::uint64_t n = (bits + 7) / 8 + bytes;
    if (n == 0) {
      std::fputs(t.nothing, file);
    } else {
      std::fputs(t.heading, file);
      std::uint64_t words = (n + 1) / 2;
      if (words == 1) {
        std::fputs(t.one_word, file);
      } else {
        std::fputs(t.load_address, file);
        if (words <= repeat_limit) {
          std::fprintf(file, t.repeat, as_count(words));
        } else {
          std::fprintf(file, t.loop_count, as_count(words));
          std::fputs(t.loop, file);
        }
      }
    }
  }
  std::fputs("\n", file);
}

void write_x_clear(const Run& run, std::FILE* file) { write_clear(run, file, x_clear_texts); }
void write_y_clear(const Run& run, std::FILE* file) { write_clear(run, file, y_clear_texts); }

// The texts of one data memory's copying from program memory.
struct CopyTexts {
  const char* low;
  const char* high;
  const char* nothing;
  const char* heading;
  const char* one_word;
  const char* two_words;
  const char* repeat;  // %d: words
  const char* loop;    // %d: words
  const char* skipping;
};

constexpr CopyTexts x_copy_texts = {
    "__Ldata",
    "__Hdata",
    ";\tNo initialized X data variables to copy\n",
    ";\tCopy initialized data into X RAM\n\tglobal\t__Lidata,__Ldata,__Hidata\n\tclr.b\tTBLPAG\n"
    "\tmov.w\t#__Ldata,w1\n\tmov.w\t#(__Lidata>>1),w0\n",
    "\ttblrdl\t[w0],[w1]\n",
    "\ttblrdl\t[w0++],[w1++]\n\ttblrdl\t[w0],[w1]\n",
    "\trepeat\t#(%d)-1\n\ttblrdl\t[w0++],[w1++]\n",
    "\tmov.w\t#%d,w2\t;size of idata\nidata_copy_loop:\n\ttblrdl\t[w0++],[w1++]\n\tdec\tw2,w2\n"
    "\tbra\tnz,idata_copy_loop\n",
    ";\tSkipping initialized X data variable copy\n",
};

// The second line of the Y heading begins without a tab; the assembler has
// always taken it that way.
constexpr CopyTexts y_copy_texts = {
    "__Lydata",
    "__Hydata",
    ";\tNo initialized Y data variables to copy\n",
    ";\tCopy initialized data into Y RAM\nglobal\t__Lyidata,__Lydata,__Hyidata\n\tclr.b\tTBLPAG\n"
    "\tmov.w\t#__Lydata,w1\n\tmov.w\t#(__Lyidata>>1),w0\n",
    "\ttblrdl\t[w0],[w1]\n",
    "\ttblrdl\t[w0++],[w1++]\n\ttblrdl\t[w0],[w1]\n",
    "\trepeat\t#(%d)-1\n\ttblrdl\t[w0++],[w1++]\n",
    "\tmov.w\t#%d,w2\t;size of yidata\nyidata_copy_loop:\n\ttblrdl\t[w0++],[w1++]\n\tdec\tw2,w2\n"
    "\tbra\tnz,yidata_copy_loop\n",
    ";\tSkipping initialized Y data variable copy\n",
};

void write_copy(const Run& run, std::FILE* file, const CopyTexts& t) {
  if (!runtime_has(run, RuntimeItem::Init)) {
    std::fputs(t.skipping, file);
  } else {
    std::uint64_t n = area_size(run, t.low, t.high);
    if (n == 0) {
      std::fputs(t.nothing, file);
    } else {
      std::fputs(t.heading, file);
      std::uint64_t words = (n + 1) / 2;
      if (words == 1)
        std::fputs(t.one_word, file);
      else if (words == 2)
        std::fputs(t.two_words, file);
      else if (words <= repeat_limit)
        std::fprintf(file, t.repeat, as_count(words));
      else
        std::fprintf(file, t.loop, as_count(words));
    }
  }
  std::fputs("\n", file);
}

void write_x_copy(const Run& run, std::FILE* file) { write_copy(run, file, x_copy_texts); }
void write_y_copy(const Run& run, std::FILE* file) { write_copy(run, file, y_copy_texts); }

void write_jump_to_main(std::FILE* file) { std::fputs(";\tJump to main()\n\tgoto\t_main\n\n\tend\tstart\n", file); }

}  // namespace

bool read_symbol_file(Run& run, const std::optional<std::string>& path) {
  if (!path) return false;
  FilePtr file(std::fopen(path->c_str(), "r"));
  if (!file) return false;
  // The chip's tables name the interrupt functions: up to vector_1FE on a
  // dsPIC33F or dsPIC33E.
  for (const auto& name_value : startup_symbol_table(selected_vector_layout(run)))
    run.startup.symbols.insert(name_value);
  char line[1024];
  while (std::fgets(line, sizeof line, file.get())) {
    const char* separators = " \t\r\n";
    char* p = line + std::strspn(line, separators);
    std::size_t len = std::strcspn(p, separators);
    if (len == 0) continue;
    auto it = run.startup.symbols.find(std::string_view(p, len));
    if (it == run.startup.symbols.end()) continue;
    p += len;
    p += std::strspn(p, separators);
    std::size_t value_len = std::strcspn(p, separators);
    if (value_len == 0) continue;
    std::string word(p, value_len);
    // A 32-bit conversion saturates where a wider one would not.
    unsigned long long value = std::strtoull(word.c_str(), nullptr, 16);
    it->second = value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(value);
  }
  return true;
}

void write_startup_header(Run& run, std::FILE* file, bool prelink) {
  std::fprintf(file, "\n\t; KORVANE Tolvex COMPILER (Microchip dsPIC) V%s\n", run.state.version_string.c_str());
  std::fprintf(file, "\n\t; Auto-generated runtime startup code for %s stage.\n\n\t;\n\t; Compiler options:\n\t;\n\t;",
               prelink ? "prelink" : "final link");
  // The option words are wrapped so that no comment line holds more than 70
  // characters of them.
  std::size_t running = 0;
  const auto& words = run.state.command_words;
  for (std::size_t i = 1; i < words.size(); ++i) {
    running += words[i].size() + 1;
    if (running > 70) {
      std::fputs(" \\\n\t;", file);
      running = words[i].size() + 1;
    }
    std::fprintf(file, " %s", words[i].c_str());
  }
  std::fputs("\n\t;\n\n\n", file);
}

void write_startup_module(Run& run, std::FILE* file) {
  // A chip without Y memory has no Y data to clear or copy.
  const bool y_memory = selected_family(run).y_memory;
  // The assembler names the module after this rather than after the
  // temporary file it reads, so the linker's map is the same in every run.
  std::fprintf(file, "\tfile\t\"%s.as\"\n\n", kept_startup_base);
  write_psect_declarations(run, file);
  write_vector_table(run, file);
  write_ctext_psect(run, file);
  write_globals_and_equates(run, file);
  write_reset_vector(run, file);
  write_init_entry(file);
  write_stack_setup(run, file);
  write_constant_mapping(run, file);
  write_x_clear(run, file);
  if (y_memory) write_y_clear(run, file);
  write_x_copy(run, file);
  if (y_memory) write_y_copy(run, file);
  write_jump_to_main(file);
}

}  // namespace tolvex
