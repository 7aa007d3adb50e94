#include "driver/reports/link_overflow.h"
#include "driver/reports/map_reader.h"
#include "driver/reports/usage_reports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/json.h"
#include "driver/core/state.h"
#include "driver/diagnostics/diagnostics.h"
#include "driver/reports/report_options.h"
#include "driver/reports/size_budget.h"
#include "driver/reports/summaries.h"

namespace tolvex {
namespace {

namespace fs = std::filesystem;

const std::string fixture_dir = std::string(TOLVEX_SOURCE_DIR) + "/tests/unit/fixtures/map_file/";

FilePtr open_fixture(const std::string& name) {
  FilePtr f(std::fopen((fixture_dir + name).c_str(), "r"));
  EXPECT_TRUE(f) << name;
  return f;
}

FilePtr from_text(const std::string& text) {
  FilePtr f(std::tmpfile());
  std::fwrite(text.data(), 1, text.size(), f.get());
  std::rewind(f.get());
  return f;
}

std::string read_stream(std::FILE* f) {
  std::string text;
  std::rewind(f);
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  return text;
}

std::string read_path(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

template <class F>
std::string capture(F&& print) {
  FilePtr f(std::tmpfile());
  print(f.get());
  return read_stream(f.get());
}

// Golden report texts; TOLVEX_UPDATE_GOLDEN=1 rewrites them from the output.
void expect_golden(const std::string& name, const std::string& actual) {
  const fs::path path = fixture_dir + name;
  if (const char* update = std::getenv("TOLVEX_UPDATE_GOLDEN"); update && std::string(update) == "1") {
    std::ofstream(path, std::ios::binary) << actual;
  }
  EXPECT_EQ(read_path(path), actual) << "golden file " << name;
}

// Records every message as one text: "162: <line>" or "W0: <format> [args]".
class TestSink : public MessageSink {
 public:
  std::vector<std::string> seen;

  int report(unsigned number, const MsgArgs& args) override {
    seen.push_back(std::to_string(number) + ":" + join(args));
    return 1;
  }
  int report_text(std::string_view kind, std::string_view format, const MsgArgs& args) override {
    seen.push_back("W" + std::string(kind) + ": " + std::string(format) + (args.empty() ? "" : " [" + join(args) + "]"));
    return 1;
  }

 private:
  static std::string join(const MsgArgs& args) {
    std::string out;
    for (const MsgArg& a : args) {
      if (!out.empty()) out += ",";
      if (auto s = std::get_if<std::string>(&a))
        out += *s;
      else if (auto u = std::get_if<unsigned long long>(&a))
        out += std::to_string(*u);
      else if (auto i = std::get_if<long long>(&a))
        out += std::to_string(*i);
    }
    return out;
  }
};

const std::string warn_prefix = "W0: malformed mapfile while generating summary: ";

// A small dsPIC-like layout: program space with CODE and NEARCODE, data
// space with XDATA.
SpaceChain dspic_chain() {
  SpaceChain chain;
  MemorySpace& code = space_new(chain, "code", "Program space", 3);
  class_add_range(space_class(code, "CODE", 3), 0, 0x100, 0x17FFF, 0);
  class_add_range(space_class(code, "NEARCODE", 3), 0, 0x100, 0xFFFF, 0);
  MemorySpace& data = space_new(chain, "data", "Data space", 2);
  class_add_range(space_class(data, "XDATA", 2), 0, 0x800, 0x17FF, 0);
  return chain;
}

MemoryClass& class_named(SpaceChain& chain, const std::string& name) {
  MemoryClass* cls = find_class(chain, name);
  EXPECT_NE(cls, nullptr) << name;
  return *cls;
}

std::vector<std::string> psect_names(const MemoryClass& cls) {
  std::vector<std::string> names;
  for (const PsectRecord& r : cls.psects) names.push_back(std::string(r.name().value_or("<none>")));
  return names;
}

const PsectRecord* psect(const MemoryClass& cls, const std::string& name) {
  for (const PsectRecord& r : cls.psects)
    if (r.name() == name) return &r;
  return nullptr;
}

void read_fixture(const std::string& name, SpaceChain& chain, TestSink& sink) {
  FilePtr f = open_fixture(name);
  ASSERT_TRUE(f);
  read_map_file(f.get(), chain, sink);
}

// --- reading the map ---------------------------------------------------------

// How much of a map was read: whole only when the header was found, the
// psect section ended as a map's does (a SEGMENTS line, or a blank line
// where a class block would begin), every line had its line end and none
// was malformed. A map cut short anywhere is not whole.
TEST(MapReader, TellsWhetherTheMapWasReadWhole) {
  const std::string header = "TOTAL   Name    Link  Load  Length  Space\n";
  const std::string block = "  CLASS CODE\n    text  200  200  1A4  0\n";
  struct Case {
    std::string text;
    bool header, ended, cut;
    unsigned malformed;
  };
  const Case cases[] = {
      {"", false, false, false, 0},
      {"garbage\x01\xff\n", false, false, false, 0},
      {header, true, false, false, 0},
      {header + block, true, false, false, 0},                             // cut at a line
      {header + block + "\n", true, false, false, 0},                      // and after a block
      {header + "  CLASS CODE\n    text  200  200  1A", true, false, true, 0},  // in a line
      {header + block + "\nSEGMENTS  Name\n", true, true, false, 0},
      {header + block + "\nSEGMENTS", true, true, true, 0},              // cut after the section
      {header + block + "\n\n", true, true, false, 0},
      {header + block + "\n  CLASS DATA\n    bss  800\n\nSEGMENTS\n", true, true, false, 1},
      {"TOTAL   Name    Link  Load  Length", true, false, true, 0},
  };
  for (const Case& c : cases) {
    SpaceChain chain = dspic_chain();
    TestSink sink;
    FilePtr f = from_text(c.text);
    const MapReading r = read_map_file(f.get(), chain, sink);
    EXPECT_EQ(r.header, c.header) << c.text;
    EXPECT_EQ(r.ended, c.ended) << c.text;
    EXPECT_EQ(r.cut, c.cut) << c.text;
    EXPECT_EQ(r.malformed, c.malformed) << c.text;
    EXPECT_EQ(r.whole(), c.header && c.ended && !c.cut && c.malformed == 0) << c.text;
  }
}

TEST(MapReader, StandardHeaderAndOnePsect) {
  SpaceChain chain = dspic_chain();
  TestSink sink;
  read_fixture("standard.map", chain, sink);
  EXPECT_TRUE(sink.seen.empty());
  MemoryClass& code = class_named(chain, "CODE");
  ASSERT_EQ(psect_names(code), std::vector<std::string>{"text"});
  const PsectRecord& text = code.psects.front();
  EXPECT_EQ(text.link_addr, 0x200u);
  EXPECT_EQ(text.load_addr, 0x200u);
  EXPECT_EQ(text.length, 0x1A4u);
  EXPECT_EQ(text.unit, 3);
  EXPECT_TRUE(class_named(chain, "XDATA").psects.empty());
  EXPECT_EQ(chain.size(), 2u);  // the segment section is not read
}

// Words are split at blanks, tabs, carriage returns and line ends, and at
// nothing else: every other byte, the controls below a blank and the bytes
// above 127 among them, belongs to a word. The scan reads several characters
// at a time, so the lines put each kind of byte and separator at every place
// of a block of sixteen, in runs long and short.
TEST(MapReader, WordsSplitAtTheSeparatorsAlone) {
  std::uint32_t seed = 12345;
  const auto random = [&seed](std::uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % below;
  };
  const std::string separators = " \t\r";
  const auto gap = [&] {
    std::string g(1 + random(random(4) == 0 ? 40 : 3), ' ');
    for (char& c : g)
      if (random(4) == 0) c = separators[random(3)];
    return g;
  };
  std::string map = "TOTAL Name Link Load Length Space\n\tCLASS\tCODE\n";
  std::vector<std::string> expected;
  for (int i = 0; i < 3000; ++i) {
    // A word of bytes that are no separators, unique by its number.
    std::string name = "n" + std::to_string(i);
    for (std::uint32_t k = random(random(3) == 0 ? 40 : 6); k > 0; --k) {
      char c;
      do c = static_cast<char>(1 + random(255));
      while (c == ' ' || c == '\t' || c == '\r' || c == '\n');
      name += c;
    }
    expected.push_back(name);
    map += gap() + name + gap() + "10" + gap() + "20" + gap() + "2" + gap() + "0" + (random(2) ? gap() : "") + "\n";
  }
  SpaceChain chain = dspic_chain();
  TestSink sink;
  const MapReading reading = read_map_text(map, chain, sink);
  EXPECT_TRUE(sink.seen.empty());
  EXPECT_EQ(reading.malformed, 0u);
  const MemoryClass& code = class_named(chain, "CODE");
  EXPECT_EQ(psect_names(code), expected);
  for (const PsectRecord& r : code.psects) {
    EXPECT_EQ(r.link_addr, 0x10u);
    EXPECT_EQ(r.load_addr, 0x20u);
    EXPECT_EQ(r.length, 2u);
  }
}

TEST(MapReader, ColumnsAreTakenByPosition) {
  SpaceChain chain = dspic_chain();
  TestSink sink;
  read_fixture("reordered.map", chain, sink);
  EXPECT_TRUE(sink.seen.empty());
  const PsectRecord* text = psect(class_named(chain, "CODE"), "text");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->link_addr, 0x200u);
  EXPECT_EQ(text->load_addr, 0x300u);
  EXPECT_EQ(text->length, 0x10u);
}

TEST(MapReader, TwoWordLineEndsTheClassBlock) {
  SpaceChain chain = dspic_chain();
  TestSink sink;
  read_fixture("two_words.map", chain, sink);
  EXPECT_EQ(sink.seen, (std::vector<std::string>{
                           "162:        text    200\n",
                           warn_prefix + "no load address at position %u [3]",
                           "162:        init    400     400     10\n",
                           warn_prefix + "CLASS expected but not found",
                       }));
  EXPECT_EQ(psect_names(class_named(chain, "CODE")), std::vector<std::string>{"powerup"});
}

TEST(MapReader, UnknownClassesShareOneOtherSpace) {
  SpaceChain chain = dspic_chain();
  TestSink sink;
  read_fixture("unknown_class.map", chain, sink);
  EXPECT_TRUE(sink.seen.empty());
  ASSERT_EQ(chain.size(), 3u);
  const MemorySpace& other = chain.back();
  EXPECT_EQ(other.name, "OTHER");
  EXPECT_EQ(other.description, "");
  EXPECT_EQ(other.unit, 0);
  ASSERT_EQ(other.classes.size(), 2u);
  const MemoryClass& foo = other.classes.front();
  const MemoryClass& bar = other.classes.back();
  EXPECT_EQ(foo.name, "FOO");
  EXPECT_EQ(bar.name, "BAR");
  EXPECT_EQ(foo.unit, 0);
  EXPECT_EQ(foo.include, (RangeList{{0, 0}}));
  EXPECT_EQ(bar.include, (RangeList{{0, 0}}));
  EXPECT_EQ(psect_names(foo), (std::vector<std::string>{"a", "d"}));
  EXPECT_EQ(psect_names(bar), (std::vector<std::string>{"b", "c"}));
}

TEST(MapReader, ExistingOtherSpaceIsReusedWhateverItsCase) {
  SpaceChain chain = dspic_chain();
  space_new(chain, "Other", "Elsewhere", 2);
  TestSink sink;
  FilePtr f = from_text("TOTAL Name Link Load Length\nCLASS FOO\na 10 10 2\n");
  read_map_file(f.get(), chain, sink);
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ(psect_names(class_named(chain, "FOO")), std::vector<std::string>{"a"});
  EXPECT_EQ(chain.back().classes.size(), 1u);
}

TEST(MapReader, PsectSectionEnds) {
  for (const char* name : {"two_blank_lines.map", "segments.map"}) {
    SpaceChain chain = dspic_chain();
    TestSink sink;
    read_fixture(name, chain, sink);
    EXPECT_TRUE(sink.seen.empty()) << name;
    EXPECT_EQ(psect_names(class_named(chain, "CODE")), std::vector<std::string>{"text"}) << name;
  }
}

TEST(MapReader, ClassLineForms) {
  for (const char* name : {"indented_class.map", "classes_keyword.map"}) {
    SpaceChain chain = dspic_chain();
    TestSink sink;
    read_fixture(name, chain, sink);
    EXPECT_TRUE(sink.seen.empty()) << name;
    EXPECT_EQ(psect_names(class_named(chain, "CODE")), std::vector<std::string>{"text"}) << name;
    EXPECT_EQ(chain.size(), 2u) << name;
  }
}

struct MalformedCase {
  const char* what;
  std::string map;
  std::vector<std::string> messages;
  std::vector<std::string> recorded;  // psects of CODE afterwards
};

TEST(MapReader, MalformedLines) {
  const std::string header = "TOTAL Name Link Load Length\nCLASS CODE\n";
  const std::vector<MalformedCase> cases = {
      {"no name keeps the block",
       "TOTAL Space Name Link Load Length\nCLASS CODE\n0\n0 init 300 300 4\n",
       {"162:0\n", warn_prefix + "no name at position %u [2]"},
       {"init"}},
      {"no link address keeps the block",
       header + "text\ninit 300 300 4\n",
       {"162:text\n", warn_prefix + "no link address at position %u [2]"},
       {"init"}},
      {"no length ends the block",
       header + "text 200 200\ninit 300 300 4\n",
       {"162:text 200 200\n", warn_prefix + "no length at position %u [4]", "162:init 300 300 4\n",
        warn_prefix + "CLASS expected but not found"},
       {}},
      {"psect line before any CLASS line",
       "TOTAL Name Link Load Length\ntext 200 200 10\nCLASS CODE\ninit 300 300 4\n",
       {"162:text 200 200 10\n", warn_prefix + "CLASS expected but not found"},
       {"init"}},
      {"CLASS and SEGMENTS inside a block are psect lines",
       header + "SEGMENTS 1 2 3\nCLASS XDATA 0 4\n",
       {},
       {"SEGMENTS", "CLASS"}},
      {"last line without a line end", header + "text 200 200 10", {}, {"text"}},
      {"no header line reads nothing", "Name Link Load Length\nCLASS CODE\ntext 200 200 10\n", {}, {}},
  };
  for (const MalformedCase& c : cases) {
    SpaceChain chain = dspic_chain();
    TestSink sink;
    FilePtr f = from_text(c.map);
    read_map_file(f.get(), chain, sink);
    EXPECT_EQ(sink.seen, c.messages) << c.what;
    EXPECT_EQ(psect_names(class_named(chain, "CODE")), c.recorded) << c.what;
    EXPECT_TRUE(class_named(chain, "XDATA").psects.empty()) << c.what;
  }
}

TEST(MapReader, NumbersAreReadAsHexadecimal) {
  SpaceChain chain = dspic_chain();
  TestSink sink;
  FilePtr f = from_text("TOTAL Name Link Load Length\nCLASS CODE\na 0x200 +1A4h 10\nb zz 0 4\n");
  read_map_file(f.get(), chain, sink);
  const PsectRecord* a = psect(class_named(chain, "CODE"), "a");
  const PsectRecord* b = psect(class_named(chain, "CODE"), "b");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->link_addr, 0x200u);
  EXPECT_EQ(a->load_addr, 0x1A4u);
  EXPECT_EQ(a->length, 0x10u);
  EXPECT_EQ(b->link_addr, 0u);
}

TEST(MapReader, MissingTitleAddressesTheFirstWord) {
  SpaceChain chain = dspic_chain();
  TestSink sink;
  FilePtr f = from_text("TOTAL Name Link Length\nCLASS CODE\nbeef 200 10\n");
  read_map_file(f.get(), chain, sink);
  EXPECT_TRUE(sink.seen.empty());
  const PsectRecord* beef = psect(class_named(chain, "CODE"), "beef");
  ASSERT_NE(beef, nullptr);
  EXPECT_EQ(beef->load_addr, 0xBEEFu);
  EXPECT_EQ(beef->length, 0x10u);
}

TEST(MapReader, LongNamesAndLinesAreKeptWhole) {
  const std::string class_name(90, 'C');
  const std::string psect_name(2500, 'p');
  SpaceChain chain = dspic_chain();
  TestSink sink;
  FilePtr f = from_text("TOTAL Name Link Load Length\nCLASS " + class_name + "\n" + psect_name +
                        " 200 200 10\n" + std::string(1500, ' ') + "q 300 300 4\n");
  read_map_file(f.get(), chain, sink);
  EXPECT_TRUE(sink.seen.empty());
  MemoryClass& cls = class_named(chain, class_name);
  EXPECT_EQ(psect_names(cls), (std::vector<std::string>{psect_name, "q"}));
}

// The words of a line are found several characters at a time: a word or a
// run of blanks must end where the character by character reading ends it,
// wherever in a group its end falls and whatever the character there (only
// blank, tab, carriage return and newline separate words).
TEST(MapReader, WordsEndWhereverTheSeparatorFalls) {
  const auto separator = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  const auto first_word = [&](const std::string& text) {
    std::size_t begin = 0;
    while (begin < text.size() && separator(text[begin])) ++begin;
    std::size_t end = begin;
    while (end < text.size() && !separator(text[end])) ++end;
    return text.substr(begin, end - begin);
  };
  const std::string odd_characters = std::string(" \t\r\x01\v\x1f!\x80\xff", 9);
  std::string map = "TOTAL Name Link Load Length\n";
  std::vector<std::pair<std::string, std::string>> expected;  // class, psect name
  for (std::size_t lead = 0; lead < 10; ++lead)
    for (std::size_t at = 0; at < 18; ++at)
      for (std::size_t k = 0; k < odd_characters.size(); ++k) {
        const std::string cls = "K" + std::to_string(lead) + "_" + std::to_string(at) + "_" + std::to_string(k);
        const std::string text = std::string(lead, ' ') + std::string(at, 'n') + odd_characters[k] + std::string(20 - at, 'm');
        map += "CLASS " + cls + "\n" + text + " 200 200 10\n\n";
        expected.emplace_back(cls, first_word(text));
      }
  map += "SEGMENTS\n";
  SpaceChain chain = dspic_chain();
  TestSink sink;
  FilePtr f = from_text(map);
  read_map_file(f.get(), chain, sink);
  EXPECT_TRUE(sink.seen.empty());
  for (const auto& [cls, name] : expected) {
    const std::vector<std::string> names = psect_names(class_named(chain, cls));
    ASSERT_FALSE(names.empty()) << cls;
    EXPECT_EQ(names.front(), name) << cls;
  }
}

// --- reports -----------------------------------------------------------------

TEST(UsageReports, UnitNames) {
  struct Case {
    int index;
    unsigned long count;
    const char* name;
  };
  for (const Case& c : {Case{0, 1, "unit"}, Case{1, 0, "bits"}, Case{2, 2, "bytes"}, Case{3, 1, "word"},
                        Case{3, 0x1000, "words"}, Case{7, 1, "unit"}}) {
    EXPECT_EQ(unit_name(c.index, c.count), c.name) << c.index << " " << c.count;
  }
}

TEST(UsageReports, PsectOfTwoUnitsInWordClassIsOneWord) {
  SpaceChain chain;
  MemoryClass& code = space_class(space_new(chain, "code", "Program space", 3), "CODE", 3);
  class_add_range(code, 0, 0, 0xFFFF, 0);
  class_record_psect(&code, "reset_vec", 3, "Reset vector", 0x200, 0x200, 2);
  expect_golden("psect_word_size.txt", capture([&](std::FILE* out) { print_psect_map(out, chain); }));
}

TEST(UsageReports, WordClassCountsInWords) {
  SpaceChain chain;
  MemoryClass& code = space_class(space_new(chain, "code", "Program space", 3), "CODE", 3);
  class_add_range(code, 0, 0, 0x1FFF, 0);
  class_record_psect(&code, "text", 3, std::nullopt, 0x200, 0x200, 0x100);
  expect_golden("memory_words.txt", capture([&](std::FILE* out) { print_memory_map(out, chain); }));
}

TEST(UsageReports, SpaceWithoutClasses) {
  SpaceChain chain;
  space_new(chain, "code", "Program space", 3);
  MemoryClass& xdata = space_class(space_new(chain, "data", "Data space", 2), "XDATA", 2);
  class_add_range(xdata, 0, 0x800, 0x17FF, 0);
  class_record_psect(&xdata, "bss", 2, std::nullopt, 0x800, 0x800, 0x40);
  expect_golden("memory_no_classes.txt", capture([&](std::FILE* out) { print_memory_map(out, chain); }));
}

TEST(UsageReports, ClassWithoutUsableRangeCountsForTheSpaceOnly) {
  SpaceChain chain;
  MemorySpace& data = space_new(chain, "data", "Data space", 2);
  MemoryClass& xdata = space_class(data, "XDATA", 2);
  class_add_range(xdata, 0, 0x0, 0xF, 0);
  class_add_range(xdata, 0, 0x20, 0x2F, 0);
  MemoryClass& hidden = space_class(data, "HIDDEN", 2);
  class_add_range(hidden, 0, 0x8, 0x27, 0);
  class_add_range(hidden, 1, 0x8, 0x27, 0);
  const std::string out = capture([&](std::FILE* f) { print_memory_map(f, chain); });
  EXPECT_EQ(out.find("HIDDEN"), std::string::npos) << out;
  // The space counts every address of 0..2F once, however the classes overlap.
  EXPECT_NE(out.find("    Data space           used     0h (     0) of    30h bytes   (  0.0%)\n"),
            std::string::npos)
      << out;
}

TEST(UsageReports, PercentagesRoundAsPrintfDoes) {
  // Amounts whose share lies on or next to a rounding boundary, and shares
  // past 100 %; the line must show what "%5.1f" makes of the share.
  struct Case {
    std::uint32_t used, available;
  };
  for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{1, 3}, Case{2, 3}, Case{1, 2000}, Case{3, 2000}, Case{5, 2000},
                        Case{1, 8}, Case{3, 8}, Case{1999, 2000}, Case{1, 16}, Case{0x1234, 0x10000},
                        Case{0xFFFF, 0x10000}, Case{0x10000, 0x100}, Case{0xFFFFFFF, 1}, Case{7, 9}, Case{999, 1000},
                        Case{9999999, 1}, Case{10000000, 1}}) {
    SpaceChain chain;
    MemoryClass& x = space_class(space_new(chain, "data", "Data space", 2), "XDATA", 2);
    class_add_range(x, 0, 0, c.available - 1, 0);
    class_record_psect(&x, "bss", 2, std::nullopt, 0, 0, c.used);
    char percent[64];
    std::snprintf(percent, sizeof percent, "(%5.1f%%)\n",
                  static_cast<double>(c.used) / static_cast<double>(c.available) * 100.0);
    const std::string out = capture([&](std::FILE* f) { print_memory_map(f, chain); });
    // The class line and the space's summary line.
    std::size_t found = 0;
    for (std::size_t at = out.find(percent); at != std::string::npos; at = out.find(percent, at + 1)) ++found;
    EXPECT_EQ(found, 2u) << c.used << " of " << c.available << ": " << percent << "\n" << out;
  }
}

