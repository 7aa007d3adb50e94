// The whole compile sequence of a run driven through a fake runner: the
// planned commands, their order, what a failing pass changes, and that no
// process is ever started.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "common/osdep.h"
#include "common/json.h"
#include "common/path.h"
#include "driver/core/lifecycle.h"
#include "driver/core/run.h"
#include "driver/pipeline/build_plan.h"
#include "driver/pipeline/command.h"
#include "tests/unit/fake_runner.h"
#include "tests/unit/test_support.h"

namespace tolvex {
namespace {

namespace fs = std::filesystem;
using tolvex::testing::FakeRunner;
using tolvex::testing::ScopedEnv;

// An installation whose pass programs would leave a mark if one ever ran,
// and a work directory with two sources.
class CompilePlan : public ::testing::Test {
 protected:
  fs::path dir = fs::path(TOLVEX_BINARY_DIR) / "compile_plan_test" /
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
  fs::path old_cwd = fs::current_path();
  fs::path marker = dir / "a-pass-ran";
  std::optional<ScopedEnv> store, temp;
  FakeRunner runner;
  tolvex::Run run;
  std::string output;

  void SetUp() override {
    fs::remove_all(dir);
    for (const char* sub : {"inst/bin", "inst/dat", "inst/lib", "inst/include", "work", "tmp"})
      fs::create_directories(dir / sub);
    for (const char* data : {"tolvex.ini", "eng_msgs.txt"})
      fs::copy_file(fs::path(TOLVEX_SOURCE_DIR) / "data" / data, dir / "inst/dat" / data);
    for (const char* pass : {"srclst", "prep", "cfe", "cgen", "asmb", "lnkr", "hexconv", "fmtconv", "xref", "hexmrg"}) {
      const fs::path program = dir / "inst/bin" / pass;
      std::ofstream(program) << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
      fs::permissions(program, fs::perms::owner_all);
    }
    std::ofstream(dir / "registry") << "[SOFTWARE\\KORVANE\\Tolvex\\9.50\\PL0]\ninstdir=" << (dir / "inst").string()
                                   << "\nlanguage=ENGLISH\n";
    store.emplace("TOLVEX_REGISTRY", (dir / "registry").c_str());
    temp.emplace("TEMP", (dir / "tmp").c_str());
    fs::current_path(dir / "work");
    std::ofstream("a.c") << "int a;\n";
    std::ofstream("b.c") << "int b;\n";
    runner.write_outputs = true;
  }
  void TearDown() override { fs::current_path(old_cwd); }

  int drive(std::vector<std::string> words) {
    words.insert(words.begin(), "tolvex");
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = run_whole(run, static_cast<int>(words.size()), argv.data(), &runner);
    output = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
    // What the process end would remove in any case.
    remove_temp_names();
    return status;
  }

