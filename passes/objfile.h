// The simulated tool chain's object format: a small text file that the
// assembler writes, the linker reads (also as libraries: several modules in
// one file) and, in its absolute form, the hex converter reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace passes {

// How a psect was declared ("psect name,class=CODE,delta=2,...").
struct PsectFlags {
  std::string cls;     // empty when the module did not say
  int space = 0;       // 0 program memory, 1 data memory
  int delta = 0;       // address units per item; 0 when not given
  int reloc = 1;       // alignment of the whole psect
  bool bit = false;    // addresses count bits
  bool global = false;
};

// One item of psect contents: a program word (delta 2) or a byte (delta 1).
struct Item {
  std::uint32_t offset = 0;
  std::uint32_t value = 0;
};

// A field of an item filled with a symbol's address by the linker:
// value = base | ((((symbol + addend) >> rshift) & mask) << lshift).
struct Reloc {
  std::uint32_t offset = 0;
  std::string symbol;
  std::int64_t addend = 0;
  std::uint32_t base = 0;
  int lshift = 0;
  int rshift = 0;
  std::uint32_t mask = 0xFFFFFF;
};

struct Contribution {
  std::string name;
  PsectFlags flags;
  std::uint32_t size = 0;  // in the psect's address units
  std::vector<Item> items;
  std::vector<Reloc> relocs;
};

struct Symbol {
  std::string name;
  std::string psect;  // empty for an absolute value
  std::uint32_t value = 0;
  bool global = false;
};

struct Module {
  std::string name;
  std::vector<Contribution> psects;
  std::vector<Symbol> symbols;
  std::vector<std::string> externs;
};

// The default delta of a class: program memory classes count words.
int default_delta(const std::string& cls);

std::string write_modules(const std::vector<Module>& modules);
// Parses an object or library; nothing when the text is not of this format.
std::optional<std::vector<Module>> read_modules(const std::string& text);

// The linked program ("l.obj").
struct Segment {
  std::string psect, cls;
  int space = 0, delta = 2;
  bool bit = false;
  std::uint32_t address = 0, length = 0;
};
struct Linked {
  std::string chip;
  std::vector<Segment> segments;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> words;  // program words
  std::vector<std::pair<std::uint32_t, std::uint32_t>> bytes;  // bytes of delta-1 psects
  std::vector<std::pair<std::string, std::uint32_t>> symbols;
};
std::string write_linked(const Linked& l);
std::optional<Linked> read_linked(const std::string& text);

// The program memory image as bytes of a hex file: the word at program
// address a fills bytes 2a..2a+3 (low, middle, high, 0).
std::vector<std::pair<std::uint32_t, std::uint8_t>> program_image(const Linked& l);

}  // namespace passes