TEST(UsageReports, LongPsectNamesAreCutToTen) {
  SpaceChain chain;
  MemoryClass& code = space_class(space_new(chain, "code", "Program space", 3), "CODE", 3);
  class_add_range(code, 0, 0, 0xFFFF, 0);
  class_record_psect(&code, "text_longer1", 3, std::nullopt, 0x300, 0x300, 0x10);
  class_record_psect(&code, "text_longer2", 3, std::nullopt, 0x200, 0x200, 0x20);
  expect_golden("psect_long_names.txt", capture([&](std::FILE* out) { print_psect_map(out, chain); }));
}

TEST(UsageReports, AddressColumnsWidenToFiveDigits) {
  SpaceChain chain;
  MemoryClass& code = space_class(space_new(chain, "code", "Program space", 3), "CODE", 3);
  class_add_range(code, 0, 0, 0x17FFF, 0);
  class_record_psect(&code, "text", 3, std::nullopt, 0x1000, 0x1000, 0x235);
  class_record_psect(&code, "far", 3, std::nullopt, 0x10000, 0x10000, 0x10);
  expect_golden("psect_wide_addresses.txt", capture([&](std::FILE* out) { print_psect_map(out, chain); }));
}

TEST(UsageReports, NumberedTextPsectsTakeTheContentsOfText) {
  SpaceChain chain = dspic_chain();
  // The contents the target records before the link.
  class_record_psect(&class_named(chain, "CODE"), "text", 3, "Program and library code", 0, 0, 0);
  class_record_psect(&class_named(chain, "NEARCODE"), "const", 2, "Strings and constant data", 0, 0, 0);
  TestSink sink;
  read_fixture("text_psects.map", chain, sink);
  EXPECT_TRUE(sink.seen.empty());
  expect_golden("psect_text_contents.txt", capture([&](std::FILE* out) { print_psect_map(out, chain); }));
}