  const Command& nth(PassId pass, int n) const {
    int seen = 0;
    for (const Command& c : runner.commands)
      if (c.pass == pass && seen++ == n) return c;
    throw std::runtime_error("no such command");
  }
  static bool has_word(const Command& c, const std::string& word) {
    const auto texts = c.texts();
    return std::find(texts.begin(), texts.end(), word) != texts.end();
  }
};

using P = PassId;

TEST_F(CompilePlan, TwoSourcesAreCompiledLinkedAndConverted) {
  EXPECT_EQ(drive({"--chip=30F6014", "a.c", "b.c"}), 0) << output;
  const std::vector<PassId> expected = {
      P::Srclst, P::Prep, P::Cfe, P::Cgen, P::Asmb,     // a.c
      P::Srclst, P::Prep, P::Cfe, P::Cgen, P::Asmb,     // b.c
      P::Asmb,   P::Lnkr,                               // prelink: start-up module, link
      P::Asmb,   P::Lnkr,                               // final link
      P::Hexconv, P::Fmtconv, P::Fmtconv, P::Hexmrg};  // a.hex, cod, cof, merge
  EXPECT_EQ(runner.passes(), expected);

  // Each source's chain hands its files on: the preprocessor's output is the
  // parser's input, the code generator's output the assembler's.
  for (int n : {0, 1}) {
    const Command& prep = nth(P::Prep, n);
    const Command& cfe = nth(P::Cfe, n);
    const Command& cgen = nth(P::Cgen, n);
    const Command& asmb = nth(P::Asmb, n);
    ASSERT_EQ(prep.outputs.size(), 1u);
    EXPECT_EQ(cfe.inputs.front(), prep.outputs.front());
    EXPECT_EQ(cgen.inputs.front(), cfe.outputs.front());
    EXPECT_EQ(asmb.inputs.front(), cgen.outputs.front());
    EXPECT_EQ(asmb.outputs, std::vector<std::string>{n == 0 ? "a.obj" : "b.obj"});
  }
  // The final link takes the start-up object and both objects; the main
  // output is named after the first source.
  const Command& link = nth(P::Lnkr, 1);
  EXPECT_TRUE(has_word(link, "a.obj") && has_word(link, "b.obj"));
  EXPECT_TRUE(has_word(link, "-o" + run.plan.linker_object));
  EXPECT_EQ(nth(P::Hexconv, 0).inputs, std::vector<std::string>{run.plan.linker_object});
  EXPECT_EQ(nth(P::Hexconv, 0).outputs, std::vector<std::string>{"a.hex"});
  EXPECT_TRUE(has_word(nth(P::Fmtconv, 0), "-ocod"));
  EXPECT_TRUE(has_word(nth(P::Fmtconv, 1), "-ocof"));
  // The common words lead every command.
  for (const Command& c : runner.commands) {
    ASSERT_FALSE(c.common.empty());
    EXPECT_EQ(c.common.front().text, std::string(pass_name(c.pass)) + ".exe");
  }

  EXPECT_FALSE(fs::exists(marker)) << "a pass program was started";
  EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

TEST_F(CompilePlan, AParserFailureStopsThatSourceAndTheLink) {
  runner.fail(P::Cfe);
  EXPECT_EQ(drive({"--chip=30F6014", "a.c", "b.c"}), 1) << output;
  const std::vector<PassId> expected = {P::Srclst, P::Prep, P::Cfe,                         // a.c ends here
                                        P::Srclst, P::Prep, P::Cfe, P::Cgen, P::Asmb};  // b.c goes on
  EXPECT_EQ(runner.passes(), expected);
  EXPECT_EQ(run.outcome.failed_passes, 1);
  EXPECT_FALSE(fs::exists(marker)) << "a pass program was started";
  EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

// A pass that says it succeeded but left its output missing or empty has
// failed: message 953, status 1, nothing built on the output, and no empty
// file left for a build tool to take for a fresh one.
TEST_F(CompilePlan, AnEmptyHexFileIsAFailedConversion) {
  runner.leave_empty = {P::Hexconv};
  std::ofstream("a.hex").flush();
  EXPECT_EQ(drive({"--chip=30F6014", "a.c"}), 1) << output;
  EXPECT_NE(output.find("(953) pass hexconv ended with success but left \"a.hex\" missing or empty"),
            std::string::npos)
      << output;
  EXPECT_FALSE(fs::exists("a.hex"));
  const std::vector<PassId> passes = runner.passes();
  EXPECT_EQ(std::count(passes.begin(), passes.end(), P::Fmtconv), 0);
  EXPECT_EQ(std::count(passes.begin(), passes.end(), P::Hexmrg), 0);
  EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

TEST_F(CompilePlan, AMissingObjectIsAFailedAssembly) {
  runner.leave_empty = {P::Asmb};
  EXPECT_EQ(drive({"--chip=30F6014", "a.c", "b.c"}), 1) << output;
  EXPECT_NE(output.find("(953) pass asmb ended with success but left \"a.obj\" missing or empty"),
            std::string::npos)
      << output;
  // No link on an object that is not there.
  const std::vector<PassId> passes = runner.passes();
  EXPECT_EQ(std::count(passes.begin(), passes.end(), P::Lnkr), 0);
}

// A budget or a size report on a map that could not be read whole is an
// error (970, status 1), and the JSON report says it is not complete
// instead of giving the zeros of what was read; a whole map passes.
struct MapText {
  const char* what;
  std::string text;
  bool whole;
};
void PrintTo(const MapText& m, std::ostream* os) { *os << m.what; }

class MapDamage : public CompilePlan, public ::testing::WithParamInterface<MapText> {};

TEST_P(MapDamage, ABudgetOnAMapReadInPartFails) {
  const MapText& map = GetParam();
  runner.act = [&map](const Command& c) {
    if (c.pass != P::Lnkr) return;
    for (const std::string& w : c.texts())
      if (w.rfind("-M", 0) == 0) std::ofstream(w.substr(2), std::ios::binary) << map.text;
  };
  if (map.text.empty()) runner.leave_empty = {P::Lnkr};
  EXPECT_EQ(drive({"--chip=30F6014", "-Q", "--summary=json,file", "--size-limit=CODE=100", "a.c"}), map.whole ? 0 : 1)
      << output;
  EXPECT_EQ(output.find("(970) the linker's map file") != std::string::npos, !map.whole) << output;
  std::ifstream in("a.json");
  const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::optional<JsonValue> value = parse_json(report);
  ASSERT_TRUE(value) << report;
  const JsonValue* complete = value->find("complete");
  ASSERT_TRUE(complete && complete->is(JsonValue::Kind::Bool)) << report;
  EXPECT_EQ(complete->flag, map.whole);
  EXPECT_EQ(value->find("spaces")->items.empty(), !map.whole);
}

const std::string map_header = "TOTAL           Name      Link     Load   Length Selector   Space  Class\n";
INSTANTIATE_TEST_SUITE_P(
    Maps, MapDamage,
    ::testing::Values(
        MapText{"Empty", "", false}, MapText{"Garbage", "\x7f\x01 no map here \xff\n", false},
        MapText{"NoLineEnd", map_header + "        CLASS   CODE\n                text  200  200  1A", false},
        MapText{"CutAtALine", map_header + "        CLASS   CODE\n                text  200  200  1A4 0 0 CODE\n",
                false},
        MapText{"HeaderOnly", map_header, false},
        MapText{"MalformedLine", map_header + "        CLASS   CODE\n                text  200\n\nSEGMENTS\n", false},
        MapText{"Whole", map_header + "        CLASS   CODE\n                text  200  200  1A4 0 0 CODE\n\nSEGMENTS\n",
                true}),
    [](const auto& param_info) { return std::string(param_info.param.what); });

// The start-up module's files, the prelink's map and symbols and the final
// temporary map are the link stages' alone: they go while the conversions
// after the link run, not at the end (a fake pass runs as it is started,
// before what goes with it).
TEST_F(CompilePlan, TheLinkStagesFilesGoWhileTheConversionsRun) {
  std::vector<std::string> link_files;
  std::vector<bool> there_at_link, there_at_fmtconv;
  int asides_at_hexconv = -1, asides_at_fmtconv = -1, asides_at_hexmrg = -1;
  const auto asides = [] {
    int n = 0;
    for (const auto& entry : fs::directory_iterator("."))
      n += entry.path().filename().string().rfind("a.hex.", 0) == 0 ? 1 : 0;
    return n;
  };
  const auto present = [&link_files] {
    std::vector<bool> out;
    for (const std::string& f : link_files) out.push_back(fs::exists(f));
    return out;
  };
  runner.act = [&](const Command& c) {
    const std::vector<PassId> passes = runner.passes();
    if (c.pass == P::Lnkr && std::count(passes.begin(), passes.end(), P::Lnkr) == 2) {
      const Command& startup = nth(P::Asmb, 1);
      link_files = {startup.inputs.at(0), startup.outputs.at(0)};
      // The prelink's map and symbol file, and the final link's map, read
      // at the link's turn.
      for (const std::string& w : nth(P::Lnkr, 0).texts())
        if (w.rfind("-M", 0) == 0 || w.rfind("-h+", 0) == 0) link_files.push_back(w.substr(w[1] == 'M' ? 2 : 3));
      link_files.push_back(run.plan.map_file);
      there_at_link = present();
    }
    if (c.pass == P::Hexconv) asides_at_hexconv = asides();
    if (c.pass == P::Fmtconv && there_at_fmtconv.empty()) {
      there_at_fmtconv = present();
      asides_at_fmtconv = asides();
    }
    if (c.pass == P::Hexmrg) asides_at_hexmrg = asides();
  };
  std::ofstream("a.hex") << "an earlier build's\n";
  EXPECT_EQ(drive({"--chip=30F6014", "a.c"}), 0) << output;
  // So does the earlier build's hex file, set aside while the converter ran:
  // with the pass after the converter.
  EXPECT_EQ(asides_at_hexconv, 1);
  EXPECT_EQ(asides_at_fmtconv, 1);
  EXPECT_EQ(asides_at_hexmrg, 0);
  ASSERT_EQ(link_files.size(), 5u);
  EXPECT_EQ(there_at_link, std::vector<bool>(5, true));
  EXPECT_EQ(there_at_fmtconv, std::vector<bool>(5, false));
  // The usage map was printed from the map's text all the same.
  EXPECT_NE(output.find("Memory Usage Map"), std::string::npos) << output;
}

// The final stage's assembler writes the start-up object into a new empty
// file, not over the prelink's; that one is gone by the link.
TEST_F(CompilePlan, TheFinalStartUpObjectIsANewFile) {
  std::optional<std::uintmax_t> size_at_assembly;
  std::optional<bool> old_one_at_link;
  const auto old_ones = [this](const std::string& object) {
    for (const auto& entry : fs::directory_iterator(dir / "tmp"))
      if (entry.path().string().rfind(object + ".", 0) == 0) return true;
    return false;
  };
  runner.act = [&](const Command& c) {
    const std::vector<PassId> passes = runner.passes();
    const auto count = [&passes](PassId p) { return std::count(passes.begin(), passes.end(), p); };
    if (c.pass == P::Asmb && count(P::Asmb) == 3) size_at_assembly = fs::file_size(c.outputs.at(0));
    if (c.pass == P::Lnkr && count(P::Lnkr) == 2) old_one_at_link = old_ones(nth(P::Asmb, 2).outputs.at(0));
  };
  EXPECT_EQ(drive({"--chip=30F6014", "a.c"}), 0) << output;
  EXPECT_EQ(size_at_assembly, 0u);
  EXPECT_EQ(old_one_at_link, false);
}

TEST_F(CompilePlan, AFailedAssemblyLeavesNoObject) {
  runner.fail(P::Asmb);
  EXPECT_EQ(drive({"--chip=30F6014", "-C", "a.c"}), 1) << output;
  EXPECT_EQ(runner.passes(), (std::vector<PassId>{P::Srclst, P::Prep, P::Cfe, P::Cgen, P::Asmb}));
  EXPECT_FALSE(fs::exists("a.obj"));
}

}  // namespace
}  // namespace tolvex

namespace tolvex {
namespace {

// The fake preprocessor writes this list for the -LF- word it is given, the
// name of its source first.
class DependencyPlan : public CompilePlan {
 protected:
  std::map<std::string, std::string> lists;  // by the preprocessor's source word

  void SetUp() override {
    CompilePlan::SetUp();
    std::ofstream("d.as") << "\tnop\n";
    runner.act = [this](const Command& c) {
      if (c.pass != PassId::Prep) return;
      const auto texts = c.texts();
      auto word = std::find_if(texts.begin(), texts.end(), [](const std::string& w) { return w.rfind("-LF-", 0) == 0; });
      if (word == texts.end()) return;
      const std::string& source = texts[texts.size() - 2];
      auto given = lists.find(source);
      std::ofstream(word->substr(4), std::ios::binary)
          << (given != lists.end() ? given->second : source + "\nx y.h\n");
    };
  }
  static std::string text_of(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

TEST_F(DependencyPlan, OneRuleBesideEachObject) {
  EXPECT_EQ(drive({"--chip=30F6014", "-C", "--depfile", "a.c", "b.c", "d.as"}), 0) << output;
  // The preprocessor writes the list in the run that writes its text.
  const Command& prep = nth(PassId::Prep, 0);
  ASSERT_TRUE(run.plan.dependency_list.has_value());
  EXPECT_TRUE(has_word(prep, "-LF-" + *run.plan.dependency_list));
  const std::vector<PassId> passes = runner.passes();
  EXPECT_EQ(std::count(passes.begin(), passes.end(), PassId::Prep), 2);
  EXPECT_EQ(text_of("a.d"), "a.obj: a.c x\\ y.h\nx\\ y.h:\n");
  EXPECT_EQ(text_of("b.d"), "b.obj: b.c x\\ y.h\nx\\ y.h:\n");
  // An assembler source not preprocessed depends on itself alone.
  EXPECT_EQ(text_of("d.d"), "d.obj: d.as\n");
  EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

TEST_F(DependencyPlan, AFailedCompileLeavesNoneNotEvenAnOldOne) {
  std::ofstream("a.d") << "a.obj: a.c old.h\n";
  runner.fail(PassId::Cfe);
  EXPECT_EQ(drive({"--chip=30F6014", "-C", "--depfile", "a.c", "b.c"}), 1) << output;
  EXPECT_FALSE(fs::exists("a.d"));
  EXPECT_TRUE(fs::exists("b.d"));
}

TEST_F(DependencyPlan, AListItCannotReadIsAWarningAndNoFile) {
  std::ofstream("a.d") << "a.obj: a.c old.h\n";
  lists["a.c"] = "b.c\nx.h\n";  // another source's list
  lists["b.c"] = "b.c\nx.h";    // cut short
  EXPECT_EQ(drive({"--chip=30F6014", "-C", "--depfile", "a.c", "b.c"}), 0) << output;
  EXPECT_NE(output.find("(950) the preprocessor's list of the files a.c reads cannot be read, or names a file make "
                        "cannot read back from a rule; a.d is not written"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("b.c reads cannot be read, or names a file make cannot read back from a rule; b.d is not "
                        "written"),
            std::string::npos)
      << output;
  EXPECT_FALSE(fs::exists("a.d"));
  EXPECT_FALSE(fs::exists("b.d"));
  EXPECT_TRUE(fs::exists("a.obj"));
}

// A header whose name make would read as another file (here a variable
// assignment) gets no wrong rule: warning 950, the name in advisory 954, and
// no dependency file, not even an old one; the other sources' rules stay.
TEST_F(DependencyPlan, ANameMakeCannotReadIsAWarningAndNoRule) {
  std::ofstream("a.d") << "a.obj: a.c old.h\n";
  lists["a.c"] = "a.c\nx y.h\neq=ual.h\n";
  EXPECT_EQ(drive({"--chip=30F6014", "-C", "--depfile", "a.c", "b.c"}), 0) << output;
  EXPECT_NE(output.find("(950) the preprocessor's list of the files a.c reads cannot be read, or names a file make "
                        "cannot read back from a rule; a.d is not written"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("\"eq=ual.h\" cannot stand in a make rule"), std::string::npos) << output;
  EXPECT_FALSE(fs::exists("a.d"));
  EXPECT_EQ(text_of("b.d"), "b.obj: b.c x\\ y.h\nx\\ y.h:\n");
  EXPECT_TRUE(fs::exists("a.obj"));
}

TEST_F(DependencyPlan, ANameMakeCannotReadLeavesTheOtherRulesInTheNamedFile) {
  lists["b.c"] = "b.c\npe%rc.h\n";
  EXPECT_EQ(drive({"--chip=30F6014", "-C", "--depfile=all.d", "a.c", "b.c"}), 0) << output;
  EXPECT_EQ(text_of("all.d"), "a.obj: a.c x\\ y.h\nx\\ y.h:\n");
  EXPECT_NE(output.find("\"pe%rc.h\" cannot stand in a make rule"), std::string::npos) << output;
}

TEST_F(DependencyPlan, ANamedFileHoldsTheRulesOfTheRun) {
  std::ofstream("all.d") << "stale.obj: stale.c\n";
  runner.fail(PassId::Cgen);
  EXPECT_EQ(drive({"--chip=30F6014", "-C", "--depfile=all.d", "a.c", "b.c", "d.as"}), 1) << output;
  EXPECT_EQ(text_of("all.d"), "b.obj: b.c x\\ y.h\nd.obj: d.as\nx\\ y.h:\n");
  EXPECT_FALSE(fs::exists("a.d"));
}

TEST_F(DependencyPlan, ARunWithoutAnyObjectLeavesNoNamedFile) {
  std::ofstream("all.d") << "stale.obj: stale.c\n";
  runner.fail(PassId::Asmb, 2);
  EXPECT_EQ(drive({"--chip=30F6014", "-C", "--depfile=all.d", "a.c", "d.as"}), 1) << output;
  EXPECT_FALSE(fs::exists("all.d"));
}

// Runs that write no object write no dependency file; a dry run shows the
// preprocessor's word and writes nothing.
class DependencyStops : public DependencyPlan, public ::testing::WithParamInterface<const char*> {};

TEST_P(DependencyStops, NoFile) {
  const std::string stop = GetParam();
  EXPECT_EQ(drive({"--chip=30F6014", "-C", stop, "--depfile", "a.c"}), 0) << output;
  bool listed = false;
  for (const Command& c : runner.commands)
    for (const std::string& w : c.texts()) listed = listed || w.rfind("-LF-", 0) == 0;
  EXPECT_EQ(listed, stop == "--noexec");
  EXPECT_FALSE(fs::exists("a.d"));
}

INSTANTIATE_TEST_SUITE_P(Stops, DependencyStops, ::testing::Values("-S", "--pre", "--scandep", "--noexec"));

}  // namespace
}  // namespace tolvex

namespace tolvex {
namespace {

// The entry of a compile is the preprocessor's planned words as clang reads
// them: clang's 16-bit target, the macros and directories in their order, the
// installation's header of the language extensions, nothing else.
TEST_F(CompilePlan, CompileEntriesComeFromThePreprocessorsWords) {
  EXPECT_EQ(drive({"--chip=30F6014", "-C", "-DA=1", "-Iinc", "-UB", "--compdb=db.json", "a.c"}), 0) << output;
  ASSERT_EQ(run.outcome.compile_entries.size(), 1u);
  const CompileEntry& e = run.outcome.compile_entries.front();
  EXPECT_EQ(e.file, "a.c");
  EXPECT_EQ(e.output, "a.obj");
  std::vector<std::string> expected{"clang", "--target=msp430", "-Xclang", "-mdouble=32", "-nostdinc", "-undef"};
  std::vector<std::string> includes;
  for (const std::string& w : nth(PassId::Prep, 0).texts()) {
    if (w.rfind("-D", 0) == 0 || w.rfind("-U", 0) == 0) expected.push_back(w);
    if (w.rfind("-I", 0) == 0) includes.push_back(w);
  }
  ASSERT_EQ(includes.size(), 2u);
  EXPECT_EQ(includes[0], "-Iinc");
  expected.push_back("-Iinc");
  expected.push_back("-isystem");
  expected.push_back(includes[1].substr(2));
  expected.push_back("-include");
  expected.push_back(*path_join(includes[1].substr(2), "tolvex_clang.h"));
  expected.push_back("-c");
  expected.push_back("a.c");
  EXPECT_EQ(e.arguments, expected);
  EXPECT_TRUE(fs::exists("db.json"));
  EXPECT_FALSE(fs::exists("db.json.tmp"));
  // The new file's name is shared by every run that takes the lock: the end
  // of this run must not remove it from under the next one.
  const auto& temporaries = run.files.temporaries();
  EXPECT_EQ(std::find(temporaries.begin(), temporaries.end(), "db.json.tmp"), temporaries.end());
}

// A dry run writes the database too: an editor can have it without a build.
TEST_F(CompilePlan, ADryRunWritesTheEntries) {
  EXPECT_EQ(drive({"--chip=30F6014", "--noexec", "-C", "--compdb=db.json", "a.c"}), 0) << output;
  ASSERT_EQ(run.outcome.compile_entries.size(), 1u);
  EXPECT_EQ(run.outcome.compile_entries.front().file, "a.c");
  EXPECT_TRUE(fs::exists("db.json"));
}

TEST_F(CompilePlan, NoEntriesWithoutACompile) {
  EXPECT_EQ(drive({"--chip=30F6014", "--scandep", "--compdb=db.json", "a.c"}), 0) << output;
  EXPECT_TRUE(run.outcome.compile_entries.empty());
  EXPECT_FALSE(fs::exists("db.json"));
}

}  // namespace
}  // namespace tolvex

namespace tolvex {
namespace {

using tolvex::testing::ShuffledRunner;

// The plan of a build, made whole before anything runs.
class BuildGraph : public CompilePlan {
 protected:
  JobGraph plan(std::vector<std::string> words) {
    words.insert(words.begin(), "tolvex");
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    ::testing::internal::CaptureStderr();
    const std::optional<int> ended = prepare_run(run, static_cast<int>(words.size()), argv.data());
    output = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ended) << output;
    return plan_build(run);
  }
  static std::vector<std::string> labels(const JobGraph& graph) {
    std::vector<std::string> out;
    for (const Job& job : graph.jobs()) out.push_back(job.label());
    return out;
  }
};

TEST_F(BuildGraph, TwoSourcesAnAssemblerSourceAndAnObject) {
  std::ofstream("d.as") << "\tnop\n";
  std::ofstream("e.obj") << "obj\n";
  const JobGraph graph = plan({"--chip=30F6014", "a.c", "b.c", "d.as", "e.obj"});
  // After each assembly of a source and each hex conversion a step checks
  // that the pass left its output (a pass can end with status 0 and leave
  // an empty file).
  const std::vector<std::string> expected = {
      "source name", "srclst", "prep", "cfe", "cgen", "asmb", "assembler output written",  // a.c
      "source name", "srclst", "prep", "cfe", "cgen", "asmb", "assembler output written",  // b.c
      "source name", "asmb", "assembler output written",                                   // d.as
      "sources compiled", "maps before the link",
      "start-up module", "asmb", "lnkr",  // prelink
      "start-up module", "asmb", "lnkr",  // final link
      "link overflow", "hexconv", "hex file written", "fmtconv", "fmtconv", "hexmrg", "usage maps"};
  EXPECT_EQ(labels(graph), expected);

  for (JobId j = 0; j < graph.size(); ++j)
    for (const Dependency& d : graph[j].after) EXPECT_LT(d.job, j) << graph[j].label();

  // Each source's chain stops at its first failure; the link reads the
  // objects the compiles write, and an object of the command line as it is.
  const JobId final_link = 24;
  ASSERT_EQ(graph[final_link].label(), "lnkr");
  const Job& link = graph[final_link];
  // The assembler writes each object, and the check after it is the last
  // job that may touch it (it removes an empty one).
  const JobId a_obj = 6, b_obj = 13, d_obj = 16;
  for (const auto& [object, writer] : std::vector<std::pair<std::string, JobId>>{{"a.obj", a_obj}, {"b.obj", b_obj}, {"d.obj", d_obj}}) {
    EXPECT_EQ(graph.writer(object), writer) << object;
    EXPECT_EQ(graph[writer].outputs().front(), object);
    EXPECT_EQ(graph[writer - 1].outputs().front(), object);
    EXPECT_NE(std::find(graph[writer].after.begin(), graph[writer].after.end(), Dependency{writer - 1, Needs::Success}),
              graph[writer].after.end());
    EXPECT_NE(std::find(link.inputs().begin(), link.inputs().end(), object), link.inputs().end()) << object;
  }
  EXPECT_FALSE(graph.writer("e.obj"));
  EXPECT_NE(std::find(link.inputs().begin(), link.inputs().end(), "e.obj"), link.inputs().end());
  for (JobId j : {2u, 3u, 4u, 5u}) EXPECT_NE(std::find(graph[j].after.begin(), graph[j].after.end(), Dependency{j - 1, Needs::Success}), graph[j].after.end()) << j;
  // The link needs every compile, through the step that stands for them.
  const JobId compiled = 17;
  for (JobId source_end : {a_obj, b_obj, d_obj})
    EXPECT_NE(std::find(graph[compiled].after.begin(), graph[compiled].after.end(), Dependency{source_end, Needs::Success}),
              graph[compiled].after.end());
  EXPECT_NE(std::find(link.after.begin(), link.after.end(), Dependency{compiled, Needs::Success}), link.after.end());
  // The conversions read the linker's object, the format converters the
  // main output once it is there.
  EXPECT_EQ(graph[26].inputs(), std::vector<std::string>{run.plan.linker_object});
  EXPECT_EQ(graph[26].outputs(), std::vector<std::string>{"a.hex"});
  EXPECT_NE(std::find(graph[28].after.begin(), graph[28].after.end(), Dependency{27, Needs::Success}), graph[28].after.end());

  EXPECT_FALSE(fs::exists(marker)) << "a pass program was started";
  EXPECT_FALSE(fs::exists("a.obj"));
}

// What a build comes to, made comparable across runs: the temporary names
// differ from run to run.
struct BuildResult {
  int status = 0;
  std::string output;
  std::map<std::string, std::string> files;
  std::multiset<std::string> commands;
  bool operator==(const BuildResult&) const = default;
};

void PrintTo(const BuildResult& r, std::ostream* os) {
  *os << "status " << r.status << "\n" << r.output;
  for (const auto& [name, text] : r.files) *os << name << ": " << text.size() << " bytes\n";
  for (const auto& c : r.commands) *os << c << "\n";
}

class ShuffledBuild : public CompilePlan {
 protected:
  BuildResult build(CommandRunner& passes, std::vector<std::string> words, const std::string& where) {
    const fs::path work = dir / where;
    fs::create_directories(work);
    for (const char* source : {"a.c", "b.c", "d.as", "e.obj"}) fs::copy_file(dir / "work" / source, work / source);
    fs::current_path(work);
    tolvex::Run fresh;
    words.insert(words.begin(), "tolvex");
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    BuildResult result;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    result.status = run_whole(fresh, static_cast<int>(words.size()), argv.data(), &passes);
    result.output = without_temporaries(::testing::internal::GetCapturedStdout() + "--- standard error:\n" +
                                        ::testing::internal::GetCapturedStderr());
    remove_temp_names();
    for (const auto& entry : fs::directory_iterator(work)) {
      std::ifstream in(entry.path(), std::ios::binary);
      result.files[entry.path().filename().string()] =
          std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    fs::current_path(dir / "work");
    return result;
  }
  // Each temporary name as "T".
  std::string without_temporaries(const std::string& text) const {
    static const std::regex temporary(R"([^ \n]*/tmp/tv[A-Za-z0-9]{6}\.?)");
    return std::regex_replace(text, temporary, "T");
  }
  // The words of every command.
  std::multiset<std::string> commands_of(const std::vector<Command>& commands) const {
    std::multiset<std::string> out;
    for (const Command& c : commands) {
      std::string line = pass_name(c.pass);
      for (const std::string& w : c.texts()) line += " " + without_temporaries(w);
      out.insert(line);
    }
    return out;
  }
};

TEST_F(ShuffledBuild, ReadyJobsInAnyOrderGiveTheSequentialResult) {
  std::ofstream("d.as") << "\tnop\n";
  std::ofstream("e.obj") << "obj\n";
  for (const char* failing : {"", "b.obj"}) {
    ShuffledRunner one_at_a_time(0, 1);
    one_at_a_time.failing = PassId::Asmb;
    one_at_a_time.failing_source = failing;
    BuildResult sequential =
        build(one_at_a_time, {"--chip=30F6014", "a.c", "b.c", "d.as", "e.obj"}, std::string("sequential") + failing);
    sequential.commands = commands_of(one_at_a_time.commands);
    for (unsigned seed = 1; seed <= 8; ++seed) {
      ShuffledRunner shuffled(seed, 4);
      shuffled.failing = PassId::Asmb;
      shuffled.failing_source = failing;
      BuildResult parallel = build(shuffled, {"--chip=30F6014", "--jobs=4", "a.c", "b.c", "d.as", "e.obj"},
                                   "shuffled" + std::to_string(seed) + failing);
      parallel.commands = commands_of(shuffled.commands);
      EXPECT_EQ(parallel, sequential) << "seed " << seed << " failing " << failing;
      EXPECT_GT(shuffled.most_at_once, 1u) << "seed " << seed;
    }
  }
  EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

}  // namespace
}  // namespace tolvex
