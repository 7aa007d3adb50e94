#include "driver/core/input_guard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "driver/core/file_names.h"
#include "driver/core/run.h"
#include "driver/pipeline/build_plan.h"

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
  const auto dir = std::filesystem::path(TOLVEX_BINARY_DIR) / "input_guard_test";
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

}  // namespace