TEST(UsageReports, EmptyChainPrintsOnlyTheFrames) {
  SpaceChain chain;
  EXPECT_EQ(capture([&](std::FILE* out) { print_memory_map(out, chain); }),
            "\nMemory Usage Map:\n\n\nSummary:\n\n\n");
  EXPECT_EQ(capture([&](std::FILE* out) { print_psect_map(out, chain); }),
            "\nPsect Usage Map:\n\n Psect | Contents | Memory Range  | Size\n"
            "-------|----------|---------------|-----------\n\n");
}

TEST(UsageReports, HexMapCopiesFromEachLegend) {
  FilePtr log = from_text("hexmrg log\nfile a.hex\n Legend: x\n0000 ####\n Legend: y\nend");
  EXPECT_EQ(capture([&](std::FILE* out) { print_hex_map(out, log.get()); }),
            "HEX File Usage Map:\n\n Legend: x\n0000 ####\nHEX File Usage Map:\n\n Legend: y\nend\n\n");
  FilePtr none = from_text("no legend here\n  Legend: indented twice\n");
  EXPECT_EQ(capture([&](std::FILE* out) { print_hex_map(out, none.get()); }), "\n\n");
}

// --- choice of reports and outputs --------------------------------------------

class Summaries : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("tolvex_summaries_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir / "out");
    saved_cwd = fs::current_path();
    fs::current_path(dir);
    spaces = dspic_chain();
    class_record_psect(&class_named(spaces, "CODE"), "text", 3, "Program and library code", 0x200, 0x200, 0x1A4);
    // The report files of an output prog.hex in out/.
    for (const char* ext : {"pum", "mum", "hum", "json", "html"})
      options.files.emplace(ext, (dir / "out" / (std::string("prog.") + ext)).string());
    diag.set_message_output([this](std::string_view line) { messages.emplace_back(line); });
    diag.open_catalogue(std::string(TOLVEX_SOURCE_DIR) + "/data/eng_msgs.txt");
  }
  void TearDown() override {
    fs::current_path(saved_cwd);
    fs::remove_all(dir);
  }
  std::string summaries(bool to_file) {
    ::testing::internal::CaptureStdout();
    options.to_file = to_file;
    print_summaries(options, spaces, diag, true);
    return ::testing::internal::GetCapturedStdout();
  }
  std::string report(void (*print)(std::FILE*, SpaceChain&)) {
    return capture([&](std::FILE* out) { print(out, spaces); });
  }
  std::vector<std::string> written() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir / "out")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  ReportOptions options;
  SpaceChain spaces;
  Diagnostics diag;
  fs::path dir;
  fs::path saved_cwd;
  std::vector<std::string> messages;
};

