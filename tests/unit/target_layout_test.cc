/*
 * Tests how a chip description and the memory options turn into memory spaces, class range lists,
 * psects and linker words. A Target fixture builds a run, reads one chip section from text held in
 * memory and collects the messages it causes. A test then applies its options, calls
 * target_layout, and either reads the lists in the run or calls link_words to get the words of one
 * link. The order matters: debugger, runtime and range options come before target_layout, while
 * altvectors_used is set after it and takes effect at the next link_words call. The randomised
 * tests keep their own model lists and compare them with those in the run.
 */
#include "driver/chip/target_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/chip/linker_class_words.h"
#include "driver/core/run.h"
#include "driver/pipeline/command.h"

namespace tolvex {
namespace {

// The sections differ on purpose. 30F6014 has EEPROM and debugger ranges, 30F2011 has neither and
// lists XDATA before FLASH, and 33FJ128GP706 names its vector layout. Addresses are hexadecimal
// without a prefix and both ends are included, so FLASH=0-1FFF holds 2000h addresses.
constexpr const char* chip_file =
    "ARCH=PIC30\n"
    "[30F6014]\n"
    "FLASH=0-17FFF\n"
    "XDATA=800-17FF\n"
    "YDATA=1800-27FF\n"
    "EEPROM=7FF000-7FFFFF\n"
    "ICD2RAM=800-84F\n"
    "ICD2ROM=17000-17FFF\n"
    "[30F2011]\n"
    "XDATA=800-9FF\n"
    "FLASH=0-1FFF\n"
    "YDATA=A00-BFF\n"
    "[33FJ128GP706]\n"
    "VECTORS=33F\n"
    "FLASH=0-157FF\n"
    "XDATA=800-27FF\n"
    "YDATA=2800-47FF\n";

// A run set up the way the run initialisation sets up the target.
struct Target {
  tolvex::Run run;
  // Lines from the diagnostics, in the order reported. Tests check it for emptiness as well as for
  // message numbers, so an extra message makes them fail.
  std::vector<std::string> messages;

  // The message and range callbacks capture this, so a Target must stay at the address where it
  // was built; a copy would still write to the first object. With a null chip nothing is read and
  // run.state.chip keeps its initial value.
  explicit Target(const char* chip, Debugger debugger = Debugger::None, const char* file = chip_file) {
    run.diag.set_message_output([this](std::string_view line) { messages.emplace_back(line); });
    run.diag.open_catalogue(std::string(TOLVEX_SOURCE_DIR) + "/data/eng_msgs.txt");
    // Set before chip_read, which is handed this hook below; the ranges of the chip section reach
    // the layout through it.
    run.chip_range_hook = [this](ChipRecord& c, MemoryKey key, std::uint32_t lo, std::uint32_t hi) {
      chip_range_to_layout(run, c, key, lo, hi);
    };
    // The order of the next three calls is visible in the results: code, data and config head the
    // chain that SpacesInChainOrder and FamilyLayouts compare.
    run.state.program_space = &space_new(run.state.memory_spaces, "code", "Program space", 3);
    run.state.data_space = &space_new(run.state.memory_spaces, "data", "Data space", 2);
    config_space_init(run);
    run.settings.debugger = debugger;
    if (chip) run.state.chip = chip_read(file, "tolvex.ini", chip, run.diag, run.chip_range_hook, nullptr);
  }

