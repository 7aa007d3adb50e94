#include "driver/chip/chip_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "driver/core/run.h"
#include "driver/core/run_end.h"

namespace tolvex {
namespace {

struct Message {
  unsigned number;
  std::vector<std::string> args;
  bool operator==(const Message&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Message& m) {
  os << m.number << "(";
  for (const std::string& a : m.args) os << "'" << a << "' ";
  return os << ")";
}

class RecordingSink : public MessageSink {
 public:
  int report(unsigned number, const MsgArgs& args) override {
    Message m{number, {}};
    for (const MsgArg& a : args) {
      m.args.push_back(std::visit(
          [](const auto& v) -> std::string {
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>) {
              return v;
            } else {
              return std::to_string(v);
            }
          },
          a));
    }
    messages.push_back(std::move(m));
    return 1;
  }
  int report_text(std::string_view, std::string_view, const MsgArgs&) override { return 1; }
  std::vector<Message> messages;
};

struct HookCall {
  MemoryKey key;
  std::uint32_t lo, hi;
  bool operator==(const HookCall&) const = default;
};

std::ostream& operator<<(std::ostream& os, const HookCall& c) {
  return os << "{" << c.key << ", " << std::hex << c.lo << ", " << c.hi << std::dec << "}";
}

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(TOLVEX_SOURCE_DIR) + "/tests/unit/fixtures/chip_file/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

File file_with(const std::string& text) {
  File f(std::tmpfile(), &std::fclose);
  std::fwrite(text.data(), 1, text.size(), f.get());
  std::rewind(f.get());
  return f;
}

struct Lookup {
  RecordingSink sink;
  std::vector<HookCall> calls;
  std::optional<ChipRecord> chip;