TEST_F(Summaries, PsectMapToScreenAndFile) {
  options.summary = SummaryItems(SummaryItem::Psect) | SummaryItem::File;
  const std::string screen = summaries(true);
  const std::string psect_map = report(print_psect_map);
  EXPECT_EQ(screen, psect_map);
  EXPECT_EQ(written(), std::vector<std::string>{"prog.pum"});
  EXPECT_EQ(read_path(dir / "out" / "prog.pum"), psect_map);
  expect_golden("summary_prog.pum", read_path(dir / "out" / "prog.pum"));
}

TEST_F(Summaries, KorvideShowsNothingButWritesTheFiles) {
  options.korvide = true;
  options.summary = SummaryItems(SummaryItem::Memory) | SummaryItem::Hex | SummaryItem::File;
  options.hex_log = "hexfile.log";
  std::ofstream(options.hex_log) << "merge\n Legend: used\n";
  EXPECT_EQ(summaries(true), "");
  EXPECT_EQ(written(), (std::vector<std::string>{"prog.hum", "prog.mum"}));
  EXPECT_EQ(read_path(dir / "out" / "prog.mum"), report(print_memory_map));
  EXPECT_EQ(read_path(dir / "out" / "prog.hum"), "HEX File Usage Map:\n\n Legend: used\n\n\n");
}

