#include "common/target_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "driver/chip/linker_class_words.h"

namespace tolvex {
namespace {

MemoryClass class_with(const char* name, RangeList include, RangeList exclude = {}) {
  MemoryClass cls;
  cls.name = name;
  cls.include = std::move(include);
  *cls.exclude = std::move(exclude);
  return cls;
}

TEST(ClassLinkerOption, GroupsAndSingleRanges) {
  RangeList code;
  range_add(code, 0, 0x2FFFF, 0x10000, false);
  EXPECT_EQ(class_linker_option(class_with("CODE", code, {{0, 0xFF}})), "-ACODE=0100h-0FFFFh,010000h-01FFFFhx2");
  EXPECT_EQ(class_linker_option(class_with("CODE", code)), "-ACODE=00h-0FFFFhx3");
  EXPECT_EQ(class_linker_option(class_with("VECTORS", {{0, 0x7F}})), "-AVECTORS=00h-07Fh");
  EXPECT_EQ(class_linker_option(class_with("X", {{0, 0xF}, {0x20, 0x2F}, {0x30, 0x3F}, {0x50, 0x50}})),
            "-AX=00h-0Fh,020h-02Fhx2,050h-050h");
  // Equal sizes that do not touch are separate groups.
  EXPECT_EQ(class_linker_option(class_with("X", {{0, 0xF}, {0x11, 0x20}})), "-AX=00h-0Fh,011h-020h");
  EXPECT_EQ(class_linker_option(class_with("TOP", {{0xFFFFFF00, 0xFFFFFFFF}})), "-ATOP=0FFFFFF00h-0FFFFFFFFh");
  EXPECT_EQ(class_linker_option(class_with("NONE", {{0, 0xF}}, {{0, 0xF}})), std::nullopt);
  EXPECT_EQ(class_linker_option(class_with("EMPTY", {})), std::nullopt);
}

// Nodes of one class may overlap (range_add joins a range to one node
// only); the linker is given each address once, and pieces that only touch
// stay pieces.
TEST(ClassLinkerOption, OverlappingNodesNameEachAddressOnce) {
  EXPECT_EQ(class_linker_option(class_with("XDATA", {{0, 0x19}, {0x14, 0x1E}})), "-AXDATA=00h-01Eh");
  EXPECT_EQ(class_linker_option(class_with("X", {{0, 0x30}, {0x10, 0x1F}, {0x31, 0x40}})), "-AX=00h-030h,031h-040h");
  EXPECT_EQ(class_linker_option(class_with("X", {{0, 0xF}, {0x8, 0xF}, {0x10, 0x1F}, {0x18, 0x2F}})),
            "-AX=00h-0Fh,010h-02Fh");
  EXPECT_EQ(class_linker_option(class_with("TOP", {{0xFFFFFF00, 0xFFFFFFFF}, {0xFFFFFFF0, 0xFFFFFFFF}})),
            "-ATOP=0FFFFFF00h-0FFFFFFFFh");
}

TEST(ClassRanges, BaseTopAvailable) {
  const MemoryClass empty = class_with("E", {});
  EXPECT_EQ(class_base(empty), 0xFFFFFFFFu);
  EXPECT_EQ(class_top(empty), 0u);
  EXPECT_EQ(class_available(empty), 0u);
  const MemoryClass x = class_with("XDATA", {{0x800, 0x17FF}}, {{0x800, 0x84F}});
  EXPECT_EQ(class_base(x), 0x850u);
  EXPECT_EQ(class_top(x), 0x17FFu);
  EXPECT_EQ(class_available(x), 0x17FFu - 0x850 + 1);
  EXPECT_EQ(class_available(class_with("ALL", {{0, 0xFFFFFFFF}})), 0x100000000ull);
}

TEST(Classes, RestrictSharesTheExclusionList) {
  SpaceChain chain;
  MemorySpace& code = space_new(chain, "code", "Program space", 3);
  MemoryClass& flash = space_class(code, "CODE", 3);
  class_add_range(flash, 0, 0, 0x17FFF, 0x10000);
  MemoryClass& near = space_class(code, "NEARCODE", 3);
  class_add_range(near, 0, 0, 0xFFFF, 0);
  class_add_range(flash, 1, 0, 0x7F, 0);
  class_restrict(near, flash, true);
  EXPECT_EQ(class_linker_option(near), "-ANEARCODE=080h-0FFFFh");
  class_add_range(flash, 1, 0x80, 0xFF, 0);
  EXPECT_EQ(class_linker_option(near), "-ANEARCODE=0100h-0FFFFh");
  EXPECT_EQ(class_linker_option(flash), "-ACODE=0100h-0FFFFh,010000h-017FFFh");
  EXPECT_EQ(&space_class(code, "CODE", 0), &flash);
  EXPECT_EQ(flash.unit, 3);
  // Clearing one class leaves the other's exclusions alone.
  class_clear_ranges(near);
  EXPECT_EQ(class_linker_option(flash), "-ACODE=0100h-0FFFFh,010000h-017FFFh");
}

TEST(Classes, FindAcrossSpaces) {
  SpaceChain chain;
  MemorySpace& code = space_new(chain, "code", "Program space", 3);
  MemorySpace& data = space_new(chain, "data", "Data space", 2);
  MemorySpace& mapped = space_new(chain, "data", "Mapped data", 2);
  MemoryClass& xdata = space_class(data, "XDATA", 2);
  MemoryClass& mconst = space_class(mapped, "MCONST", 2);
  EXPECT_EQ(find_class(chain, "MCONST", &code), &mconst);
  EXPECT_EQ(find_class(chain, "XDATA", &mapped), nullptr);
  EXPECT_EQ(find_class(chain, "XDATA"), &xdata);
  EXPECT_EQ(find_class(chain, "xdata"), nullptr);
  EXPECT_EQ(find_space(chain, "DATA"), &data);
  EXPECT_EQ(find_space(chain, "data", &mapped), &mapped);
  EXPECT_EQ(find_space(chain, "none"), nullptr);
}

TEST(Classes, ManyClassesFoundByName) {
  SpaceChain chain;
  MemorySpace& first = space_new(chain, "first", "First", 2);
  MemorySpace& second = space_new(chain, "second", "Second", 2);
  for (int i = 0; i < 10000; ++i) space_class(first, "C" + std::to_string(i), 2);
  MemoryClass& shared = space_class(second, "C42", 3);
  EXPECT_EQ(first.classes.size(), 10000u);
  EXPECT_EQ(find_class(chain, "C9999"), &first.classes.back());
  EXPECT_EQ(find_class(chain, "C42"), &*std::next(first.classes.begin(), 42));
  EXPECT_EQ(find_class(chain, "C42", &second), &shared);
  EXPECT_EQ(find_class(chain, "C10000"), nullptr);
  // A class added to the list directly is found as well.
  second.classes.emplace_back().name = "LATE";
  EXPECT_EQ(find_class(chain, "LATE"), &second.classes.back());
  EXPECT_EQ(&space_class(second, "LATE", 0), &second.classes.back());
  // A copied space finds its own classes.
  SpaceChain copy = chain;
  EXPECT_EQ(find_class(copy, "C7"), &*std::next(copy.front().classes.begin(), 7));
  EXPECT_EQ(&space_class(copy.back(), "C42", 0), &copy.back().classes.front());
}

std::vector<std::string> names_of(const MemoryClass& cls) {
  std::vector<std::string> out;
  for (const PsectRecord& r : cls.psects) out.push_back(std::string(r.name().value_or("<none>")));
  return out;
}

TEST(RecordPsect, AddingAndFilling) {
  MemoryClass cls = class_with("CODE", {});
  class_record_psect(&cls, "text", 3, std::nullopt, 0, 0, 0);
  class_record_psect(&cls, "text", 0, std::nullopt, 0x100, 0x100, 0x1A4);
  ASSERT_EQ(cls.psects.size(), 1u);
  EXPECT_EQ(cls.psects.front().length, 0x1A4u);
  EXPECT_EQ(cls.psects.front().link_addr, 0x100u);
  class_record_psect(&cls, "init", 3, std::nullopt, 0x300, 0x300, 8);
  class_record_psect(&cls, "text", 0, std::nullopt, 0x400, 0x400, 0x20);
  EXPECT_EQ(names_of(cls), (std::vector<std::string>{"text", "text", "init"}));
  EXPECT_EQ(std::next(cls.psects.begin())->length, 0x20u);
  // An update without a length fills the first record and keeps its map values.
  class_record_psect(&cls, "text", 3, "Program and library code", 0, 0, 0);
  EXPECT_EQ(contents_text(cls.psects.front()), "Program and library code");
  EXPECT_EQ(cls.psects.front().length, 0x1A4u);
  EXPECT_EQ(class_used(cls), 0x1A4u + 8 + 0x20);
  class_record_psect(nullptr, "text", 3, std::nullopt, 0, 0, 0);
}

TEST(RecordPsect, ContentsFromTheStem) {
  MemoryClass cls = class_with("CODE", {});
  class_record_psect(&cls, "text", 3, "Program and library code", 0, 0, 0);
  class_record_psect(&cls, "vector_1", 3, "Vector one", 0, 0, 0);
  class_record_psect(&cls, "text3", 0, std::nullopt, 0x200, 0x200, 0x10);
  class_record_psect(&cls, "vector_12", 0, std::nullopt, 0, 0, 4);
  class_record_psect(&cls, "bss", 0, std::nullopt, 0, 0, 4);
  auto it = cls.psects.begin();
  EXPECT_EQ(contents_text(*it), "Program and library code");
  EXPECT_EQ(contents_text(*(++it)), "Vector one");
  EXPECT_EQ(contents_text(*(++it)), "Program and library code");
  EXPECT_EQ(contents_text(*(++it)), std::nullopt);  // vector_12 keeps its digits
  EXPECT_EQ(contents_text(*(++it)), std::nullopt);
  class_record_psect(&cls, "text12", 0, std::nullopt, 0, 0, 2);
  EXPECT_EQ(contents_text(cls.psects.back()), "Program and library code");
  class_record_psect(&cls, "data", 0, std::nullopt, 0, 0, 2);
  EXPECT_EQ(contents_text(cls.psects.back()), std::nullopt);
}

// A stem asked for grows the lookup's tree; names recorded after it are
// found all the same.
TEST(RecordPsect, StemAskedBeforeItsFirstRecord) {
  MemoryClass cls = class_with("CODE", {});
  class_record_psect(&cls, "bss", 2, "data", 0, 0, 0);
  class_record_psect(&cls, "x1", 0, std::nullopt, 0, 0, 2);
  EXPECT_EQ(contents_text(cls.psects.back()), std::nullopt);
  class_record_psect(&cls, "text", 3, "code", 0, 0, 0);
  class_record_psect(&cls, "text1", 0, std::nullopt, 0, 0, 2);
  EXPECT_EQ(contents_text(cls.psects.back()), "code");
}

TEST(RecordPsect, ManyRecordsAndSorting) {
  MemoryClass cls = class_with("CODE", {});
  for (std::uint32_t i = 0; i < 2000; ++i) {
    class_record_psect(&cls, "fn_" + std::to_string(i), 3, std::nullopt, 2000 - i, 2000 - i, 2);
  }
  ASSERT_EQ(cls.psects.size(), 2000u);
  class_sort_psects(cls, 1);
  EXPECT_EQ(cls.psects.front().name(), "fn_1999");
  class_record_psect(&cls, "fn_0", 0, "last", 0, 0, 0);
  EXPECT_EQ(contents_text(cls.psects.back()), "last");
  // A copy has records of its own.
  MemoryClass copy = cls;
  class_record_psect(&copy, "fn_0", 0, "copied", 0, 0, 0);
  EXPECT_EQ(contents_text(cls.psects.back()), "last");
  EXPECT_EQ(contents_text(copy.psects.back()), "copied");
}

// Every field of every record, in list order.
std::vector<std::string> records_of(const MemoryClass& cls) {
  std::vector<std::string> out;
  for (const PsectRecord& r : cls.psects)
    out.push_back(std::string(r.name().value_or("<none>")) + " " + contents_text(r).value_or("<none>") + " " + std::to_string(r.unit) +
                  " " + std::to_string(r.link_addr) + " " + std::to_string(r.load_addr) + " " +
                  std::to_string(r.length));
  return out;
}

TEST(RecordPsect, MapLinesRecordAsOneAtATime) {
  // A class with contents texts already, then map lines in groups of every
  // size: names repeated (in one group and across groups), names that take
  // their contents from a stem, lengths of 0, and a name known before.
  const auto prepared = [] {
    MemoryClass cls = class_with("CODE", {});
    class_record_psect(&cls, "text", 3, "Program and library code", 0, 0, 0);
    class_record_psect(&cls, "vector_1", 3, "Vector one", 0, 0, 0);
    return cls;
  };
  std::vector<std::string> names;
  std::vector<PsectLine> lines;
  std::uint32_t seed = 1;
  const auto next = [&seed](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  names.reserve(700);
  for (std::uint32_t i = 0; i < 700; ++i) {
    const std::uint32_t pick = next(10);
    names.push_back(pick == 0   ? "text" + std::to_string(next(5))
                    : pick == 1 ? "vector_1"
                    : pick == 2 ? "fn" + std::to_string(next(40))
                                : "ps" + std::to_string(i));
    lines.push_back({names.back(), next(0x1000), next(0x1000), next(4) == 0 ? 0 : next(0x40)});
  }
  MemoryClass one_at_a_time = prepared();
  for (const PsectLine& line : lines)
    class_record_psect(&one_at_a_time, line.name, 3, std::nullopt, line.link, line.load, line.length);
  MemoryClass grouped = prepared();
  for (std::size_t at = 0, size = 1; at < lines.size(); at += size, size = size * 2 % 97 + 1)
    class_record_psects(&grouped, 3, std::span(lines).subspan(at, std::min(size, lines.size() - at)));
  EXPECT_EQ(records_of(grouped), records_of(one_at_a_time));
  // The lookup aids describe the same records: what is recorded after the
  // lines finds the same first records and stems.
  for (MemoryClass* cls : {&grouped, &one_at_a_time}) {
    for (const char* name : {"text9", "vector_12", "fn3", "ps699", "none"})
      class_record_psect(cls, name, 3, std::nullopt, 0x10, 0x10, 2);
    class_record_psect(cls, "fn3", 0, "late", 0, 0, 0);
  }
  EXPECT_EQ(records_of(grouped), records_of(one_at_a_time));
  // A class of none records nothing, as class_record_psect.
  class_record_psects(nullptr, 3, lines);
}

TEST(RecordPsect, SortIsStable) {
  MemoryClass cls = class_with("DATA", {});
  class_record_psect(&cls, "a", 2, std::nullopt, 0x20, 0x10, 4);
  class_record_psect(&cls, "b", 2, std::nullopt, 0x10, 0x10, 4);
  class_record_psect(&cls, "c", 2, std::nullopt, 0x10, 0x30, 2);
  class_sort_psects(cls, 1);
  EXPECT_EQ(names_of(cls), (std::vector<std::string>{"b", "c", "a"}));
  class_sort_psects(cls, 2);
  EXPECT_EQ(names_of(cls), (std::vector<std::string>{"b", "a", "c"}));
  class_sort_psects(cls, 3);
  EXPECT_EQ(names_of(cls), (std::vector<std::string>{"c", "b", "a"}));
  class_sort_psects(cls, 9);
  EXPECT_EQ(names_of(cls), (std::vector<std::string>{"c", "b", "a"}));
}

// Names of a million characters: recording them and finding their stems
// costs about their length, where looking up every prefix of a name costs
// its square.
TEST(RecordPsect, WorkGrowsWithTheLengthOfTheNames) {
  MemoryClass cls = class_with("CODE", {});
  const std::string stem = "text" + std::string(1'000'000, 'x');
  class_record_psect(&cls, "text", 3, "short", 0, 0, 0);
  class_record_psect(&cls, stem, 3, "long", 0, 0, 0);
  const std::string names[] = {stem + "12", stem + "_3", stem + "y", "text" + std::string(999'999, 'x') + "z", stem, stem};
  std::uint64_t characters = 4 + stem.size();
  for (const std::string& name : names) {
    class_record_psect(&cls, name, 0, std::nullopt, 0x100, 0x100, 2);
    characters += name.size();
  }
  std::vector<std::optional<std::string>> contents;
  for (const PsectRecord& r : cls.psects) contents.push_back(contents_text(r));
  // The first record of the stem takes the first length, a second record
  // right after it the second.
  EXPECT_EQ(contents, (std::vector<std::optional<std::string>>{"short", "long", "long", "long", std::nullopt,
                                                               std::nullopt, std::nullopt}));
  class_record_psect(&cls, stem + "45", 0, std::nullopt, 0x100, 0x100, 2);
  EXPECT_EQ(contents_text(cls.psects.back()), "long");
  class_record_psect(&cls, stem + "y7", 0, std::nullopt, 0x100, 0x100, 2);
  EXPECT_EQ(contents_text(cls.psects.back()), std::nullopt);
  characters += 2 * (stem.size() + 2);
  ASSERT_NE(cls.psect_index.find(), nullptr);
  EXPECT_LE(cls.psect_index.find()->work, 8 * characters);
}

TEST(Spaces, LinkerOptionsAndAvailable) {
  SpaceChain chain;
  MemorySpace& vec = space_new(chain, "vectors", "Interrupt Vectors", 3);
  class_add_range(space_class(vec, "VECTORS", 3), 0, 0, 0x7F, 0);
  space_class(vec, "EMPTY", 3);
  class_add_range(space_class(vec, "MORE", 3), 0, 0x80, 0xFF, 0);
  EXPECT_EQ(space_linker_options(vec), (std::vector<std::string>{"-AVECTORS=00h-07Fh", "-AMORE=080h-0FFh"}));
  EXPECT_EQ(space_available(vec), 0x100u);
  EXPECT_DOUBLE_EQ(percent_of(1, 4), 25.0);
  EXPECT_DOUBLE_EQ(percent_of(1, 0), 0.0);
}

}  // namespace
}  // namespace tolvex
