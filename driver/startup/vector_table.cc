// The interrupt vector table and the alternative table of the start-up
// module. Each vector is one program word holding the address of its
// interrupt function; the program's function for the vector at address a is
// named vector_<a in hex>.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "common/text.h"
#include "driver/chip/target_layout.h"
#include "driver/core/run.h"
#include "driver/core/settings.h"
#include "driver/startup/startup_module.h"
#include "driver/startup/vector_table.h"

namespace tolvex {
namespace {

// The table is built as one text and written at once: it is most of the
// module, and the module is written for both link stages of every build.
class TableText {
 public:
  TableText& operator<<(std::string_view text) {
    text_.append(text);
    return *this;
  }
  TableText& hex(unsigned long value) {
    append_hex(text_, value);
    return *this;
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

bool has_function(const Run& run, unsigned long address) {
  std::string name = "vector_";
  append_hex(name, address);
  return startup_symbol(run, name) != 0;
}

// One vector: the program's function, the fill word, or nothing. Returns
// whether the fill word was used.
bool write_vector(const Run& run, TableText& out, unsigned long address, unsigned long base, bool fill,
                  std::string_view fill_word) {
  const unsigned long offset = address - base;
  if (has_function(run, address)) {
    out << "\torg 0x";
    out.hex(offset) << "\n\tglobal vector_";
    out.hex(address) << "\n\tddw vector_";
    out.hex(address) << "\n";
    return false;
  }
  if (fill) {
    out << "\torg 0x";
    out.hex(offset) << "\n\tddw " << fill_word << "\n";
    return true;
  }
  out << "\t;\tnot initialized\n";
  return false;
}

void reserved_word(TableText& out, unsigned long address) {
  out << "\t;Reserved memory (0x";
  out.hex(address) << ")\n";
}

}  // namespace

void write_vector_table(Run& run, std::FILE* file) {
  const bool vec_reset = run.settings.runtime.has(RuntimeItem::VecReset);
  const bool fill = vec_reset || run.settings.runtime.has(RuntimeItem::VecInit);
  const std::string_view fill_word = vec_reset ? "_DefaultInterrupt" : "0x0";
  TableText out;

  if (vec_reset)
    out << "\n\t;Interrupt Vector Table\n\n\tglobal _DefaultInterrupt\n\n";
  else
    out << "\n\t;Interrupt Vector Table\n\n";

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
      reserved_word(out, a);
      continue;
    }
    out << (layout.trap_at(static_cast<std::uint32_t>(a)) ? "\t; trap 0x" : "\t; vector 0x");
    out.hex(a) << "\npsect vectors\n";
    filled += write_vector(run, out, a, layout.table.lo, fill, fill_word);
  }
  if (layout.alt == AltTable::Fixed) {
    for (unsigned long a = layout.table.hi + 1ul; a < layout.alt_table.lo; a += 2) reserved_word(out, a);
    for (unsigned long a = layout.alt_table.lo; a < layout.alt_table.hi; a += 2) {
      if (layout.reserved_at(static_cast<std::uint32_t>(a))) {
        reserved_word(out, a);
        continue;
      }
      out << "\t; vector 0x";
      out.hex(a) << "\npsect altvectors\n";
      filled += write_vector(run, out, a, layout.altvectors_base(), fill, fill_word);
    }
  } else if (layout.alt == AltTable::Linker) {
    out << "\t;Alternative vector table, placed by the linker\n";
    for (unsigned long a = layout.table.lo; a < layout.table.hi; a += 2) {
      if (layout.reserved_at(static_cast<std::uint32_t>(a))) continue;
      out << "\t; alternative vector 0x";
      out.hex(a) << "\npsect altvectors\n";
      filled += write_vector(run, out, a, 0, fill, fill_word);
    }
  }

  if (vec_reset)
    out << "\tpsect\ttext,global,class=CODE,delta=2,reloc=4\n_DefaultInterrupt:\n\treset\t;reset the processor\n\n";
  out << "\n";
  std::fwrite(out.text().data(), 1, out.text().size(), file);
  if (filled != 0 && run.settings.ide == Ide::Korvide) run.diag.alert(Msg::VectorsFilled, filled);
}

}  // namespace tolvex