TEST_F(Summaries, MissingHexLogLeavesAnEmptyFile) {
  options.summary = SummaryItems(SummaryItem::Hex) | SummaryItem::File;
  EXPECT_EQ(summaries(true), "");
  EXPECT_EQ(written(), std::vector<std::string>{"prog.hum"});
  EXPECT_EQ(read_path(dir / "out" / "prog.hum"), "");
}

TEST_F(Summaries, FailedPassHidesMemoryMapAndFiles) {
  options.build_ok = false;
  options.summary = SummaryItems(SummaryItem::Psect) | SummaryItem::Memory | SummaryItem::File;
  EXPECT_EQ(summaries(true), report(print_psect_map));
  EXPECT_TRUE(written().empty());
}

TEST_F(Summaries, ScreenOnlyWithoutFileRequest) {
  options.summary = SummaryItems(SummaryItem::Memory) | SummaryItem::File;
  EXPECT_EQ(summaries(false), report(print_memory_map));
  EXPECT_TRUE(written().empty());
}

TEST_F(Summaries, NoOutputNameWritesNoFile) {
  options.files.clear();
  options.summary = SummaryItems(SummaryItem::Memory) | SummaryItem::File;
  EXPECT_EQ(summaries(true), report(print_memory_map));
  EXPECT_TRUE(written().empty());
  EXPECT_TRUE(messages.empty());
}

