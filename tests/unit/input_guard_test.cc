#include "driver/core/input_guard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include "common/osdep.h"
#include "driver/core/file_names.h"
#include "driver/core/run.h"
#include "driver/pipeline/build_plan.h"
#include "tests/unit/test_support.h"

namespace {

struct GuardCase {
  const char* what;
  std::vector<std::string> files;  // the file arguments, in order
  std::string option;              // one of -O, -G, --cr, -M, -S, --pre, -C, --getoption, or none
  std::string value;
  bool clash;
};

void PrintTo(const GuardCase& c, std::ostream* os) { *os << c.what; }

class InputGuard : public ::testing::TestWithParam<GuardCase> {};

TEST_P(InputGuard, RefusesToWriteIntoAnInput) {
  const GuardCase& c = GetParam();
  tolvex::Run run;
  run.diag.set_message_output([](std::string_view) {});
  for (const auto& f : c.files) {
    run.state.file_arguments.push_back(f);
    tolvex::classify_input(run, f);
  }
  if (c.option == "-O") {
    tolvex::set_output_file(run, c.value);
    run.state.output_named = true;
  } else if (c.option == "-G") {
    run.state.symbol_file = c.value;
  } else if (c.option == "--cr") {
    run.settings.xref_wanted = 1;
    run.state.xref_file = c.value;
  } else if (c.option == "-M") {
    run.state.map_requested = true;
    run.plan.map_file = c.value;
  } else if (c.option == "-S") {
    run.settings.compile_to_asm = 1;
  } else if (c.option == "--pre") {
    run.state.preprocess_only = true;
  } else if (c.option == "-C") {
    run.settings.compile_to_object = 1;
  } else if (c.option == "--getoption") {
    run.settings.getoption_mode = 1;
    run.state.getoption_files[0] = c.value;
  }
  // The names the post-option checks derive for the plan.
  run.plan.output_dir = tolvex::output_dir(run);
  run.plan.symbol_file = tolvex::symbol_file_name(run);
  EXPECT_EQ(tolvex::outputs_spare_inputs(run, tolvex::plan_build(run)), !c.clash);
  EXPECT_EQ(run.diag.errors_reported(), c.clash);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InputGuard,
    ::testing::Values(
        GuardCase{"OrdinaryBuild", {"main.c", "lib.obj", "boot.hex"}, "", "", false},
        GuardCase{"OutputNamedAfterTheSource", {"main.c"}, "-O", "main.c", true},
        GuardCase{"UserHexNamedLikeTheOutput", {"main.c", "main.hex"}, "", "", true},
        GuardCase{"ObjectGivenBesideItsSource", {"main.c", "main.obj"}, "", "", true},
        GuardCase{"SymbolFileOverASource", {"main.c", "util.c"}, "-G", "util.c", true},
        GuardCase{"ListingOverASource", {"main.c"}, "--cr", "main.c", true},
        GuardCase{"MapOverAnObject", {"main.c", "x.obj"}, "-M", "x.obj", true},
        GuardCase{"AssemblerOutputOverAnAssemblerSource", {"main.c", "main.as"}, "-S", "", true},
        GuardCase{"AssemblerSourceUnderDashS", {"x.as"}, "-S", "", false},
        GuardCase{"PreprocessedOutputIsNoInput", {"main.c"}, "--pre", "", false},
        GuardCase{"SymbolFileBesideTheSource", {"main.c"}, "-G", "main.sym", false},
        // The linker writes a temporary of the run: an l.obj of the user's is
        // an object like any other.
        GuardCase{"LinkerObjectGivenAsInput", {"main.c", "l.obj"}, "", "", false},
        GuardCase{"LinkerObjectUnderDashC", {"main.c", "l.obj"}, "-C", "", false},
        GuardCase{"OptionFileOverASource", {"main.c"}, "--getoption", "main.c", true},
        GuardCase{"OptionFileOverAnObject", {"main.c", "x.obj"}, "--getoption", "x.obj", true},
        GuardCase{"OptionFileBesideTheInputs", {"main.c"}, "--getoption", "cgen.opt", false}),
    [](const auto& param_info) { return std::string(param_info.param.what); });

TEST(InputGuardFiles, SameFileUnderAnotherSpelling) {
  // A folder of its own: the tests beside it may run at the same time.
  const auto dir = std::filesystem::path(TOLVEX_BINARY_DIR) / "input_guard_test" / "spelling";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string source = (dir / "main.c").string();
  std::ofstream(source) << "int main(void) { return 0; }\n";
  tolvex::Run run;
  run.diag.set_message_output([](std::string_view) {});
  run.state.file_arguments = {source};
  tolvex::classify_input(run, source);
  tolvex::set_output_file(run, (dir / "." / "main.c").string());
  EXPECT_FALSE(tolvex::outputs_spare_inputs(run, tolvex::plan_build(run)));
}

// Planning makes the start-up files in the temporary directory (as new
// files, so that no planted name is written through); a run that ends
// without reaching the exit path, as a test's does, still takes them along.
TEST(InputGuardFiles, APlannedRunLeavesNoTemporaryBehind) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(TOLVEX_BINARY_DIR) / "input_guard_test" / "temporaries";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const tolvex::testing::ScopedEnv temp("TEMP", dir.c_str());
  {
    tolvex::Run run;
    run.diag.set_message_output([](std::string_view) {});
    run.state.file_arguments = {"main.c"};
    tolvex::classify_input(run, "main.c");
    run.plan.output_dir = tolvex::output_dir(run);
    EXPECT_TRUE(tolvex::outputs_spare_inputs(run, tolvex::plan_build(run)));
    EXPECT_FALSE(fs::is_empty(dir));
  }
  tolvex::remove_temp_names();
  EXPECT_TRUE(fs::is_empty(dir));
  fs::remove_all(dir);
}

}  // namespace