  // Builds the words of one link in a fresh Command, so calling it again stands for a further link
  // on the same run. The class words of the code space come first, then those of the data space,
  // then those of layout_linker_options; tests that index words[0] to words[2] rely on this.
  std::vector<std::string> link_words() {
    // Must precede the class words: once altvectors_used is set, this step is what lets the start
    // of CODE move, for example from 80h to 100h on the 30F6014.
    reserve_altvectors(run);
    Command args(PassId::Lnkr);
    for (MemorySpace* space : {run.state.program_space, run.state.data_space})
      for (std::string& w : space_linker_options(*space)) args.add_settable(std::move(w));
    layout_linker_options(run, args);
    std::vector<std::string> words;
    for (const CommandWord& w : args.words) {
      EXPECT_TRUE(w.settable) << w.text;
      words.push_back(w.text);
    }
    return words;
  }
};

// Compares the complete word list, order included, for a first link and for later links after the
// alternative vectors came into use. Only the CODE, NEARCODE and const words may differ between
// them.
TEST(TargetLayout, LinkerWordsOfBothLinks) {
  Target t("30F6014");
  ASSERT_TRUE(t.run.state.chip);
  target_layout(t.run);
  const std::vector<std::string> tail = {
      "-ACONFIG=01F00000h-01F0001Ch",
      "-AVECTORS=00h-07Fh",
      "-AALTVECTOR=080h-0FFh",
      "-preset_vec=0h,vectors=4h,altvectors=80h",
      "-pconfig=CONFIG",
  };
  // Several addresses here derive from the chip section: bss starts at the first XDATA address,
  // 800h, and ybss at the first YDATA address, 1800h. The heap word carries the address after the
  // last XDATA one, 17FFh + 1 = 1800h.
  const std::vector<std::string> rest = {
      "-pinit=CODE",
      "-pend_init=init",
      "-ppowerup=CODE",
      "-pidata=NEARCODE",
      "-pyidata=NEARCODE",
      "-pbss=0800h,bitbss,nvram,nvbit,data,stack",
      "-pybss=01800h,ybitbss,ydata,ynvram,ynvbit",
      "-pheap=-01800h",
      "-pmconst=08100h,mstrings",
      "-peeprom=07FF000h",
      "-DCODE=2",
      "-DNEARCODE=2",
      "-DVECTORS=2",
      "-DALTVECTOR=2",
  };
  // Puts the pconst word between the two fixed groups, because the comparison is sensitive to
  // order.
  const auto expect = [&](const char* code, const char* nearcode, const char* pconst) {
    std::vector<std::string> words = {code, nearcode, "-AXDATA=0800h-017FFh", "-AYDATA=01800h-027FFh"};
    words.insert(words.end(), tail.begin(), tail.end());
    words.push_back(pconst);
    words.insert(words.end(), rest.begin(), rest.end());
    return words;
  };
  // FLASH=0-17FFF loses the vector table at 0-7F and is split at 10000h, giving 80h-FFFFh and
  // 10000h-17FFFh. NEARCODE gets only the part below 10000h.
  EXPECT_EQ(t.link_words(), expect("-ACODE=080h-0FFFFh,010000h-017FFFh", "-ANEARCODE=080h-0FFFFh", "-pconst=108h,strings"));
  // The vector table of the first link uses the alternative vectors.
  t.run.target.altvectors_used = true;
  // With the alternative table at 80h-FFh taken out as well, code starts at 100h and const moves
  // from 108h to 200h.
  const auto second = expect("-ACODE=0100h-0FFFFh,010000h-017FFFh", "-ANEARCODE=0100h-0FFFFh", "-pconst=200h,strings");
  EXPECT_EQ(t.link_words(), second);
  EXPECT_EQ(t.link_words(), second);  // a further link changes nothing
  EXPECT_TRUE(t.messages.empty());
}

TEST(TargetLayout, VectorLayoutOfTheChip) {
  // A dsPIC33F: the table up to FE, the two reserved words at 100 and the
  // alternative table up to 1FE; user code from 200 once that table is
  // written. The words come in the same order as for a dsPIC30F.
  struct Case {
    const char* chip;
    // Copied into the run after target_layout, so one layout can be checked with the table in use
    // or not.
    bool altvectors_used;
    std::vector<std::string> words;  // the words of the classes and psects the layout places
  };
  const Case cases[] = {
      {"33FJ128GP706",
       false,
       {"-ACODE=0100h-0FFFFh,010000h-0157FFh", "-ANEARCODE=0100h-0FFFFh", "-AVECTORS=00h-0FFh",
        "-AALTVECTOR=0100h-01FFh", "-preset_vec=0h,vectors=4h,altvectors=100h", "-pconst=208h,strings"}},
      {"33FJ128GP706",
       true,
       {"-ACODE=0200h-0FFFFh,010000h-0157FFh", "-ANEARCODE=0200h-0FFFFh", "-AVECTORS=00h-0FFh",
        "-AALTVECTOR=0100h-01FFh", "-preset_vec=0h,vectors=4h,altvectors=100h", "-pconst=300h,strings"}},
      {"30F6014",
       true,
       {"-ACODE=0100h-0FFFFh,010000h-017FFFh", "-ANEARCODE=0100h-0FFFFh", "-AVECTORS=00h-07Fh",
        "-AALTVECTOR=080h-0FFh", "-preset_vec=0h,vectors=4h,altvectors=80h", "-pconst=200h,strings"}},
      // Without a chip the layout is the dsPIC30F one.
      {nullptr,
       true,
       {"-ANEARCODE=00h-0FFFFh", "-AVECTORS=00h-07Fh", "-AALTVECTOR=080h-0FFh",
        "-preset_vec=0h,vectors=4h,altvectors=80h", "-pconst=200h,strings"}},
  };
  for (const Case& c : cases) {
    Target t(c.chip);
    // The chip name is streamed only when the assertion fails, which needs a non-null chip, so the
    // null case never reaches the stream. The message further down has to substitute its own text
    // for that case.
    ASSERT_TRUE(!c.chip || t.run.state.chip) << c.chip;
    target_layout(t.run);
    t.run.target.altvectors_used = c.altvectors_used;
    // Keeps the words in the order link_words gave them, so the comparison checks their order as
    // well as their text.
    std::vector<std::string> placed;
    for (const std::string& w : t.link_words()) {
      // Calling rfind with position 0 can match only at the start of the word, which makes it a
      // prefix test. No prefix here begins another, so a word is added at most once.
      for (const char* prefix : {"-ACODE=", "-ANEARCODE=", "-AVECTORS=", "-AALTVECTOR=", "-preset_vec=", "-pconst="})
        if (w.rfind(prefix, 0) == 0) placed.push_back(w);
    }
    EXPECT_EQ(placed, c.words) << (c.chip ? c.chip : "no chip") << " " << c.altvectors_used;
    EXPECT_TRUE(t.messages.empty());
  }
}

// The newer families' layouts: no alternative table (dsPIC33E) or one the
// linker places (dsPIC33EV, PIC24FJ GB6), user code from the chip's own
// start, configuration words in flash that CODE leaves out, and X memory
// that leaves out the window of the mapped constants. Both links give the
// same words.
TEST(TargetLayout, FamilyLayouts) {
  // The sections vary where the configuration words lie. In E33 they sit inside FLASH, so CODE is
  // cut around 2AFF0-2AFFB into 20000h-2AFEFh and 2AFFCh-2AFFFh. In EV and GB6 they begin after
  // the end of FLASH and CODE needs no cut. GAP gives none and gets the default CONFIG range.
  constexpr const char* file =
      "ARCH=PIC30\n"
      "[E33]\nFLASH=0-2AFFF\nXDATA=1000-8FFF\nYDATA=9000-DFFF\nCONFIG=2AFF0-2AFFB\n"
      "VECTORS=4-1FF\nALTVECTORS=NONE\nRESERVED=12-13\nTRAPS=4-13\nCODESTART=200\n"
      "[EV]\nFLASH=0-2AB7F\nXDATA=1000-2FFF\nYDATA=3000-4FFF\nCONFIG=2AB80-2ABC7\n"
      "VECTORS=4-1FF\nALTVECTORS=LINKER\nRESERVED=12-13\n"
      "[GB6]\nFLASH=0-ABEFF\nXDATA=800-87FF\nCONFIG=ABF00-ABF2F\n"
      "VECTORS=4-FF\nALTVECTORS=LINKER\nRESERVED=E-F,12-13\nCODESTART=100\n"
      "[GAP]\nFLASH=0-FFFF\nXDATA=800-FFF\nVECTORS=4-FF\nALTVECTORS=NONE\nCODESTART=400\n";
  struct Case {
    const char* chip;
    std::vector<std::string> words;
    std::vector<std::string> spaces;
  };
  // None of these chips gets an altvectors space, whether its section says NONE or LINKER. The
  // second data entry is the space for mapped data; without an EEPROM key there is no third one.
  const std::vector<std::string> no_alt = {"code", "data", "config", "data", "vectors"};
  // Whole 10000h blocks in a row are folded into a repeat count: in GB6, 010000h-01FFFFhx9 covers
  // 10000h to 9FFFFh, and the rest follows from A0000h. X memory stops at 80FFh where the chip's
  // range goes beyond it, so the E33 and GB6 heap words carry 8100h rather than the end of the
  // chip's range plus one.
  const Case cases[] = {
      {"E33",
       {"-ACODE=0200h-0FFFFh,010000h-01FFFFh,020000h-02AFEFh,02AFFCh-02AFFFh", "-ANEARCODE=0200h-0FFFFh",
        "-AXDATA=01000h-080FFh", "-AYDATA=09000h-0DFFFh", "-ACONFIG=02AFF0h-02AFFBh", "-AVECTORS=00h-01FFh",
        "-preset_vec=0h,vectors=4h", "-pconst=208h,strings", "-pheap=-08100h"},
       no_alt},
      {"EV",
       {"-ACODE=0200h-0FFFFh,010000h-01FFFFh,020000h-02AB7Fh", "-ANEARCODE=0200h-0FFFFh", "-AXDATA=01000h-02FFFh",
        "-AYDATA=03000h-04FFFh", "-ACONFIG=02AB80h-02ABC7h", "-AVECTORS=00h-01FFh", "-preset_vec=0h,vectors=4h",
        "-pconst=208h,strings", "-pheap=-03000h"},
       no_alt},
      {"GB6",
       {"-ACODE=0100h-0FFFFh,010000h-01FFFFhx9,0A0000h-0ABEFFh", "-ANEARCODE=0100h-0FFFFh",
        "-AXDATA=0800h-080FFh", "-ACONFIG=0ABF00h-0ABF2Fh", "-AVECTORS=00h-0FFh", "-preset_vec=0h,vectors=4h",
        "-pconst=108h,strings", "-pheap=-08100h"},
       no_alt},
      // Code from 400: the words between the table and it are no code.
      {"GAP",
       {"-ACODE=0400h-0FFFFh", "-ANEARCODE=0400h-0FFFFh", "-AXDATA=0800h-0FFFh", "-ACONFIG=01F00000h-01F0001Ch",
        "-AVECTORS=00h-0FFh", "-preset_vec=0h,vectors=4h", "-pconst=408h,strings", "-pheap=-01000h"},
       no_alt},
  };
  for (const Case& c : cases) {
    // Both values are held against the same expected words: with no alternative table in the
    // layout, the flag must not move the start of CODE or const.
    for (const bool altvectors_used : {false, true}) {
      Target t(c.chip, Debugger::None, file);
      ASSERT_TRUE(t.run.state.chip) << c.chip;
      target_layout(t.run);
      t.run.target.altvectors_used = altvectors_used;
      std::vector<std::string> placed;
      for (const std::string& w : t.link_words()) {
        // No case expects an -AALTVECTOR word. The prefix is in the list so that one appearing by
        // mistake is collected and breaks the comparison.
        for (const char* prefix : {"-ACODE=", "-ANEARCODE=", "-AXDATA=", "-AYDATA=", "-ACONFIG=", "-AVECTORS=",
                                   "-AALTVECTOR=", "-preset_vec=", "-pconst=", "-pheap="})
          if (w.rfind(prefix, 0) == 0) placed.push_back(w);
      }
      EXPECT_EQ(placed, c.words) << c.chip << " " << altvectors_used;
      std::vector<std::string> spaces;
      for (const MemorySpace& sp : t.run.state.memory_spaces) spaces.push_back(sp.name);
      EXPECT_EQ(spaces, c.spaces) << c.chip;
      EXPECT_TRUE(t.messages.empty()) << c.chip;
    }
  }
}

// Three spaces share the name data, so the description is joined to the name to tell them apart.
// The chain order is part of the expected result.
TEST(TargetLayout, SpacesInChainOrder) {
  Target t("30F6014");
  target_layout(t.run);
  std::vector<std::string> spaces;
  for (const MemorySpace& s : t.run.state.memory_spaces) spaces.push_back(s.name + "/" + s.description);
  EXPECT_EQ(spaces, (std::vector<std::string>{"code/Program space", "data/Data space", "config/Config bits",
                                              "data/EEPROM data", "data/Mapped data", "vectors/Interrupt Vectors",
                                              "altvectors/Alternative Vectors"}));
  std::vector<std::string> code_classes;
  for (const MemoryClass& c : t.run.state.program_space->classes) code_classes.push_back(c.name);
  EXPECT_EQ(code_classes, (std::vector<std::string>{"CODE", "NEARCODE"}));
}

// With the debugger chosen, ICD2ROM=17000-17FFF shortens CODE to end at 16FFFh, and
// ICD2RAM=800-84F moves the start of XDATA to 850h. The bss word must follow to 850h, while YDATA
// lies outside the reserved range and stays whole.
TEST(TargetLayout, Icd2Reservations) {
  Target t("30F6014", Debugger::Icd2);
  target_layout(t.run);
  const std::vector<std::string> words = t.link_words();
  const auto has = [&words](const std::string& w) { return std::find(words.begin(), words.end(), w) != words.end(); };
  EXPECT_TRUE(has("-ACODE=080h-0FFFFh,010000h-016FFFh")) << testing::PrintToString(words);
  EXPECT_TRUE(has("-AXDATA=0850h-017FFh"));
  EXPECT_TRUE(has("-AYDATA=01800h-027FFh"));
  EXPECT_TRUE(has("-pbss=0850h,bitbss,nvram,nvbit,data,stack"));
  // Without the debugger the reservations are not made.
  Target plain("30F6014");
  target_layout(plain.run);
  const std::vector<std::string> plain_words = plain.link_words();
  EXPECT_NE(std::find(plain_words.begin(), plain_words.end(), "-AXDATA=0800h-017FFh"), plain_words.end());
}

// A placement word names an address of its class: a class without usable
// memory (never given, or all of it reserved for the debugger) gets none,
// and neither does a heap whose class reaches the top of the address space
// (whose X memory also leaves out the window of the mapped constants).
TEST(TargetLayout, PlacementWordsOnlyFromUsableClasses) {
  // NOY has no YDATA. In ALLICD the debugger's 800-8FF covers both X and Y memory completely. In
  // TOP, X memory ends at FFFFFFFF, where the address after the last one would wrap to 0 in 32
  // bits, so no heap word is expected.
  constexpr const char* file =
      "ARCH=PIC30\n"
      "[NOY]\nFLASH=0-ABFF\nXDATA=800-27FF\nICD2RAM=800-84F\n"
      "[ALLICD]\nFLASH=0-ABFF\nXDATA=800-84F\nYDATA=850-8FF\nICD2RAM=800-8FF\n"
      "[TOP]\nFLASH=0-ABFF\nXDATA=800-FFFFFFFF\nYDATA=1800-27FF\n";
  struct Case {
    const char* chip;
    Debugger debugger;
    // An empty list means that no word naming data memory may appear, as for ALLICD under the
    // debugger.
    std::vector<std::string> data_words;  // the words that name data memory
  };
  const Case cases[] = {
      {"NOY", Debugger::None, {"-AXDATA=0800h-027FFh", "-pbss=0800h,bitbss,nvram,nvbit,data,stack", "-pheap=-02800h"}},
      {"NOY", Debugger::Icd2, {"-AXDATA=0850h-027FFh", "-pbss=0850h,bitbss,nvram,nvbit,data,stack", "-pheap=-02800h"}},
      {"ALLICD", Debugger::None,
       {"-AXDATA=0800h-084Fh", "-AYDATA=0850h-08FFh", "-pbss=0800h,bitbss,nvram,nvbit,data,stack",
        "-pybss=0850h,ybitbss,ydata,ynvram,ynvbit", "-pheap=-0850h"}},
      {"ALLICD", Debugger::Icd2, {}},
      {"TOP", Debugger::None,
       {"-AXDATA=0800h-080FFh,09000h-0FFFFFFFFh", "-AYDATA=01800h-027FFh",
        "-pbss=0800h,bitbss,nvram,nvbit,data,stack", "-pybss=01800h,ybitbss,ydata,ynvram,ynvbit"}},
  };
  for (const Case& c : cases) {
    Target t(c.chip, c.debugger, file);
    ASSERT_TRUE(t.run.state.chip) << c.chip;
    target_layout(t.run);
    std::vector<std::string> data_words;
    for (const std::string& w : t.link_words()) {
      for (const char* prefix : {"-AXDATA=", "-AYDATA=", "-pbss=", "-pybss=", "-pheap="})
        if (w.rfind(prefix, 0) == 0) data_words.push_back(w);
    }
    EXPECT_EQ(data_words, c.data_words) << c.chip << " " << static_cast<int>(c.debugger);
    // The reservation makes no class of its own.
    std::vector<std::string> classes;
    // Checks the classes themselves and not only the words: ALLICD keeps XDATA and YDATA even when
    // the debugger takes their whole range and their words disappear.
    for (const MemoryClass& cls : t.run.state.data_space->classes) classes.push_back(cls.name);
    const std::vector<std::string> without_y = {"XDATA"}, with_y = {"XDATA", "YDATA"};
    EXPECT_EQ(classes, std::string(c.chip) == "NOY" ? without_y : with_y) << c.chip;
    EXPECT_TRUE(t.messages.empty());
  }
}

// Ranges of one memory key that overlap reach the linker as one range.
TEST(TargetLayout, OverlappingChipRangesReachTheLinkerOnce) {
  // The third range, 5-19, overlaps both earlier ones, 0-A and 14-1E, and closes the gap between
  // them, so a single range 0-1E remains.
  Target t("OVER", Debugger::None, "ARCH=PIC30\n[OVER]\nFLASH=0-1FFF\nXDATA=0-A,14-1E,5-19\n");
  ASSERT_TRUE(t.run.state.chip);
  target_layout(t.run);
  const std::vector<std::string> words = t.link_words();
  EXPECT_NE(std::find(words.begin(), words.end(), "-AXDATA=00h-01Eh"), words.end()) << testing::PrintToString(words);
}

// A section of many ranges, in any order and of every memory key, leaves
// the lists exactly as one class_add_range per range (range_add for the
// debugger's lists) in file order would leave them.
TEST(TargetLayout, ManyChipRangesLeaveTheListsOfOneAddEach) {
  // A fixed seed makes each run produce the same ranges, so a failure can be repeated. The
  // unsigned arithmetic wraps by definition, and the shift drops the low bits, which repeat
  // soonest in a generator of this kind.
  std::uint32_t seed = 26;
  const auto next = [&seed](std::uint32_t limit) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % limit;
  };
  const char* keys[] = {"FLASH", "XDATA", "YDATA", "EEPROM", "ICD2RAM", "ICD2ROM"};
  // Indexed like keys: model[0] is FLASH, model[4] is ICD2RAM and model[5] is ICD2ROM. The lookups
  // at the end of the test use the same numbers.
  std::vector<RangeList> model(6);
  std::string file = "ARCH=PIC30\n[MANY]\n";
  char line[64];
  for (int i = 0; i < 4000; ++i) {
    const int key = static_cast<int>(next(6));
    // About one range in eight is long: lo + 20000h crosses 10000h boundaries, which exercises the
    // splitting of FLASH. The largest possible end is 31FFFFh, far from overflowing 32 bits.
    const std::uint32_t lo = next(0x300000), hi = lo + (next(8) == 0 ? 0x20000 : next(0x300));
    std::snprintf(line, sizeof line, "%s=%X-%X\n", keys[key], static_cast<unsigned>(lo), static_cast<unsigned>(hi));
    file += line;
    // The arguments of range_add differ by key and have to match what the chip reader's path does
    // for that key. FLASH passes 10000h, the data keys and the debugger's lists pass 0, and the
    // last argument is true only for the data keys.
    if (key == 0)
      range_add(model[0], lo, hi, 0x10000, false);
    else if (key >= 4)
      range_add(model[static_cast<std::size_t>(key)], lo, hi, 0, false);
    else
      range_add(model[static_cast<std::size_t>(key)], lo, hi, 0, true);
  }
  Target t("MANY", Debugger::None, file.c_str());
  ASSERT_TRUE(t.run.state.chip);
  // This step is needed before the class lists are read. The test stops short of target_layout, so
  // the lists are compared with the chip's ranges alone.
  place_chip_ranges(t.run);
  const SpaceChain& chain = t.run.state.memory_spaces;
  EXPECT_EQ(find_class(chain, "CODE", t.run.state.program_space)->include, model[0]);
  EXPECT_EQ(find_class(chain, "XDATA", t.run.state.data_space)->include, model[1]);
  EXPECT_EQ(find_class(chain, "YDATA", t.run.state.data_space)->include, model[2]);
  EXPECT_EQ(find_class(chain, "EEPROM", t.run.target.eeprom_space)->include, model[3]);
  EXPECT_EQ(t.run.target.icd2_ram, model[4]);
  EXPECT_EQ(t.run.target.icd2_rom, model[5]);
  // Guards the test itself: if the random ranges had merged into a few large ones, equal lists
  // would prove little.
  EXPECT_GT(model[0].size(), 100u);
}

// FLASH comes second in this section, yet the CODE word is still first, because link_words takes
// the code space before the data space. The heap word is the end of XDATA plus one, 9FFh + 1 =
// A00h.
TEST(TargetLayout, ChipWithoutEeprom) {
  Target t("30F2011");
  target_layout(t.run);
  EXPECT_EQ(t.run.target.eeprom_space, nullptr);
  const std::vector<std::string> words = t.link_words();
  for (const std::string& w : words) EXPECT_EQ(w.rfind("-peeprom", 0), std::string::npos) << w;
  // Classes follow the file's order: XDATA comes before YDATA here too.
  EXPECT_EQ(words[0], "-ACODE=080h-01FFFh");
  EXPECT_EQ(words[1], "-ANEARCODE=080h-01FFFh");
  EXPECT_EQ(words[2], "-AXDATA=0800h-09FFh");
  EXPECT_NE(std::find(words.begin(), words.end(), "-pheap=-0A00h"), words.end());
}

// Without a chip there are no ranges for CODE or the data classes, so words that would need an
// address from them are left out. NEARCODE still covers 0-FFFF, and the data space reports nothing
// available.
TEST(TargetLayout, NoChipLeavesOutTheDataOptions) {
  Target t(nullptr);
  target_layout(t.run);
  const std::vector<std::string> words = t.link_words();
  for (const std::string& w : words) {
    EXPECT_EQ(w.rfind("-pbss", 0), std::string::npos);
    EXPECT_EQ(w.rfind("-pheap", 0), std::string::npos);
    EXPECT_EQ(w.rfind("-ACODE", 0), std::string::npos);
  }
  EXPECT_NE(std::find(words.begin(), words.end(), "-ANEARCODE=00h-0FFFFh"), words.end());
  EXPECT_EQ(space_available(*t.run.state.data_space), 0u);
}

TEST(TargetLayout, BothVectorFillsAre1194) {
  Target t("30F6014");
  // Set before target_layout, which reports the conflict between VecInit and VecReset. The first
  // item is wrapped in RuntimeItems so that the following ones are combined into a set.
  t.run.settings.runtime = RuntimeItems(RuntimeItem::VecInit) | RuntimeItem::VecReset | RuntimeItem::Clib;
  target_layout(t.run);
  ASSERT_EQ(t.messages.size(), 1u);
  EXPECT_NE(t.messages[0].find("(1194)"), std::string::npos) << t.messages[0];
}

TEST(TargetLayout, PsectContents) {
  Target t("30F6014");
  target_layout(t.run);
  // Runs after target_layout; the records read below are looked up in the classes once both steps
  // are done.
  describe_psects(t.run);
  MemoryClass* code = find_class(t.run.state.memory_spaces, "CODE", t.run.state.program_space);
  ASSERT_TRUE(code);
  std::vector<std::string> names;
  for (const PsectRecord& r : code->psects) names.push_back(std::string(*r.name()));
  EXPECT_EQ(names, (std::vector<std::string>{"text", "init"}));
  // Records the map reader adds later take the contents of their stem.
  class_record_psect(code, "text0", 3, std::nullopt, 0x100, 0x100, 0x20);
  EXPECT_EQ(contents_text(code->psects.back()), "Program and library code");
  MemoryClass* ydata = find_class(t.run.state.memory_spaces, "YDATA", t.run.state.data_space);
  ASSERT_TRUE(ydata);
  EXPECT_EQ(ydata->psects.size(), 5u);
  EXPECT_EQ(ydata->psects.front().unit, 2);
  EXPECT_EQ(std::next(ydata->psects.begin(), 2)->unit, 1);
  MemoryClass* mconst = find_class(t.run.state.memory_spaces, "MCONST", t.run.target.mapped_space);
  ASSERT_TRUE(mconst);
  EXPECT_EQ(contents_text(mconst->psects.front()), "Mapped constant data");
}

// A leading minus takes a range out, and a plus or no sign adds it; the later dash separates the
// two ends. Rom turns 0-17FFF into 80-FF, 200-FFFF and 10000-1FFFF, with 18000-1FFFF joining the
// chip's range before it. Ram turns 800-17FF into 900-17FF and 3000-30FF.
TEST(MemoryRangeOption, RomAndRam) {
  Target t("30F6014");
  memory_range_option(t.run, RangeTarget::Rom, "18000-1FFFF,-100-1FF");
  memory_range_option(t.run, RangeTarget::Ram, "-800-8FF,+3000-30FF");
  memory_range_option(t.run, static_cast<RangeTarget>(2), "0-FF");  // neither: no class
  target_layout(t.run);
  const std::vector<std::string> words = t.link_words();
  EXPECT_EQ(words[0], "-ACODE=080h-0FFh,0200h-0FFFFh,010000h-01FFFFh");
  EXPECT_EQ(words[1], "-ANEARCODE=080h-0FFh,0200h-0FFFFh");
  EXPECT_EQ(words[2], "-AXDATA=0900h-017FFh,03000h-030FFh");
  EXPECT_TRUE(t.messages.empty());
  // Range numbers are hexadecimal digits without a prefix, so 0x is refused with one message that
  // quotes the text.
  memory_range_option(t.run, RangeTarget::Rom, "0x100-0x1FF");
  ASSERT_EQ(t.messages.size(), 1u);
  EXPECT_NE(t.messages[0].find("(923)"), std::string::npos);
  EXPECT_NE(t.messages[0].find("0x100-0x1FF"), std::string::npos);
}

// Many --rom and --ram options, each range added or taken out, leave the
// class lists exactly as one range_add per range, in command-line order,
// would leave them.
TEST(MemoryRangeOption, ManyOptionsLeaveTheListsOfOneAddEach) {
  Target t("30F6014");
  place_chip_ranges(t.run);  // the chip's lists, from which the options start
  // These pointers are used again after the options and target_layout have run, so the class
  // objects must stay in place while their lists change.
  MemoryClass* code = find_class(t.run.state.memory_spaces, "CODE", t.run.state.program_space);
  MemoryClass* xdata = find_class(t.run.state.memory_spaces, "XDATA", t.run.state.data_space);
  ASSERT_TRUE(code && xdata);
  // Copies taken before the first option, so the model starts from the chip's ranges and then
  // changes independently of the run.
  RangeList code_in = code->include, code_out = *code->exclude;
  RangeList xdata_in = xdata->include, xdata_out = *xdata->exclude;

  std::uint32_t seed = 77;
  const auto next = [&seed](std::uint32_t limit) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % limit;
  };
  char range[32];
  for (int option = 0; option < 2000; ++option) {
    const bool rom = next(2) == 0;
    std::string text;
    // Each option carries one to four ranges separated by commas, so a single call can mix
    // additions and removals.
    const int ranges = 1 + static_cast<int>(next(4));
    for (int i = 0; i < ranges; ++i) {
      const bool add = next(3) != 0;
      const std::uint32_t lo = next(rom ? 0x20000 : 0x3000), hi = lo + next(0x200);
      std::snprintf(range, sizeof range, "%s%X-%X", add ? "+" : "-", static_cast<unsigned>(lo),
                    static_cast<unsigned>(hi));
      text += (i ? "," : "") + std::string(range);
      // Added ranges go to the include list and removed ones to the exclude list; a removal does
      // not cut the include list. For example, -100-1FF for Rom enters code_out and leaves code_in
      // as it was.
      range_add(rom ? (add ? code_in : code_out) : (add ? xdata_in : xdata_out), lo, hi, 0, true);
    }
    memory_range_option(t.run, rom ? RangeTarget::Rom : RangeTarget::Ram, text);
  }
  target_layout(t.run);
  // This applies to CODE only: 0-7F is the chip's vector table. The alternative table is not taken
  // out here, because the test never calls link_words or sets altvectors_used.
  range_add(code_out, 0, 0x7F, 0, true);  // what the layout itself takes out of CODE
  EXPECT_EQ(code->include, code_in);
  EXPECT_EQ(*code->exclude, code_out);
  EXPECT_EQ(xdata->include, xdata_in);
  EXPECT_EQ(*xdata->exclude, xdata_out);
  EXPECT_TRUE(t.messages.empty());
}

}  // namespace
}  // namespace tolvex