TEST_F(Summaries, FileThatCannotBeCreatedIsReportedAndOthersGoOn) {
  fs::create_directory(dir / "out" / "prog.pum");  // in the way of the psect map file
  options.summary = SummaryItems(SummaryItem::Psect) | SummaryItem::Memory | SummaryItem::File;
  summaries(true);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("can't create the psect map file"), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find((dir / "out" / "prog.pum").string()), std::string::npos) << messages[0];
  EXPECT_EQ(read_path(dir / "out" / "prog.mum"), report(print_memory_map));
}

TEST_F(Summaries, QuietHidesTheMapsButWritesTheFiles) {
  options.quiet = true;
  options.summary = SummaryItems(SummaryItem::Psect) | SummaryItem::Memory | SummaryItem::File;
  EXPECT_EQ(summaries(true), "");
  EXPECT_EQ(written(), (std::vector<std::string>{"prog.mum", "prog.pum"}));
  EXPECT_EQ(read_path(dir / "out" / "prog.mum"), report(print_memory_map));
}

TEST_F(Summaries, JsonFollowsTheMapsOrGoesIntoItsFile) {
  options.summary = SummaryItems(SummaryItem::Memory) | SummaryItem::Json;
  const std::string screen = summaries(false);
  const std::string map = report(print_memory_map);
  ASSERT_EQ(screen.rfind(map, 0), 0u);
  const std::string json = screen.substr(map.size());
  EXPECT_EQ(json.rfind("{\n  \"format\": \"tolvex-memory-report\",\n  \"version\": 1,", 0), 0u) << json;
  EXPECT_TRUE(parse_json(json));
  // -Q leaves the JSON alone on the screen, for a program to read.
  options.quiet = true;
  EXPECT_EQ(summaries(false), json);
  // With file it goes into the output's .json file instead.
  options.summary = SummaryItems(SummaryItem::Json) | SummaryItem::File;
  EXPECT_EQ(summaries(true), "");
  EXPECT_EQ(written(), std::vector<std::string>{"prog.json"});
  EXPECT_EQ(read_path(dir / "out" / "prog.json"), json);
}