namespace {

// Only regular files (after following symlinks) are read: a directory, a
// device or a FIFO named as an input is message 948, each of them, and a
// name of no file is left to the pass that opens it.
TEST(InputFiles, OnlyRegularFilesAreRead) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(TOLVEX_BINARY_DIR) / "input_guard_test" / "special";
  fs::remove_all(dir);
  fs::create_directories(dir / "folder.c");
  std::ofstream(dir / "main.c") << "int x;\n";
  fs::create_symlink(dir / "main.c", dir / "link.c");
  fs::create_symlink("/dev/zero", dir / "zero.c");
  ASSERT_EQ(::mkfifo((dir / "fifo.c").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir / "report.json").c_str(), 0600), 0);

  struct Case {
    std::vector<std::string> files;
    std::string setoption, size_diff, compdb;
    unsigned refused;
  };
  const std::string d = dir.string() + "/";
  const Case cases[] = {
      {{d + "main.c", d + "link.c", d + "missing.c"}, "", "", "", 0},
      {{d + "main.c", d + "zero.c", d + "fifo.c", d + "folder.c"}, "", "", "", 3},
      {{d + "main.c"}, "/dev/null", "", "", 1},
      {{d + "main.c"}, "", d + "report.json", "", 1},
      {{d + "main.c"}, "", "", d + "fifo.c", 1},
      {{d + "main.c"}, d + "main.c", d + "missing.json", d + "new.json", 0},
  };
  for (const Case& c : cases) {
    tolvex::Run run;
    std::vector<std::string> lines;
    run.diag.set_message_output([&lines](std::string_view line) { lines.emplace_back(line); });
    run.state.file_arguments = c.files;
    if (!c.setoption.empty()) run.state.setoption_files[2] = c.setoption;
    if (!c.size_diff.empty()) run.state.size_diff_file = c.size_diff;
    if (!c.compdb.empty()) run.state.compile_database = c.compdb;
    EXPECT_EQ(tolvex::inputs_are_files(run), c.refused == 0) << c.files.back();
    EXPECT_EQ(run.diag.error_count(), c.refused) << c.files.back();
    for (const std::string& line : lines) EXPECT_EQ(line.rfind("(948) ", 0), 0u) << line;
  }
  fs::remove_all(dir);
}

}  // namespace
