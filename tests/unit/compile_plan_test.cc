// The whole compile sequence of a run driven through a fake runner: the
// planned commands, their order, what a failing pass changes, and that no
// process is ever started.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "common/osdep.h"
#include "common/path.h"
#include "driver/core/lifecycle.h"
#include "driver/core/run.h"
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
  EXPECT_NE(output.find("(950) the preprocessor's list of the files a.c reads cannot be read; a.d is not written"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("b.c reads cannot be read; b.d is not written"), std::string::npos) << output;
  EXPECT_FALSE(fs::exists("a.d"));
  EXPECT_FALSE(fs::exists("b.d"));
  EXPECT_TRUE(fs::exists("a.obj"));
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