TEST_F(Summaries, HtmlIsAFileOfTheBuildAlone) {
  options.summary = SummaryItems(SummaryItem::Html);
  ::testing::internal::CaptureStdout();
  options.build = false;  // --memmap's map: no page
  finish_reports(options, spaces, diag, true);
  EXPECT_TRUE(written().empty());
  options.build = true;
  finish_reports(options, spaces, diag, true);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(written(), std::vector<std::string>{"prog.html"});
  EXPECT_EQ(read_path(dir / "out" / "prog.html").rfind("<!DOCTYPE html>", 0), 0u);
  // One line names the page, where the messages go.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "HTML memory report written to " + (dir / "out" / "prog.html").string() + "\n");
  messages.clear();
  options.quiet = true;
  finish_reports(options, spaces, diag, true);
  EXPECT_TRUE(messages.empty());
  options.quiet = false;
  fs::remove(dir / "out" / "prog.html");
  fs::create_directory(dir / "out" / "prog.html");
  finish_reports(options, spaces, diag, true);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("(962)"), std::string::npos) << messages[0];
}

TEST_F(Summaries, SizeLimitPassesAtTheLimitAndFailsAboveIt) {
  // CODE: 1A4h bytes used are 210 of the 49024 words it has (0.428361...%).
  const auto limit = [this](const char* text) {
    messages.clear();
    options.size_limits = {*parse_size_limit(text)};
    finish_reports(options, spaces, diag, true);
    return messages;
  };
  EXPECT_TRUE(limit("CODE=0.428362").empty());
  const std::vector<std::string> above = limit("CODE=0.428361");
  ASSERT_EQ(above.size(), 1u);
  EXPECT_NE(above[0].find("(965) CODE uses 210 of 49024 words (0.428362 percent), more than the 0.428361 percent"),
            std::string::npos)
      << above[0];
  // A space's description stands for the space (the same 49024 words here).
  EXPECT_TRUE(limit("program SPACE=0.428362").empty());
  EXPECT_EQ(limit("Program space=0.428361").size(), 1u);
  ASSERT_EQ(limit("NOSUCH=1").size(), 1u);
  EXPECT_NE(messages[0].find("(964)"), std::string::npos);
}

}  // namespace
}  // namespace tolvex