  // From the text in hand, or from `file` when one is given.
  Lookup(const std::string& text, const std::string& path, std::string_view name, std::FILE* file = nullptr) {
    const ChipRangeHook hook = [this](ChipRecord&, MemoryKey key, std::uint32_t lo, std::uint32_t hi) {
      calls.push_back({key, lo, hi});
    };
    chip = file ? chip_read(file, path, name, sink, hook, nullptr) : chip_read(text, path, name, sink, hook, nullptr);
  }
};

TEST(ChipLookup, ExactNameBeforeSuffix) {
  Lookup l(fixture("suffix.ini"), "suffix.ini", "30F6014");
  ASSERT_TRUE(l.chip);
  EXPECT_EQ(l.chip->name, "30F6014");
  EXPECT_EQ(l.chip->ranges[FlashKey], (AddressRange{0, 0x17FFF}));
  EXPECT_EQ(l.chip->arch, 1);
  EXPECT_TRUE(l.sink.messages.empty());
  // The skipped candidate's ranges never reach the layout.
  EXPECT_EQ(l.calls, (std::vector<HookCall>{{FlashKey, 0, 0x17FFF}, {XdataKey, 0x800, 0x17FF}, {YdataKey, 0x1800, 0x27FF}}));
}

TEST(ChipLookup, NamesIgnoreCaseAndKeepTheFilesSpelling) {
  Lookup l(fixture("suffix.ini"), "suffix.ini", "30f6014");
  ASSERT_TRUE(l.chip);
  EXPECT_EQ(l.chip->name, "30F6014");
  Lookup full(fixture("suffix.ini"), "suffix.ini", "DSPIC30F6014");
  ASSERT_TRUE(full.chip);
  EXPECT_EQ(full.chip->name, "dsPIC30F6014");
}

TEST(ChipLookup, TwoSuffixCandidatesFail) {
  Lookup l(fixture("suffix.ini"), "suffix.ini", "6014");
  EXPECT_FALSE(l.chip);
  EXPECT_TRUE(l.calls.empty());
}

// The exact name wins over every section whose name merely ends with it,
// however many of those come first; two of them without the exact one are
// still an unknown chip.
TEST(ChipLookup, ExactNameAfterTwoTails) {
  const std::string text =
      "ARCH=PIC30\n[A30F]\nFLASH=0-FFF\nXDATA=800-8FF\n[B30F]\nFLASH=0-1FFF\nXDATA=800-9FF\n"
      "[30F]\nFLASH=0-3FFF\nXDATA=800-BFF\n[C30F]\nFLASH=0-7FFF\nXDATA=800-FFF\n";
  for (const bool from_file : {false, true}) {
    const File f = file_with(text);
    Lookup l(text, "tails.ini", "30f", from_file ? f.get() : nullptr);
    ASSERT_TRUE(l.chip) << from_file;
    EXPECT_EQ(l.chip->name, "30F");
    EXPECT_TRUE(l.sink.messages.empty());
    // Only the chip found reaches the layout.
    EXPECT_EQ(l.calls, (std::vector<HookCall>{{FlashKey, 0, 0x3FFF}, {XdataKey, 0x800, 0xBFF}}));
  }
  const std::string tails_only = "ARCH=PIC30\n[A30F]\nFLASH=0-FFF\nXDATA=800-8FF\n[B30F]\nFLASH=0-1FFF\n";
  for (const bool from_file : {false, true}) {
    const File f = file_with(tails_only);
    Lookup l(tails_only, "tails.ini", "30F", from_file ? f.get() : nullptr);
    EXPECT_FALSE(l.chip) << from_file;
    EXPECT_TRUE(l.calls.empty());
  }
}

TEST(ChipLookup, ReturnToTheCandidateKeepsItsLineNumbers) {
  Lookup l(fixture("candidate.ini"), "candidate.ini", "6014");
  ASSERT_TRUE(l.chip);
  EXPECT_EQ(l.chip->name, "30F6014");
  EXPECT_EQ(l.sink.messages, (std::vector<Message>{{1020, {"BOGUS", "candidate.ini", "5"}}}));
  EXPECT_EQ(l.calls, (std::vector<HookCall>{{FlashKey, 0, 0x17FFF}, {XdataKey, 0x800, 0x17FF}}));
  ASSERT_TRUE(l.chip->chip_keys.find("bogus"));
  EXPECT_EQ(*l.chip->chip_keys.find("bogus"), std::vector<std::string>{"1"});
}

TEST(ChipLookup, UnknownChip) {
  Lookup l(fixture("candidate.ini"), "candidate.ini", "30F2010");
  EXPECT_FALSE(l.chip);
  EXPECT_TRUE(l.sink.messages.empty());
}

TEST(ChipLookup, RangesReachTheHookInOrder) {
  Lookup l(fixture("ranges.ini"), "ranges.ini", "TWOFLASH");
  ASSERT_TRUE(l.chip);
  EXPECT_TRUE(l.sink.messages.empty());  // comments and "====" lines are ignored
  EXPECT_EQ(l.calls,
            (std::vector<HookCall>{{FlashKey, 0, 0x7FFF}, {FlashKey, 0x8000, 0x17FFF}, {XdataKey, 0x100, 0x1FF}}));
  EXPECT_EQ(l.chip->ranges[FlashKey], (AddressRange{0x8000, 0x17FFF}));
  EXPECT_EQ(l.chip->ranges[XdataKey], (AddressRange{0x100, 0x1FF}));
}

TEST(ChipLookup, BadRangeIsReportedAndDropped) {
  Lookup l(fixture("ranges.ini"), "ranges.ini", "BADRANGE");
  ASSERT_TRUE(l.chip);
  EXPECT_EQ(l.sink.messages, (std::vector<Message>{{1022, {"FLASH", "ranges.ini", "8"}}}));
  EXPECT_EQ(l.calls, (std::vector<HookCall>{{XdataKey, 0x800, 0xFFF}}));
  EXPECT_EQ(l.chip->ranges[FlashKey], (AddressRange{0, 0}));
}

TEST(ChipLookup, KeyGivenTwice) {
  Lookup l(fixture("ranges.ini"), "ranges.ini", "TWICE");
  ASSERT_TRUE(l.chip);
  EXPECT_EQ(l.sink.messages, (std::vector<Message>{{1019, {"XDATA", "ranges.ini", "13"}},
                                                   {1018, {"XDATA", "s", "2", "1", "ranges.ini", "13"}}}));
  EXPECT_EQ(l.calls, (std::vector<HookCall>{{FlashKey, 0, 0xFFF}, {XdataKey, 0x800, 0xFFF}, {XdataKey, 0x1000, 0x17FF}}));
}

TEST(ChipLookup, ColonEndsTheKeyOnlyInTheCommonPart) {
  Lookup l(fixture("colon.ini"), "colon.ini", "COLON");
  ASSERT_TRUE(l.chip);
  // In the common part the line end belongs to a key without value.
  EXPECT_EQ(l.sink.messages,
            (std::vector<Message>{{1020, {"MAKE\n", "colon.ini", "2"}}, {1020, {"FLASH:", "colon.ini", "4"}}}));
  EXPECT_EQ(l.calls, (std::vector<HookCall>{{FlashKey, 0, 0x17FFF}, {XdataKey, 0x800, 0xFFF}}));
  ASSERT_TRUE(l.chip->chip_keys.find("MAKE"));
  EXPECT_TRUE(l.chip->chip_keys.find("MAKE")->empty());
  ASSERT_TRUE(l.chip->common_keys.find("flash"));
  EXPECT_EQ(*l.chip->common_keys.find("flash"), std::vector<std::string>{"0-17FFF"});
}

TEST(ChipLookup, ArchRules) {
  struct Case {
    const char* chip;
    int arch;
    std::vector<Message> messages;
  };
  const Case cases[] = {
      {"GOOD", 1, {}},
      {"OTHER", 0, {{1025, {"arch.ini", "6"}}}},
      {"NONE", 0, {{1026, {"arch.ini", "12"}}}},
      {"DOUBLE", 1, {{816, {"arch.ini", "14"}}, {816, {"arch.ini", "15"}}, {1024, {"arch.ini", "15"}}}},
  };
  for (const Case& c : cases) {
    Lookup l(fixture("arch.ini"), "arch.ini", c.chip);
    ASSERT_TRUE(l.chip) << c.chip;
    EXPECT_EQ(l.chip->arch, c.arch) << c.chip;
    EXPECT_EQ(l.sink.messages, c.messages) << c.chip;
  }
  EXPECT_EQ(chip_arch_name(1), "PIC30");
  EXPECT_EQ(chip_arch_name(0), std::nullopt);
}

TEST(ChipLookup, MissingFlashAndXdata) {
  Lookup l("ARCH=PIC30\n[BARE]\nXDATA\nMAKE=x\n", "bare.ini", "BARE");
  ASSERT_TRUE(l.chip);
  EXPECT_EQ(l.sink.messages, (std::vector<Message>{{1016, {"", "XDATA", "bare.ini", "4"}},
                                                   {1018, {"XDATA", "s", "0", "1", "bare.ini", "4"}},
                                                   {1015, {"FLASH", "bare.ini", "4"}}}));
}

TEST(ChipLookup, VectorsKeyNamesTheLayout) {
  // A bad value is reported at its line, a key without value or given twice
  // at the end of the section, like the FLASH and XDATA checks.
  const VectorLayout v30 = dspic30f_vectors(), v33 = *named_vector_layout("33F");
  struct Case {
    const char* chip;
    VectorLayout vectors;
    std::vector<Message> messages;
  };
  const Case cases[] = {
      {"V33", v33, {}},
      {"PLAIN", v30, {}},
      {"LOWER", v33, {}},
      {"V30", v30, {}},
      {"BAD", v30, {{1027, {"24E", "vectors.ini", "21"}}}},
      {"EMPTY", v30, {{1016, {"", "VECTORS", "vectors.ini", "26"}}}},
      {"TWICE", v33, {{1019, {"VECTORS", "vectors.ini", "30"}}}},
  };
  for (const Case& c : cases) {
    Lookup l(fixture("vectors.ini"), "vectors.ini", c.chip);
    ASSERT_TRUE(l.chip) << c.chip;
    EXPECT_EQ(l.chip->family.vectors, c.vectors) << c.chip;
    EXPECT_EQ(l.sink.messages, c.messages) << c.chip;
  }
  // The common part's layout holds for every chip that names none.
  for (const auto& [chip, vectors] : {std::pair{"SILENT", v33}, std::pair{"OWN30", v30}, std::pair{"SILENT2", v33}}) {
    Lookup l(fixture("vectors_common.ini"), "vectors_common.ini", chip);
    ASSERT_TRUE(l.chip) << chip;
    EXPECT_EQ(l.chip->family.vectors, vectors) << chip;
    EXPECT_TRUE(l.sink.messages.empty()) << chip;
  }
}

TEST(ChipList, EveryChipHasItsOwnVectorLayout) {
  // One record serves the whole listing: a chip never keeps the layout of
  // the chip before it.
  const auto name_of = [](const VectorLayout& v) { return v == dspic30f_vectors() ? "30F" : "33F"; };
  for (const auto& [file, want] :
       {std::pair{"vectors.ini", std::vector<std::string>{"V33:33F", "PLAIN:30F", "LOWER:33F", "V30:30F", "BAD:30F",
                                                           "EMPTY:30F", "TWICE:33F"}},
        std::pair{"vectors_common.ini", std::vector<std::string>{"SILENT:33F", "OWN30:30F", "SILENT2:33F"}}}) {
    RecordingSink sink;
    std::vector<std::string> chips;
    const ChipCallback each = [&](const ChipRecord& chip) {
      chips.push_back(chip.name + ":" + name_of(chip.family.vectors));
      return 0;
    };
    chip_read(fixture(file), file, "", sink, {}, &each);
    EXPECT_EQ(chips, want) << file;
  }
}

// The family keys describe the newer families' tables: no alternative
// table or one the linker places, reserved slots, the traps, where code
// starts, and the page registers of a paged data space.
TEST(ChipLookup, FamilyKeys) {
  const std::vector<std::pair<std::string, std::vector<Message>>> no_messages;
  ChipFamily e33;
  e33.vectors.table = {0x4, 0x1FF};
  e33.vectors.alt = AltTable::None;
  e33.vectors.alt_table = {};
  e33.vectors.reserved = {{0x12, 0x13}};
  e33.vectors.traps = AddressRange{0x4, 0x13};
  e33.vectors.code_start = 0x200;
  e33.pages = {0x54, std::nullopt, 0x32, 0x34};
  ChipFamily ev = e33;
  ev.vectors.alt = AltTable::Linker;
  ev.pages.dswpag.reset();
  ev.y_memory = false;
  ChipFamily gb6;
  gb6.vectors.table = {0x4, 0xFF};
  gb6.vectors.alt = AltTable::Linker;
  gb6.vectors.alt_table = {};
  gb6.vectors.reserved = {{0xE, 0xF}, {0x12, 0x13}};
  gb6.vectors.code_start = 0x100;
  gb6.y_memory = false;
  ChipFamily late;
  late.vectors = *named_vector_layout("33F");
  late.vectors.code_start = 0x400;
  late.y_memory = false;
  ChipFamily plain;  // a dsPIC30F, without Y memory here
  plain.y_memory = false;
  ChipFamily traps6 = plain;
  traps6.vectors.traps = AddressRange{0x6, 0xD};
  ChipFamily dsr_only = plain;
  dsr_only.pages.psvpag.reset();
  dsr_only.pages.dsrpag = 0x32;
  struct Case {
    const char* chip;
    ChipFamily family;
    std::vector<Message> messages;
  };
  const Case cases[] = {
      {"E33", e33, {}},
      {"EV", ev, {}},
      {"GB6", gb6, {}},
      {"LATE", late, {}},
      // Each bad value at its own line; the keys keep their defaults.
      {"BADVALUES",
       plain,
       {{1027, {"5-1FF", "family.ini", "40"}},
        {1028, {"SOMEWHERE", "ALTVECTORS", "LOW-HIGH (HIGH at most FFFF)|LINKER|NONE", "family.ini", "41"}},
        {1028, {"80-82", "RESERVED", "LOW-HIGH,...|NONE", "family.ini", "42"}},
        {1028, {"3-13", "TRAPS", "LOW-HIGH|NONE", "family.ini", "43"}},
        {1028, {"201", "CODESTART", "ADDRESS", "family.ini", "44"}},
        {1028, {"zz", "TBLPAG", "ADDRESS", "family.ini", "45"}}}},
      // What does not fit together is named at the end of the section, and
      // the chip keeps the dsPIC30F layout.
      {"MISFITS", plain, {{1029, {"ALTVECTORS", "family.ini", "51"}}}},
      {"OUTSIDE", plain, {{1029, {"RESERVED", "family.ini", "56"}}}},
      {"EARLYCODE", plain, {{1029, {"CODESTART", "family.ini", "61"}}}},
      {"NOGAP", plain, {{1029, {"RESERVED", "family.ini", "65"}}}},
      {"TRAPSOUT", plain, {{1029, {"TRAPS", "family.ini", "69"}}}},
      {"BOTHPAGES", dsr_only, {{1029, {"PSVPAG", "family.ini", "74"}}}},
      {"WRITEONLY", plain, {{1029, {"DSWPAG", "family.ini", "78"}}}},
      {"EMPTYKEYS",
       traps6,
       {{1019, {"TRAPS", "family.ini", "84"}}, {1016, {"", "CODESTART", "family.ini", "84"}}}},
      // Tables at fixed addresses lie in the first 64K.
      {"HIGHTABLES",
       plain,
       {{1027, {"4-10001", "family.ini", "87"}},
        {1028, {"10004-1FFFF", "ALTVECTORS", "LOW-HIGH (HIGH at most FFFF)|LINKER|NONE", "family.ini", "88"}}}},
  };
  for (const Case& c : cases) {
    Lookup l(fixture("family.ini"), "family.ini", c.chip);
    ASSERT_TRUE(l.chip) << c.chip;
    EXPECT_EQ(l.chip->family.vectors.table, c.family.vectors.table) << c.chip;
    EXPECT_EQ(l.chip->family.vectors.alt, c.family.vectors.alt) << c.chip;
    EXPECT_EQ(l.chip->family.vectors.reserved, c.family.vectors.reserved) << c.chip;
    EXPECT_EQ(l.chip->family.vectors.traps, c.family.vectors.traps) << c.chip;
    EXPECT_EQ(l.chip->family.vectors.code_start, c.family.vectors.code_start) << c.chip;
    EXPECT_EQ(l.chip->family.pages, c.family.pages) << c.chip;
    EXPECT_EQ(l.chip->family, c.family) << c.chip;
    EXPECT_EQ(l.sink.messages, c.messages) << c.chip;
  }
  // The configuration words are a memory key: they reach the layout.
  Lookup e(fixture("family.ini"), "family.ini", "E33");
  ASSERT_TRUE(e.chip);
  EXPECT_EQ(e.calls.back(), (HookCall{ConfigKey, 0xF80004, 0xF80011}));
  EXPECT_EQ(e.chip->ranges[ConfigKey], (AddressRange{0xF80004, 0xF80011}));
}

// The family keys of the common part hold for every chip whose section is
// silent; a bad value there is reported once, at its line.
TEST(ChipList, FamilyKeysOfTheCommonPart) {
  const std::string text =
      "ARCH=PIC30\nTBLPAG=54\nDSRPAG=32\nCODESTART=2001\n[A]\nFLASH=0-1FFF\nXDATA=1000-1FFF\n"
      "[B]\nFLASH=0-1FFF\nXDATA=800-9FF\nTBLPAG=32\nPSVPAG=34\nDSRPAG=NONE\n";
  RecordingSink sink;
  std::vector<PageRegisters> pages;
  const ChipCallback each = [&pages](const ChipRecord& chip) {
    pages.push_back(chip.family.pages);
    return 0;
  };
  chip_read(text, "common.ini", "", sink, {}, &each);
  const PageRegisters paged{0x54, std::nullopt, 0x32, std::nullopt};
  // B's own keys hold for B: its DSRPAG=NONE is no address, so B has the
  // key's default (none), not the common part's value.
  const PageRegisters b{0x32, 0x34, std::nullopt, std::nullopt};
  EXPECT_EQ(pages, (std::vector<PageRegisters>{paged, b}));
  EXPECT_EQ(sink.messages, (std::vector<Message>{{1028, {"2001", "CODESTART", "ADDRESS", "common.ini", "4"}},
                                                 {1028, {"NONE", "DSRPAG", "ADDRESS", "common.ini", "13"}}}));
}

TEST(ChipLookup, LastLineHeader) {
  // An exact name on the last line is an empty chip.
  Lookup exact(fixture("lastheader.ini"), "lastheader.ini", "LAST");
  ASSERT_TRUE(exact.chip);
  EXPECT_EQ(exact.chip->name, "LAST");
  EXPECT_EQ(exact.sink.messages, (std::vector<Message>{{1015, {"XDATA", "lastheader.ini", "5"}},
                                                       {1015, {"FLASH", "lastheader.ini", "5"}}}));
  // A remembered candidate is still used when the file ends on a header.
  Lookup suffix(fixture("lastheader.ini"), "lastheader.ini", "NE");
  ASSERT_TRUE(suffix.chip);
  EXPECT_EQ(suffix.chip->name, "ONE");
  EXPECT_TRUE(suffix.sink.messages.empty());
  EXPECT_EQ(suffix.chip->ranges[XdataKey], (AddressRange{0x800, 0xFFF}));
}

TEST(ChipLookup, BrokenFiles) {
  Lookup empty("", "empty.ini", "X");
  EXPECT_FALSE(empty.chip);
  EXPECT_EQ(empty.sink.messages, (std::vector<Message>{{920, {}}}));
  Lookup nameless("ARCH=PIC30\n[]\nFLASH=0-1\n[X]\n", "nameless.ini", "X");
  EXPECT_FALSE(nameless.chip);
  EXPECT_EQ(nameless.sink.messages, (std::vector<Message>{{1024, {"nameless.ini", "2"}}}));
}

TEST(ChipLookup, CrLfLinesAndLongLines) {
  Lookup crlf(fixture("crlf.ini"), "crlf.ini", "CRLF");
  ASSERT_TRUE(crlf.chip);
  EXPECT_TRUE(crlf.sink.messages.empty());
  EXPECT_EQ(crlf.chip->ranges[XdataKey], (AddressRange{0x800, 0xFFF}));
  // A line is read up to 255 characters; the rest is the next line.
  const std::string text = "ARCH=PIC30\n#" + std::string(254, 'x') + "BOGUS=1\n[C]\nFLASH=0-1\nXDATA=800-801\n";
  Lookup longline(text, "long.ini", "C");
  ASSERT_TRUE(longline.chip);
  EXPECT_EQ(longline.sink.messages, (std::vector<Message>{{1020, {"BOGUS", "long.ini", "3"}}}));
}

// A file of `chips` filler sections after `head`, none of whose names ends in
// a letter.
std::string with_fillers(const std::string& head, int chips) {
  std::string text = head;
  for (int i = 0; i < chips; ++i)
    text += "[FILL" + std::to_string(i) + "]\nARCH=PIC30\nFLASH=0-FFF\nXDATA=800-FFF\n";
  return text;
}

TEST(ChipLookup, FileReadOnlyAsFarAsTheLookupNeeds) {
  const std::string text = with_fillers("ARCH=PIC30\n[WANTED]\nFLASH=0-1FFF\nXDATA=800-BFF\n", 30000);
  {
    const File f = file_with(text);
    Lookup l(text, "fill.ini", "wanted", f.get());
    ASSERT_TRUE(l.chip);
    EXPECT_EQ(l.chip->ranges[FlashKey], (AddressRange{0, 0x1FFF}));
    EXPECT_TRUE(l.sink.messages.empty());
    EXPECT_LE(std::ftell(f.get()), 256 * 1024);
    EXPECT_GT(text.size(), 1000000u);
  }
  // A tail of the name might be ambiguous until the end of the file.
  const File f = file_with(text + "[MORE]\nFLASH=0-1\nXDATA=800-801\nBOGUS=1\n");
  Lookup l(text, "fill.ini", "ANTED", f.get());
  ASSERT_TRUE(l.chip);
  EXPECT_EQ(l.chip->name, "WANTED");
  EXPECT_EQ(l.calls, (std::vector<HookCall>{{FlashKey, 0, 0x1FFF}, {XdataKey, 0x800, 0xBFF}}));
  EXPECT_TRUE(l.sink.messages.empty());
  EXPECT_EQ(std::fgetc(f.get()), EOF);
}

// Reading a file block by block gives what reading its whole text gives,
// wherever the blocks end: within a CR LF, a line longer than 255
// characters, or between a suffix candidate and the end of the file. The
// reader's blocks are 16 KiB; the ends of the first and of a later one.
TEST(ChipLookup, FileReadsLikeText) {
  const auto padded_to = [](std::string text, std::size_t size) {
    while (text.size() + 16 < size) text += "# padding\n";
    return text + std::string(size - text.size() - 1, '#') + "\n";
  };
  const std::string common = "ARCH=PIC30\nYDATA=1800-1FFF\n";
  const char with_nuls[] = "FLASH=0-1\n[A\0B]\nXDATA=8-9\n[CRLF]\nX\0Y=1\n";
  const std::size_t first = 16 * 1024;
  const std::size_t later = 4 * first;
  const std::string cases[] = {
      padded_to(common, first - 1) + "\r\n[CRLF]\r\nFLASH=0-FFF\r\nXDATA=800-FFF\r\n",
      padded_to(common, later - 1) + "\r\n[CRLF]\r\nFLASH=0-FFF\r\nXDATA=800-FFF\r\n",
      padded_to(common + "[30F6014]\nFLASH=0-17FFF\nXDATA=800-17FF\nBOGUS=2\n", first - 100) + "#" +
          std::string(600, 'x') + "BOGUS=1\n[CRLF]\nFLASH=0-1\n",
      padded_to(common + "[30F6014]\nFLASH=0-17FFF\nXDATA=800-17FF\nBOGUS=2\n", later - 100) + "#" +
          std::string(600, 'x') + "BOGUS=1\n[CRLF]\nFLASH=0-1\n",
      with_fillers(common + "[dsPIC30F6014]\nFLASH=0-1FFF\nXDATA=800-BFF\n", 5000) + "[CRLF]\nXDATA=1-2,5-3\n",
      with_fillers(common + "[30F6014]\nFLASH=0-1FFF\n", 5000) + "[dsPIC30F6014]\n",
      std::string(with_nuls, sizeof with_nuls - 1),
  };
  for (const std::string& text : cases) {
    for (const char* name : {"CRLF", "30F6014", "6014", "crlf", "RLF", "NONE"}) {
      const File f = file_with(text);
      Lookup from_file(text, "f.ini", name, f.get());
      Lookup from_text(text, "f.ini", name);
      ASSERT_EQ(from_file.chip.has_value(), from_text.chip.has_value()) << name;
      if (from_text.chip) {
        EXPECT_EQ(from_file.chip->name, from_text.chip->name);
        EXPECT_EQ(from_file.chip->ranges, from_text.chip->ranges);
        EXPECT_EQ(from_file.chip->chip_keys.entries(), from_text.chip->chip_keys.entries());
      }
      EXPECT_EQ(from_file.sink.messages, from_text.sink.messages) << name;
      EXPECT_EQ(from_file.calls, from_text.calls) << name;
    }
    std::vector<std::string> listed[2];
    RecordingSink sinks[2];
    for (int i = 0; i < 2; ++i) {
      const ChipCallback each = [&listed, i](const ChipRecord& chip) {
        listed[i].push_back(chip.name + ":" + std::to_string(chip.ranges[XdataKey].hi));
        return 0;
      };
      const File f = file_with(text);
      if (i == 0)
        chip_read(f.get(), "f.ini", "", sinks[i], {}, &each);
      else
        chip_read(text, "f.ini", "", sinks[i], {}, &each);
    }
    EXPECT_EQ(listed[0], listed[1]);
    EXPECT_EQ(sinks[0].messages, sinks[1].messages);
  }
}

// A lookup passes over the sections before the chip's without reading them
// line by line, yet counts their lines as a listing (which reads every one)
// does: lines cut at 255 characters, one whose rest is a header, CR LF, NUL,
// "[" inside a line, and lines around the lengths where the counting
// changes, in files read block by block as well.
TEST(ChipLookup, PassedLinesCountAsALineReadEach) {
  const std::vector<std::string> fillers = {
      "# " + std::string(300, 'x') + "\n",
      "#" + std::string(254, '-') + "[H1]\n",
      "#" + std::string(253, '-') + "[H2]\n",
      "  # CR LF\r\n",
      std::string("#x\0y\n", 5),
      "DATA=[1,2]\n",
      std::string(253, 'a') + "\n",
      std::string(254, 'b') + "\n",
      std::string(255, 'c') + "\n",
      std::string(256, 'd') + "\n",
      std::string(127, 'e') + "\n" + std::string(128, 'f') + "\n",
      std::string(600, 'g') + "[H3]\n",
      "\n",
      "=====\n",
      std::string(3, '\r') + "\n",
  };
  std::uint32_t seed = 7;
  const auto next = [&seed](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (int round = 0; round < 4; ++round) {
    std::string text = "ARCH=PIC30\n";
    for (int chip = 0; chip < 12; ++chip) {
      for (std::uint32_t i = next(6); i > 0; --i) text += fillers[next(static_cast<std::uint32_t>(fillers.size()))];
      const std::string name = "S" + std::to_string(chip) + "X";
      text += "[" + name + "]\nFLASH=0-1\nXDATA=800-801\n";
      for (std::uint32_t i = next(3); i > 0; --i) text += fillers[next(static_cast<std::uint32_t>(fillers.size()))];
      text += "BOGUS" + name + "=1\n";
    }
    // A block boundary within the sections passed over.
    // (The reader's blocks are 16 KiB: the end of the first, and of the fourth.)
    if (round % 2 == 1) text = "#" + std::string((round == 1 ? 16 : 64) * 1024 - 40, ' ') + "\n" + text;
    RecordingSink listing;
    std::vector<std::string> names;
    const ChipCallback each = [&names](const ChipRecord& chip) {
      names.push_back(chip.name);
      return 0;
    };
    chip_read(text, "s.ini", "", listing, {}, &each);
    EXPECT_EQ(chip_names(text), names);
    for (int chip = 0; chip < 12; chip += 1 + round) {
      const std::string name = "S" + std::to_string(chip) + "X";
      SCOPED_TRACE(name);
      std::optional<Message> listed;
      for (const Message& m : listing.messages)
        if (m.number == 1020 && m.args.at(0) == "BOGUS" + name) listed = m;
      ASSERT_TRUE(listed);
      for (const bool from_file : {false, true}) {
        const File f = file_with(text);
        Lookup l(text, "s.ini", name, from_file ? f.get() : nullptr);
        ASSERT_TRUE(l.chip);
        std::optional<Message> found;
        for (const Message& m : l.sink.messages)
          if (m.number == 1020 && m.args.at(0) == "BOGUS" + name) found = m;
        EXPECT_EQ(found, listed) << (from_file ? "file" : "text");
      }
    }
    // A header that only the cutting of a long line makes is found as well.
    for (const char* hidden : {"H1", "H3"}) {
      if (text.find(std::string("[") + hidden + "]") == std::string::npos) continue;
      Lookup l(text, "s.ini", hidden);
      EXPECT_EQ(l.chip.has_value(), std::find(names.begin(), names.end(), hidden) != names.end()) << hidden;
    }
  }
}

// The names for the hint after an unknown chip: every section a listing
// reaches, in its order, from the text or from the file.
TEST(ChipNames, TheSectionsAListingReaches) {
  for (const char* file : {"listing.ini", "lastheader.ini", "vectors.ini", "vectors_common.ini", "crlf.ini",
                           "suffix.ini", "candidate.ini"}) {
    SCOPED_TRACE(file);
    RecordingSink sink;
    std::vector<std::string> listed;
    const ChipCallback each = [&listed](const ChipRecord& chip) {
      listed.push_back(chip.name);
      return 0;
    };
    const std::string text = fixture(file);
    chip_read(text, file, "", sink, {}, &each);
    EXPECT_EQ(chip_names(text), listed);
    const File f(std::tmpfile(), &std::fclose);
    ASSERT_TRUE(f);
    std::fwrite(text.data(), 1, text.size(), f.get());
    std::rewind(f.get());
    EXPECT_EQ(chip_names(f.get()), listed);
  }
}

TEST(ChipList, CommonValuesForEverySilentChip) {
  RecordingSink sink;
  std::vector<std::string> lines;
  const ChipCallback each = [&lines](const ChipRecord& chip) {
    testing::internal::CaptureStdout();
    print_chip_line(chip);
    lines.push_back(testing::internal::GetCapturedStdout());
    return 0;
  };
  EXPECT_FALSE(chip_read(fixture("listing.ini"), "listing.ini", "", sink, {}, &each));
  EXPECT_EQ(lines, (std::vector<std::string>{"FIRST:0:FFF:800:FFF:800:17FF\n", "SECOND:0:1FFF:800:BFF:C00:FFF\n"}));
  EXPECT_TRUE(sink.messages.empty());

  testing::internal::CaptureStdout();
  print_chip_list_header();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            ";name:flash_start:flash_end:xdata_start:xdata_end:ydata_start:ydata_end\n");
}

TEST(ChipList, EachLineIsReportedOnceAtItsOwnLine) {
  RecordingSink sink;
  int chips = 0;
  const ChipCallback each = [&chips](const ChipRecord&) { return ++chips, 0; };
  chip_read("ARCH=PIC30\nCOLOUR=1\n[A]\nFLASH=0-FFF\nXDATA=800-FFF\nSHAPE=2\n[B]\nFLASH=0-FFF\n", "l.ini", "", sink, {},
            &each);
  EXPECT_EQ(chips, 2);
  EXPECT_EQ(sink.messages, (std::vector<Message>{{1020, {"COLOUR", "l.ini", "2"}},
                                                 {1020, {"SHAPE", "l.ini", "6"}},
                                                 {1015, {"XDATA", "l.ini", "8"}}}));
}

// A listing meets the same lines in section after section: each gives its
// ranges and keys to every chip, and a line with a message reports it at
// each of its lines.
TEST(ChipList, TheSameLinesGiveTheSameToEveryChip) {
  RecordingSink sink;
  std::vector<std::string> lines;
  std::vector<std::vector<std::string>> keys;
  const ChipCallback each = [&](const ChipRecord& chip) {
    testing::internal::CaptureStdout();
    print_chip_line(chip);
    lines.push_back(testing::internal::GetCapturedStdout());
    keys.emplace_back();
    for (const auto& [key, values] : chip.chip_keys.entries()) keys.back().push_back(key + "=" + values.back());
    return 0;
  };
  const std::string section = "ARCH=PIC30\nFLASH=0-FFF\nXDATA=800-FFF\r\nCOLOUR=1\nVECTORS=31F\n";
  chip_read("[A]\n" + section + "[B]\n" + section + "[C]\nXDATA=800-FFF\r\nFLASH=0-FFF\n", "s.ini", "", sink, {},
            &each);
  EXPECT_EQ(lines, (std::vector<std::string>{"A:0:FFF:800:FFF:0:0\n", "B:0:FFF:800:FFF:0:0\n", "C:0:FFF:800:FFF:0:0\n"}));
  const std::vector<std::string> section_keys{"FLASH=0-FFF", "XDATA=800-FFF", "COLOUR=1", "VECTORS=31F"};
  EXPECT_EQ(keys, (std::vector<std::vector<std::string>>{section_keys, section_keys, {"XDATA=800-FFF", "FLASH=0-FFF"}}));
  EXPECT_EQ(sink.messages, (std::vector<Message>{{1020, {"COLOUR", "s.ini", "5"}},
                                                 {1027, {"31F", "s.ini", "6"}},
                                                 {1020, {"COLOUR", "s.ini", "11"}},
                                                 {1027, {"31F", "s.ini", "12"}},
                                                 {1026, {"s.ini", "15"}}}));
}

TEST(ChipList, StopsOnRequestAndListsAnEmptyLastChip) {
  RecordingSink sink;
  std::vector<std::string> names;
  const ChipCallback first_only = [&names](const ChipRecord& chip) {
    names.push_back(chip.name);
    return 1;
  };
  chip_read(fixture("listing.ini"), "listing.ini", "", sink, {}, &first_only);
  EXPECT_EQ(names, std::vector<std::string>{"FIRST"});

  names.clear();
  const ChipCallback all = [&names](const ChipRecord& chip) {
    names.push_back(chip.name + ":" + std::to_string(chip.ranges[FlashKey].hi));
    return 0;
  };
  chip_read(fixture("lastheader.ini"), "lastheader.ini", "", sink, {}, &all);
  EXPECT_EQ(names, (std::vector<std::string>{"ONE:4095", "LAST:0"}));
}

TEST(ChipLookupRun, MissingFileEndsTheRunAndUnknownChipIs922) {
  tolvex::Run run;
  std::vector<std::string> lines;
  run.diag.set_message_output([&lines](std::string_view line) { lines.emplace_back(line); });
  ASSERT_TRUE(run.diag.open_catalogue(std::string(TOLVEX_SOURCE_DIR) + "/data/eng_msgs.txt"));
  const std::string path = std::string(TOLVEX_SOURCE_DIR) + "/tests/unit/fixtures/chip_file/suffix.ini";
  EXPECT_FALSE(chip_lookup(run, path, "6014"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("(922) ", 0), 0u) << lines[0];
  EXPECT_TRUE(chip_lookup(run, path, "30F6014"));

  lines.clear();
  try {
    chip_lookup(run, path + ".missing", "30F6014");
    ADD_FAILURE() << "the run goes on without its chip file";
  } catch (const RunEnd& end) {
    EXPECT_EQ(end.status, 1);
  }
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("(141) ", 0), 0u) << lines[0];
}

}  // namespace
}  // namespace tolvex
