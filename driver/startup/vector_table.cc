// The interrupt vector table and the alternative table of the start-up
// module. Each vector is one program word holding the address of its
// interrupt function; the program's function for the vector at address a is
// named vector_<a in hex>.
#include <cstdint>
#include <cstdio>

#include "driver/chip/target_layout.h"
#include "driver/core/run.h"
#include "driver/core/settings.h"
#include "driver/startup/startup_module.h"
#include "driver/startup/vector_table.h"

namespace tolvex {
namespace {

bool has_function(const Run& run, unsigned long address) {
  char name[32];
  std::snprintf(name, sizeof name, "vector_%lX", address);
  return startup_symbol(run, name) != 0;
}

// One vector: the program's function, the fill word, or nothing. Returns
// whether the fill word was used.
bool write_vector(const Run& run, std::FILE* file, unsigned long address, unsigned long base, bool fill,
                  const char* fill_word) {
  const unsigned long offset = address - base;
  if (has_function(run, address)) {
    std::fprintf(file, "\torg 0x%lX\n\tglobal vector_%lX\n\tddw vector_%lX\n", offset, address, address);
    return false;
  }
  if (fill) {
    std::fprintf(file, "\torg 0x%lX\n\tddw %s\n", offset, fill_word);
    return true;
  }
  std::fputs("\t;\tnot initialized\n", file);
  return false;
}

}  // namespace

void write_vector_table(Run& run, std::FILE* file) {
  const bool vec_reset = run.settings.runtime.has(RuntimeItem::VecReset);
  const bool fill = vec_reset || run.settings.runtime.has(RuntimeItem::VecInit);
  const char* fill_word = vec_reset ? "_DefaultInterrupt" : "0x0";

  if (vec_reset)
    std::fputs("\n\t;Interrupt Vector Table\n\n\tglobal _DefaultInterrupt\n\n", file);
  else
    std::fputs("\n\t;Interrupt Vector Table\n\n", file);

  // A fixed alternative table now occupies its memory (80..FF on a
  // dsPIC30F, 100..1FF on a dsPIC33F), which the following links keep free
  // of code.
  run.target.altvectors_used = true;

  // The linker places psect vectors at the table's first slot and a fixed
  // psect altvectors at the reserved words before its table: org values are
  // offsets from there. An alternative table the linker places mirrors the
  // vector table from address 0: its first two words, where the reset
  // vector is, are reserved, and each slot holds what the vector table's
  // holds.
  const VectorLayout& layout = selected_vector_layout(run);
  unsigned filled = 0;
  for (unsigned long a = layout.table.lo; a < layout.table.hi; a += 2) {
    if (layout.reserved_at(static_cast<std::uint32_t>(a))) {
      std::fprintf(file, "\t;Reserved memory (0x%lX)\n", a);
      continue;
    }
    std::fprintf(file, layout.trap_at(static_cast<std::uint32_t>(a)) ? "\t; trap 0x%lX\npsect vectors\n"
                                                                      : "\t; vector 0x%lX\npsect vectors\n",
                 a);
    filled += write_vector(run, file, a, layout.table.lo, fill, fill_word);
  }
  if (layout.alt == AltTable::Fixed) {
    for (unsigned long a = layout.table.hi + 1ul; a < layout.alt_table.lo; a += 2)
      std::fprintf(file, "\t;Reserved memory (0x%lX)\n", a);
    for (unsigned long a = layout.alt_table.lo; a < layout.alt_table.hi; a += 2) {
      if (layout.reserved_at(static_cast<std::uint32_t>(a))) {
        std::fprintf(file, "\t;Reserved memory (0x%lX)\n", a);
        continue;
      }
      std::fprintf(file, "\t; vector 0x%lX\npsect altvectors\n", a);
      filled += write_vector(run, file, a, layout.altvectors_base(), fill, fill_word);
    }
  } else if (layout.alt == AltTable::Linker) {
    std::fputs("\t;Alternative vector table, placed by the linker\n", file);
    for (unsigned long a = layout.table.lo; a < layout.table.hi; a += 2) {
      if (layout.reserved_at(static_cast<std::uint32_t>(a))) continue;
      std::fprintf(file, "\t; alternative vector 0x%lX\npsect altvectors\n", a);
      filled += write_vector(run, file, a, 0, fill, fill_word);
    }
  }

  if (vec_reset)
    std::fputs("\tpsect\ttext,global,class=CODE,delta=2,reloc=4\n_DefaultInterrupt:\n\treset\t;reset the processor\n\n",
               file);
  if (filled != 0 && run.settings.ide == Ide::Korvide) run.diag.alert(Msg::VectorsFilled, filled);
  std::fputs("\n", file);
}

}  // namespace tolvex