namespace tolvex {
namespace {

// A bit psect's addresses count bits: bits 4610h and 4611h lie in the byte
// at 8C2h, inside XDATA, and a failed link whose map places them there is
// no overflow of a placed psect.
TEST_F(Summaries, BitPsectsAreNoPlacedOverflow) {
  class_record_psect(&class_named(spaces, "XDATA"), "bitbss", 1, "Bit variables", 0, 0, 0);
  const std::string map = (dir / "bits.map").string();
  std::ofstream(map) << "TOTAL   Name    Link    Load    Length\n"
                        "CLASS   XDATA\n"
                        "        bitbss  4610    4610    2\n"
                        "\n"
                        "SEGMENTS        Name    Load    Length\n";
  EXPECT_FALSE(report_link_overflow(options, spaces, diag, map, FileState{}));
  EXPECT_TRUE(messages.empty()) << messages.front();
  // Past the end of XDATA (byte 1800h and on), the same psect does not fit.
  std::ofstream(map) << "TOTAL   Name    Link    Load    Length\n"
                        "CLASS   XDATA\n"
                        "        bitbss  C000    C000    2\n"
                        "\n"
                        "SEGMENTS        Name    Load    Length\n";
  SpaceChain other = dspic_chain();
  class_record_psect(&class_named(other, "XDATA"), "bitbss", 1, "Bit variables", 0, 0, 0);
  std::vector<std::string> lines;
  Diagnostics other_diag;
  other_diag.set_message_output([&](std::string_view line) { lines.emplace_back(line); });
  other_diag.open_catalogue(std::string(TOLVEX_SOURCE_DIR) + "/data/eng_msgs.txt");
  options.quiet = true;
  EXPECT_TRUE(report_link_overflow(options, other, other_diag, map, FileState{}));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("(969)"), std::string::npos) << lines[0];
}

}  // namespace
}  // namespace tolvex
