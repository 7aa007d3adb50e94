// The generated start-up module, compared line by line with golden modules,
// and the symbol file reader that feeds it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/file_text.h"
#include "common/target_memory.h"
#include "driver/core/run.h"
#include "driver/core/settings.h"
#include "driver/startup/startup_module.h"
#include "driver/startup/vector_table.h"

namespace tolvex {
namespace {

const std::string fixtures = std::string(TOLVEX_SOURCE_DIR) + "/tests/unit/fixtures/startup/";

constexpr std::uint32_t bits(RuntimeItem item) { return static_cast<std::uint32_t>(item); }

constexpr std::uint32_t default_runtime = (RuntimeItems(RuntimeItem::Init) | RuntimeItem::Clear | RuntimeItem::Clib |
                                           RuntimeItem::Stack | RuntimeItem::VecInit)
                                              .bits();

const std::vector<std::string> base_words = {"tolvex", "--chip=30F6014", "main.c"};

// A run with X data memory 800..17FF, as --chip leaves it for the module.
void prepare(Run& run, std::uint32_t runtime, std::vector<std::string> words) {
  run.settings.runtime = RuntimeItems::from_bits(runtime);
  run.state.version_string = "9.50";
  run.state.command_words = std::move(words);
  run.state.data_space = &space_new(run.state.memory_spaces, "data", "Data space", 2);
  class_add_range(space_class(*run.state.data_space, "XDATA", 2), 0, 0x800, 0x17FF, 0);
  class_add_range(space_class(*run.state.data_space, "YDATA", 2), 0, 0x1800, 0x27FF, 0);
}

// What `write` writes into a file, as text.
template <class Write>
std::string written_text(Write write) {
  std::FILE* file = std::tmpfile();
  EXPECT_NE(file, nullptr);
  write(file);
  std::rewind(file);
  const std::string text = read_stream_text(file).value_or("");
  std::fclose(file);
  return text;
}

std::string write_module(Run& run, bool prelink) {
  return written_text([&](std::FILE* file) {
    write_startup_header(run, file, prelink);
    write_startup_module(run, file);
  });
}

std::string read_golden(const std::string& name) {
  std::ifstream in(fixtures + name + ".as", std::ios::binary);
  EXPECT_TRUE(in) << "missing golden " << name;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::string::size_type pos = 0;
  while (pos < text.size()) {
    auto nl = text.find('\n', pos);
    if (nl == std::string::npos) {
      lines.push_back(text.substr(pos));
      break;
    }
    lines.push_back(text.substr(pos, nl - pos));
    pos = nl + 1;
  }
  return lines;
}

void expect_same_lines(const std::string& golden_name, const std::string& actual) {
  auto want = lines_of(read_golden(golden_name));
  auto got = lines_of(actual);
  for (std::size_t i = 0; i < want.size() && i < got.size(); ++i)
    ASSERT_EQ(want[i], got[i]) << golden_name << ".as line " << i + 1;
  ASSERT_EQ(want.size(), got.size()) << golden_name << ".as: line count";
  // Line ends too: a missing final newline must show.
  EXPECT_EQ(read_golden(golden_name), actual);
}

struct ModuleCase {
  const char* name;  // golden <name>.as, symbol file <name>.sym
  std::uint32_t runtime;
  bool large_model;
  std::vector<std::string> words;
  bool prelink;
};

// Test names and failure reports show the golden module, not its bytes.
void PrintTo(const ModuleCase& c, std::ostream* os) { *os << c.name; }

const std::vector<ModuleCase> module_cases = {
    // 3 bytes of bss, no bit variables, 10 bytes of X data, no Y data; the
    // symbol file also carries noise and a name listed twice.
    {"default", default_runtime, false, base_words, false},
    // Nothing known yet: clears and copies nothing, jumps to start.
    {"prelink", default_runtime, false, base_words, true},
    {"bss1", default_runtime, false, base_words, false},
    {"bss2", default_runtime, false, base_words, false},
    {"bits16", default_runtime, false, base_words, false},
    {"xdata32768", default_runtime, false, base_words, false},
    {"xdata32770", default_runtime, false, base_words, false},
    {"xbss_loop", default_runtime, false, base_words, false},
    // Y clearing by loop, Y copy of two words, constants mapped.
    {"ydata", default_runtime, false, base_words, false},
    {"ydata_small", default_runtime, false, base_words, false},
    {"ydata_large", default_runtime, false, base_words, false},
    {"nostack", default_runtime & ~bits(RuntimeItem::Stack), false, base_words, false},
    {"noinit", default_runtime & ~bits(RuntimeItem::Init), false, base_words, false},
    {"vec_reset", default_runtime | bits(RuntimeItem::VecReset), false, base_words, false},
    {"novec", default_runtime & ~bits(RuntimeItem::VecInit), false, base_words, false},
    // vector_14 and the alternative vector_94; vector_80 is reserved memory.
    {"interrupts", default_runtime, false, base_words, false},
    {"powerup", default_runtime, false, base_words, false},
    {"longcmd",
     default_runtime,
     false,
     {"tolvex", "--chip=30F6014", "-Bs", "--opt=all", "--runtime=default,+keep", "--summary=default,+psect,+hex",
      "--outdir=build/objects/release", "-DBOARD_REVISION=3", "-Iinclude/platform/dspic30", "--warn=-3",
      "--errors=50", "main.c", "uart.c", "timer.c", "adc_and_pwm_control_for_the_three_phase_motor_drive_board.c",
      "lib/support.obj"},
     false},
    {"large", default_runtime, true, {"tolvex", "--chip=30F6014", "-Bl", "main.c"}, false},
    {"none", 0, false, {"tolvex", "--chip=30F6014", "--runtime=none", "main.c"}, false},
};

class StartupModule : public ::testing::TestWithParam<ModuleCase> {};

TEST_P(StartupModule, MatchesGolden) {
  const ModuleCase& c = GetParam();
  tolvex::Run run;
  prepare(run, c.runtime, c.words);
  run.settings.memory_model = c.large_model ? MemoryModel::Large : MemoryModel::Small;
  if (!c.prelink) {
    ASSERT_TRUE(read_symbol_file(run, fixtures + c.name + ".sym"));
  }
  expect_same_lines(c.name, write_module(run, c.prelink));
}

INSTANTIATE_TEST_SUITE_P(Goldens, StartupModule, ::testing::ValuesIn(module_cases),
                         [](const ::testing::TestParamInfo<ModuleCase>& param_info) { return std::string(param_info.param.name); });

TEST(StartupSymbols, FreshTableHoldsEveryNameAtZero) {
  tolvex::Run run;
  const auto& table = run.startup.symbols;
  EXPECT_EQ(table.size(), 16u + 126u);  // 8 pairs, vector_4 .. vector_FE (80 and 82 too)
  for (const char* name : {"__Lpowerup", "__Hybitbss", "__Lydata", "vector_4", "vector_80", "vector_FE"}) {
    auto it = table.find(name);
    ASSERT_NE(it, table.end()) << name;
    EXPECT_EQ(it->second, 0u) << name;
  }
  EXPECT_EQ(table.count("vector_5"), 0u);
  EXPECT_EQ(table.count("vector_100"), 0u);
}

TEST(StartupSymbols, LaterValueWinsAndUnlistedNamesKeepZero) {
  tolvex::Run run;
  ASSERT_TRUE(read_symbol_file(run, fixtures + "default.sym"));
  EXPECT_EQ(startup_symbol(run, "__Hbss"), 0x803u);     // listed three times
  EXPECT_EQ(startup_symbol(run, "__Lbitbss"), 0x4018u);  // tab separated
  EXPECT_EQ(startup_symbol(run, "__Hdata"), 0x81Au);     // a line without a value changes nothing
  EXPECT_EQ(startup_symbol(run, "vector_14"), 0u);
  EXPECT_EQ(startup_symbol(run, "__Lpowerup"), 0u);
  EXPECT_EQ(run.startup.symbols.count("_main"), 0u);  // not a name of the table
  EXPECT_EQ(run.startup.symbols.count("__lbss"), 0u);
}

TEST(StartupSymbols, MissingFileIsSilentAndChangesNothing) {
  tolvex::Run run;
  run.startup.symbols["__Lbss"] = 0x42;
  EXPECT_FALSE(read_symbol_file(run, fixtures + "no-such-file.sym"));
  EXPECT_FALSE(read_symbol_file(run, std::nullopt));
  EXPECT_EQ(startup_symbol(run, "__Lbss"), 0x42u);
  EXPECT_EQ(run.diag.error_count() + run.diag.warning_count(), 0u);
}

TEST(StartupSymbols, SizesAreUnsignedDifferences) {
  // __Hbss below __Lbss wraps to a 32-bit size: the module clears by loop.
  tolvex::Run run;
  prepare(run, default_runtime, base_words);
  run.startup.symbols["__Lbss"] = 0x10;
  run.startup.symbols["__Hbss"] = 0x0;
  run.startup.symbols["__Ldata"] = 0xFFFFFFFF;  // 1 byte across the top
  run.startup.symbols["__Hdata"] = 0x0;
  std::string text = write_module(run, false);
  EXPECT_NE(text.find("\tmov.w\t#2147483640,w1\nclr_bss_loop:\n"), std::string::npos);
  EXPECT_NE(text.find("\tmov.w\t#(__Lidata>>1),w0\n\ttblrdl\t[w0],[w1]\n"), std::string::npos);
}

TEST(StartupModule, WordCountsAroundTheRepeatLimit) {
  // Bit variables round up to whole bytes, bytes up to whole words; a
  // repeat takes at most 16384 words.
  struct Case {
    const char* low;
    const char* high;
    std::uint32_t size;
    const char* low2;  // a second area of the same memory, or null
    const char* high2;
    std::uint32_t size2;
    const char* expect;
  };
  const Case cases[] = {
      {"__Lbss", "__Hbss", 32767, nullptr, nullptr, 0, "\tmov.w\t#__Lbss,w0\n\trepeat\t#(16384)-1\n\tclr.w\t[w0++]\n"},
      {"__Lbss", "__Hbss", 32768, nullptr, nullptr, 0, "\tmov.w\t#__Lbss,w0\n\trepeat\t#(16384)-1\n\tclr.w\t[w0++]\n"},
      {"__Lbss", "__Hbss", 32769, nullptr, nullptr, 0, "\tmov.w\t#__Lbss,w0\n\tmov.w\t#16385,w1\nclr_bss_loop:\n"},
      {"__Lbitbss", "__Hbitbss", 1, nullptr, nullptr, 0, ";\tClear uninitialized variables\n\tclr.w\t__Lbss\n"},
      {"__Lbitbss", "__Hbitbss", 17, nullptr, nullptr, 0, "\tmov.w\t#__Lbss,w0\n\trepeat\t#(2)-1\n"},
      {"__Lbitbss", "__Hbitbss", 9, "__Lbss", "__Hbss", 1, "\tmov.w\t#__Lbss,w0\n\trepeat\t#(2)-1\n"},
      {"__Lbitbss", "__Hbitbss", 8, "__Lbss", "__Hbss", 1, ";\tClear uninitialized variables\n\tclr.w\t__Lbss\n"},
      {"__Lybss", "__Hybss", 32768, nullptr, nullptr, 0, "\tmov.w\t#__Lybss,w0\n\trepeat\t#(16384)-1\n\tclr.w\t[w0++]\n"},
      {"__Lybss", "__Hybss", 32769, nullptr, nullptr, 0, "\tmov.w\t#__Lybss,w0\n\tmov.w\t#16385,w1\nclr_ybss_loop:\n"},
      {"__Lybitbss", "__Hybitbss", 9, nullptr, nullptr, 0, ";\tClear uninitialized Y RAM variables\n\tclr.w\t__Lybss\n"},
      {"__Ldata", "__Hdata", 3, nullptr, nullptr, 0,
       "\tmov.w\t#(__Lidata>>1),w0\n\ttblrdl\t[w0++],[w1++]\n\ttblrdl\t[w0],[w1]\n\n"},
      {"__Ldata", "__Hdata", 5, nullptr, nullptr, 0, "\tmov.w\t#(__Lidata>>1),w0\n\trepeat\t#(3)-1\n"},
      {"__Ldata", "__Hdata", 32767, nullptr, nullptr, 0, "\trepeat\t#(16384)-1\n\ttblrdl\t[w0++],[w1++]\n"},
      {"__Ldata", "__Hdata", 32769, nullptr, nullptr, 0, "\tmov.w\t#16385,w2\t;size of idata\nidata_copy_loop:\n"},
      {"__Lydata", "__Hydata", 1, nullptr, nullptr, 0, "\tmov.w\t#(__Lyidata>>1),w0\n\ttblrdl\t[w0],[w1]\n\n"},
      {"__Lydata", "__Hydata", 32769, nullptr, nullptr, 0, "\tmov.w\t#16385,w2\t;size of yidata\nyidata_copy_loop:\n"},
  };
  for (const Case& c : cases) {
    tolvex::Run run;
    prepare(run, default_runtime, base_words);
    run.startup.symbols[c.low] = 0x1000;
    run.startup.symbols[c.high] = 0x1000 + c.size;
    if (c.low2) {
      run.startup.symbols[c.low2] = 0x9000;
      run.startup.symbols[c.high2] = 0x9000 + c.size2;
    }
    const std::string text = write_module(run, false);
    EXPECT_NE(text.find(c.expect), std::string::npos) << c.high << " " << c.size << "\n" << c.expect;
  }
}

TEST(VectorTable, WritingItReservesTheAlternativeVectors) {
  tolvex::Run run;
  prepare(run, default_runtime, base_words);
  EXPECT_FALSE(run.target.altvectors_used);
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  write_vector_table(run, file);
  std::fclose(file);
  EXPECT_TRUE(run.target.altvectors_used);
}

std::string write_table(Run& run) {
  return written_text([&](std::FILE* file) { write_vector_table(run, file); });
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(VectorTable, Dspic33FTablesRunTo1FE) {
  // The table 4..FE from psect vectors at 4, the reserved words 100 and 102,
  // the alternative table 104..1FE from psect altvectors at 100.
  tolvex::Run run;
  prepare(run, default_runtime, {"tolvex", "--chip=33FJ128GP706", "main.c"});
  run.state.chip.emplace();
  run.state.chip->name = "33FJ128GP706";
  run.state.chip->family.vectors = *named_vector_layout("33F");
  std::vector<std::string> messages;
  run.diag.set_message_output([&messages](std::string_view line) { messages.emplace_back(line); });
  ASSERT_TRUE(run.diag.open_catalogue(std::string(TOLVEX_SOURCE_DIR) + "/data/eng_msgs.txt"));
  run.settings.ide = Ide::Korvide;
  ASSERT_TRUE(read_symbol_file(run, fixtures + "interrupts33.sym"));
  const std::string table = write_table(run);
  for (const char* part : {
           "\t; vector 0x4\npsect vectors\n\torg 0x0\n\tddw 0x0\n",
           "\t; vector 0x14\npsect vectors\n\torg 0x10\n\tglobal vector_14\n\tddw vector_14\n",
           "\t; vector 0x7E\npsect vectors\n\torg 0x7A\n\tddw 0x0\n\t; vector 0x80\npsect vectors\n\torg 0x7C\n",
           "\t; vector 0x96\npsect vectors\n\torg 0x92\n\tglobal vector_96\n\tddw vector_96\n",
           "\t; vector 0xFE\npsect vectors\n\torg 0xFA\n\tddw 0x0\n"
           "\t;Reserved memory (0x100)\n\t;Reserved memory (0x102)\n"
           "\t; vector 0x104\npsect altvectors\n\torg 0x4\n\tddw 0x0\n",
           "\t; vector 0x196\npsect altvectors\n\torg 0x96\n\tglobal vector_196\n\tddw vector_196\n",
           "\t; vector 0x1FE\npsect altvectors\n\torg 0xFE\n\tddw 0x0\n\n",
       })
    EXPECT_EQ(count_of(table, part), 1u) << part;
  EXPECT_EQ(count_of(table, "psect vectors\n"), 126u);
  EXPECT_EQ(count_of(table, "psect altvectors\n"), 126u);
  // A reserved word and an address past the tables are no vectors, whatever
  // the symbol file says.
  EXPECT_EQ(count_of(table, "vector_100"), 0u);
  EXPECT_EQ(count_of(table, "0x200"), 0u);
  EXPECT_EQ(table.substr(table.size() - 2), "\n\n");
  EXPECT_TRUE(run.target.altvectors_used);
  // 252 vectors, three of them the program's.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("249 unused interrupt vectors"), std::string::npos) << messages[0];
}

TEST(StartupSymbols, Dspic33FNamesRunToTheLastAlternativeVector) {
  const auto table = startup_symbol_table(*named_vector_layout("33F"));
  EXPECT_EQ(table.size(), 16u + 254u);  // vector_4 .. vector_1FE (100 and 102 too)
  for (const char* name : {"vector_4", "vector_FE", "vector_100", "vector_104", "vector_1FE"})
    EXPECT_EQ(table.count(name), 1u) << name;
  EXPECT_EQ(table.count("vector_200"), 0u);
  // The symbol file of a dsPIC33F program gives values to those names.
  tolvex::Run run;
  run.state.chip.emplace();
  run.state.chip->family.vectors = *named_vector_layout("33F");
  ASSERT_TRUE(read_symbol_file(run, fixtures + "interrupts33.sym"));
  EXPECT_EQ(startup_symbol(run, "vector_196"), 0x2000u);
  EXPECT_EQ(startup_symbol(run, "vector_96"), 0x1300u);
  EXPECT_EQ(run.startup.symbols.count("vector_200"), 0u);
  // A dsPIC30F program's table stops at vector_FE.
  tolvex::Run run30;
  ASSERT_TRUE(read_symbol_file(run30, fixtures + "interrupts33.sym"));
  EXPECT_EQ(run30.startup.symbols.count("vector_196"), 0u);
  EXPECT_EQ(run30.startup.symbols.size(), 16u + 126u);
}

// A chip of a newer family, as its section describes it.
ChipFamily family_of(AltTable alt, bool y_memory) {
  ChipFamily f;
  f.vectors.table = {0x4, 0x1FF};
  f.vectors.alt = alt;
  f.vectors.alt_table = {};
  f.vectors.reserved = {{0x12, 0x13}};
  f.vectors.traps = AddressRange{0x4, 0x13};
  f.vectors.code_start = 0x200;
  f.pages = {0x54, std::nullopt, 0x32, 0x34};
  f.y_memory = y_memory;
  return f;
}

// A dsPIC33E: one table of 254 slots from psect vectors at 4, the traps
// marked, the reserved slot 12 left as a comment; no alternative table.
TEST(VectorTable, OneTableWithTrapsAndAReservedSlot) {
  tolvex::Run run;
  prepare(run, default_runtime, base_words);
  run.state.chip.emplace();
  run.state.chip->family = family_of(AltTable::None, true);
  std::vector<std::string> messages;
  run.diag.set_message_output([&messages](std::string_view line) { messages.emplace_back(line); });
  ASSERT_TRUE(run.diag.open_catalogue(std::string(TOLVEX_SOURCE_DIR) + "/data/eng_msgs.txt"));
  run.settings.ide = Ide::Korvide;
  ASSERT_TRUE(read_symbol_file(run, fixtures + "interrupts33.sym"));
  const std::string table = write_table(run);
  for (const char* part : {
           "\t; trap 0x4\npsect vectors\n\torg 0x0\n\tddw 0x0\n",
           "\t; trap 0x10\npsect vectors\n\torg 0xC\n\tddw 0x0\n\t;Reserved memory (0x12)\n"
           "\t; vector 0x14\npsect vectors\n\torg 0x10\n\tglobal vector_14\n\tddw vector_14\n",
           "\t; vector 0x196\npsect vectors\n\torg 0x192\n\tglobal vector_196\n\tddw vector_196\n",
           "\t; vector 0x1FE\npsect vectors\n\torg 0x1FA\n\tddw 0x0\n\n",
       })
    EXPECT_EQ(count_of(table, part), 1u) << part;
  EXPECT_EQ(count_of(table, "psect vectors\n"), 253u);
  EXPECT_EQ(count_of(table, "; trap "), 7u);
  EXPECT_EQ(count_of(table, "altvectors"), 0u);
  // 253 vectors, four of them the program's (100 is a vector here).
  EXPECT_EQ(count_of(table, "\tglobal vector_100\n"), 1u);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("249 unused interrupt vectors"), std::string::npos) << messages[0];
  EXPECT_EQ(startup_symbol_table(run.state.chip->family.vectors).size(), 16u + 254u);
}

// An alternative table the linker places mirrors the vector table from
// address 0, in CODE; a chip without Y memory has no Y psects, names and
// copies; TBLPAG and the constant mapping through DSRPAG are the chip's.
TEST(StartupModule, NewerFamilyModule) {
  tolvex::Run run;
  prepare(run, default_runtime, base_words);
  run.state.chip.emplace();
  run.state.chip->family = family_of(AltTable::Linker, false);
  ASSERT_TRUE(read_symbol_file(run, fixtures + "ydata.sym"));
  const std::string text = write_module(run, false);
  for (const char* part : {
           "\tpsect\taltvectors,class=CODE,delta=2\n",
           "\t;Alternative vector table, placed by the linker\n"
           "\t; alternative vector 0x4\npsect altvectors\n\torg 0x4\n\tddw 0x0\n",
           "\t; alternative vector 0x10\npsect altvectors\n\torg 0x10\n\tddw 0x0\n"
           "\t; alternative vector 0x14\npsect altvectors\n\torg 0x14\n",
           "\t; alternative vector 0x1FE\npsect altvectors\n\torg 0x1FE\n\tddw 0x0\n",
           "\tglobal\treset_vec\n\nSPLIM\tequ\t0x20\nTBLPAG\tequ\t0x54\n\n",
           ";\tMap constants into RAM\nDSRPAG\tequ\t0x32\n\n\tmov.w\t#0x200,w0\t;program space visibility, first page\n"
           "\tmov.w\tw0,DSRPAG\n\n",
       })
    EXPECT_EQ(count_of(text, part), 1u) << part;
  EXPECT_EQ(count_of(text, "psect altvectors\n"), 253u);
  for (const char* absent : {"class=YDATA", "ybss", "ydata", "Y RAM", "Y data", "PSVPAG", "CORCON"})
    EXPECT_EQ(count_of(text, absent), 0u) << absent;
  // The same with Y memory keeps the Y psects, names and copies.
  run.state.chip->family.y_memory = true;
  const std::string with_y = write_module(run, false);
  EXPECT_EQ(count_of(with_y, "class=YDATA"), 5u);
  EXPECT_EQ(count_of(with_y, "\tglobal\treset_vec,__Hybss,__Lybss,__Lybitbss,__Hybitbss\n"), 1u);
  EXPECT_EQ(count_of(with_y, ";\tCopy initialized data into Y RAM\n"), 1u);
}

TEST(StartupHeader, WrapsOnlyPastSeventyCharacters) {
  // Each word counts its length plus the blank before it.
  struct Case {
    std::vector<std::string> words;
    std::string options;  // the text after "\t; Compiler options:\n\t;\n\t;"
  };
  const std::string a34(34, 'a'), b34(34, 'b'), b35(35, 'b');
  const Case cases[] = {
      {{"tolvex", std::string(69, 'x')}, " " + std::string(69, 'x')},
      {{"tolvex", std::string(70, 'x')}, " \\\n\t; " + std::string(70, 'x')},
      {{"tolvex", a34, b34}, " " + a34 + " " + b34},
      {{"tolvex", a34, b35}, " " + a34 + " \\\n\t; " + b35},
      // After a wrap the count starts with the word that opened the line.
      {{"tolvex", a34, b35, a34}, " " + a34 + " \\\n\t; " + b35 + " \\\n\t; " + a34},
      {{"tolvex", a34, b35, "c"}, " " + a34 + " \\\n\t; " + b35 + " c"},
      {{"tolvex"}, ""},
  };
  for (const Case& c : cases) {
    tolvex::Run run;
    prepare(run, default_runtime, c.words);
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    write_startup_header(run, file, false);
    std::rewind(file);
    char buffer[1024];
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, file);
    std::fclose(file);
    EXPECT_EQ(std::string(buffer, n),
              "\n\t; KORVANE Tolvex COMPILER (Microchip dsPIC) V9.50\n"
              "\n\t; Auto-generated runtime startup code for final link stage.\n\n\t;\n\t; Compiler options:\n\t;\n\t;" +
                  c.options + "\n\t;\n\n\n");
  }
}

TEST(StartupHeader, AWordLongerThanTheLineStillStandsAlone) {
  tolvex::Run run;
  prepare(run, default_runtime, {"tolvex", std::string(75, 'a'), "b"});
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  write_startup_header(run, file, true);
  std::rewind(file);
  char buffer[512];
  std::size_t n = std::fread(buffer, 1, sizeof buffer, file);
  std::fclose(file);
  std::string text(buffer, n);
  EXPECT_NE(text.find("\t; Compiler options:\n\t;\n\t; \\\n\t; " + std::string(75, 'a') + " \\\n\t; b\n\t;\n\n\n"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace tolvex
