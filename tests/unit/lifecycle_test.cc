#include "driver/core/lifecycle.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/osdep.h"
#include "driver/core/file_names.h"
#include "driver/core/run.h"

namespace tolvex {
namespace {

namespace fs = std::filesystem;

// A run with its message lines collected, working in a directory of its own.
class LifecycleTest : public ::testing::Test {
 protected:
  fs::path dir = fs::path(TOLVEX_BINARY_DIR) / "lifecycle_test" /
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
  fs::path old_cwd = fs::current_path();
  tolvex::Run run;
  std::string lines;

  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::current_path(dir);
    run.diag.set_message_output([this](std::string_view line) { lines.append(line); });
    run.state.version_string = "9.50";
  }
  void TearDown() override { fs::current_path(old_cwd); }

  static fs::path touch(const fs::path& p) {
    std::ofstream(p) << "x";
    return p;
  }
};

TEST_F(LifecycleTest, BannerOncePerRun) {
  show_banner(run);
  show_banner(run);
  EXPECT_EQ(lines, "KORVANE Tolvex COMPILER (Microchip dsPIC) V9.50\n");
}

TEST_F(LifecycleTest, QuietAtTheFirstRequestSuppressesEveryBanner) {
  run.settings.quiet = 1;
  show_banner(run);
  run.settings.quiet = 0;
  show_banner(run);
  EXPECT_EQ(lines, "");
}

TEST_F(LifecycleTest, StartRun) {
  char prog[] = "tolvex", a[] = "-Q", b[] = "main.c";
  char* argv[] = {prog, a, b, nullptr};
  start_run(run, 3, argv);
  EXPECT_EQ(run.state.command_words, (std::vector<std::string>{"tolvex", "-Q", "main.c"}));
  EXPECT_EQ(run.state.version_string, "9.50");
  EXPECT_EQ(run.state.err_format, "%s (error)");
  EXPECT_EQ(run.state.warn_format, "%s (warning)");
  EXPECT_EQ(run.state.msg_format, "%s");
  EXPECT_EQ(run.settings.runtime.bits(), 0x1000Fu);
  EXPECT_EQ(run.settings.summary.bits(), 2u);
  EXPECT_EQ(run.settings.opt.bits(), 0x80000000u);
  EXPECT_EQ(run.settings.char_type, CharType::Signed);
  EXPECT_EQ(run.settings.output_formats.bits(), 0xC00u);
}

TEST_F(LifecycleTest, ExitRemovesTheIntermediateFiles) {
  run.state.run_initialised = true;
  for (const char* name : {"t0", "t1", "t2", "l.obj", "map.tmp"}) run.files.add_temporary(touch(dir / name).string());
  run.files.add_temporary(touch(dir / "startup.as").string());
  run.files.add_temporary(touch(dir / "startup.obj").string());
  const fs::path kept = touch(dir / "main.hex");

  EXPECT_EQ(driver_exit(run, 0), 0);
  for (const char* gone : {"t0", "t1", "t2", "l.obj", "map.tmp", "startup.as", "startup.obj"})
    EXPECT_FALSE(fs::exists(dir / gone)) << gone;
  EXPECT_TRUE(fs::exists(kept));
}

TEST_F(LifecycleTest, ExitKeepsAnInputNamedLikeTheLinkerObject) {
  run.state.run_initialised = true;
  run.state.file_arguments = {"main.c", "./l.obj"};
  touch("l.obj");
  driver_exit(run, 1);
  EXPECT_TRUE(fs::exists(dir / "l.obj"));
}

TEST_F(LifecycleTest, ExitUnderNodelRemovesNothing) {
  run.settings.nodel = 1;
  run.state.run_initialised = true;
  for (const char* name : {"t0", "t1", "t2"}) run.files.add_temporary(touch(dir / name).string());
  touch("l.obj");
  run.files.add_temporary(touch(dir / "startup.as").string());
  driver_exit(run, 0);
  for (const char* kept : {"t0", "t1", "t2", "l.obj", "startup.as"}) EXPECT_TRUE(fs::exists(dir / kept)) << kept;
}

TEST_F(LifecycleTest, ExitBeforeInitialisationTouchesNoFile) {
  touch("l.obj");
  run.files.add_temporary(touch(dir / "other").string());
  driver_exit(run, 2);
  EXPECT_TRUE(fs::exists(dir / "l.obj"));
  EXPECT_TRUE(fs::exists(dir / "other"));
}

TEST_F(LifecycleTest, ExitKeepsARequestedMapFile) {
  run.state.run_initialised = true;
  run.plan.map_file = touch(dir / "main.map").string();
  driver_exit(run, 0);
  EXPECT_TRUE(fs::exists(dir / "main.map"));
}

TEST_F(LifecycleTest, ExitStatus) {
  const struct {
    int status;
    int failed_passes;
    int expected;
  } cases[] = {{0, 0, 0}, {0, 1, 1}, {1, 0, 1}, {2, 1, 2}, {7, 0, 7}, {8, 0, 8}};
  for (const auto& c : cases) {
    tolvex::Run r;
    r.outcome.failed_passes = c.failed_passes;
    EXPECT_EQ(driver_exit(r, c.status), c.expected) << c.status << " " << c.failed_passes;
  }
}

// An interrupt that arrives while a stopping option does its work still
// ends the run as interrupted. Run in a child: the interrupt stays noted
// for the rest of the process.
int help_after_an_interrupt() {
  ::setenv("TOLVEX_REGISTRY", "/nonexistent/tolvex-registry", 1);
  install_interrupt_handler();
  std::raise(SIGINT);
  char prog[] = "tolvex", help[] = "--help";
  char* argv[] = {prog, help, nullptr};
  const int status = driver_main(2, argv);
  std::fflush(stdout);
  return status;
}

TEST(LifecycleDeathTest, InterruptDuringAStoppingOptionGivesStatusTwo) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(help_after_an_interrupt()), ::testing::ExitedWithCode(2), "");
}

// check_settings on an initialised run that compiles only (-C), so that no
// chip is needed for the memory checks.
class CheckSettingsTest : public LifecycleTest {
 protected:
  void SetUp() override {
    LifecycleTest::SetUp();
    ::setenv("TEMP", dir.c_str(), 1);
    prepare(run);
  }
  // What initialise_run leaves for the checks: the two memory spaces.
  static void prepare(tolvex::Run& r) {
    r.settings.compile_to_object = 1;
    r.state.input_count = 1;
    r.state.program_space = &space_new(r.state.memory_spaces, "code", "Program space", 3);
    r.state.data_space = &space_new(r.state.memory_spaces, "data", "Data space", 2);
    config_space_init(r);
  }
  void TearDown() override {
    ::unsetenv("TEMP");
    LifecycleTest::TearDown();
  }
};

TEST_F(CheckSettingsTest, OptimisationBits) {
  const struct {
    std::uint32_t opt, copt, asopt, expected;
  } cases[] = {
      {0x80000000u, 0, 0, 0x10001},  // the default --opt=all
      {0x8000FFFFu, 0, 0, 0x10001},
      {0x10000u, 0x400, 0, 0x400},  // --copt replaces --opt
      {0x80000000u, 0, 1, 1},       // --asopt alone
      {0x80000000u, 0x100, 1, 0x101},
      {0x2000u, 0, 0, 0x2000},  // any other --opt stays
      {0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    tolvex::Run r;
    prepare(r);
    r.settings.opt = Optimisations::from_bits(c.opt);
    r.settings.copt = Optimisations::from_bits(c.copt);
    r.settings.asopt = c.asopt != 0;
    check_settings(r);
    EXPECT_EQ(r.settings.opt.bits(), c.expected) << std::hex << c.opt << " " << c.copt << " " << c.asopt;
  }
}

TEST_F(CheckSettingsTest, TemporaryMapFile) {
  classify_input(run, "main.c");
  check_settings(run);
  ASSERT_TRUE(run.plan.temp_map_file);
  EXPECT_EQ(run.plan.map_file, *run.plan.temp_map_file);
  EXPECT_EQ(fs::path(run.plan.map_file).parent_path(), dir);
}

TEST_F(CheckSettingsTest, RequestedMapFileIsKept) {
  classify_input(run, "main.c");
  run.state.map_requested = true;
  check_settings(run);
  EXPECT_FALSE(run.plan.temp_map_file);
  EXPECT_EQ(run.plan.map_file, "main.map");

  tolvex::Run named;
  prepare(named);
  named.state.map_requested = true;
  named.state.requested_map_file = "out/prog.map";
  check_settings(named);
  EXPECT_FALSE(named.plan.temp_map_file);
  EXPECT_EQ(named.plan.map_file, "out/prog.map");
}

TEST_F(CheckSettingsTest, MapFileFollowsTheOutputDirectory) {
  set_output_file(run, "bin/app.hex");
  run.state.output_named = true;
  classify_input(run, "main.c");
  run.state.map_requested = true;
  check_settings(run);
  EXPECT_EQ(run.plan.output_dir, "bin");
  EXPECT_EQ(run.plan.map_file, "bin/app.map");
}

TEST_F(CheckSettingsTest, DebuggerMacroAndWarningOption) {
  run.settings.debugger = Debugger::Icd2;
  run.settings.warn_level = -3;
  check_settings(run);
  ASSERT_FALSE(run.state.preprocessor_options.empty());
  EXPECT_EQ(run.state.preprocessor_options.back(), "-D__MPLAB_ICD2__");
  EXPECT_EQ(run.plan.warn_option, "-W-3");

  tolvex::Run quiet_warnings;
  prepare(quiet_warnings);
  check_settings(quiet_warnings);
  EXPECT_FALSE(quiet_warnings.plan.warn_option);
  EXPECT_TRUE(quiet_warnings.state.preprocessor_options.empty());
}

TEST_F(CheckSettingsTest, KorvideFormatsReachThePasses) {
  for (const char* name : {"KVC_ERR_FORMAT", "KVC_WARN_FORMAT", "KVC_MSG_FORMAT"}) ::unsetenv(name);
  run.settings.ide = Ide::Korvide;
  check_settings(run);
  EXPECT_EQ(run.state.err_format, "Error #%n: %f; %l: %s (col %c)");
  EXPECT_EQ(run.state.warn_format, "Warning #%n: %f; %l: %s (col %c)");
  EXPECT_EQ(run.state.msg_format, "Advisory #%n: %f; %l: %s (col %c)");
  EXPECT_STREQ(std::getenv("KVC_ERR_FORMAT"), "Error #%n: %f; %l: %s (col %c)");
  EXPECT_STREQ(std::getenv("KVC_WARN_FORMAT"), "Warning #%n: %f; %l: %s (col %c)");
  EXPECT_STREQ(std::getenv("KVC_MSG_FORMAT"), "Advisory #%n: %f; %l: %s (col %c)");
  for (const char* name : {"KVC_ERR_FORMAT", "KVC_WARN_FORMAT", "KVC_MSG_FORMAT"}) ::unsetenv(name);

  tolvex::Run mplab;
  prepare(mplab);
  mplab.settings.ide = Ide::Mplab;
  const auto before = mplab.state.err_format;
  check_settings(mplab);
  EXPECT_EQ(mplab.state.err_format, before);
  EXPECT_EQ(std::getenv("KVC_ERR_FORMAT"), nullptr);
}

// Without a chip the data space is empty (the fixed regions lie in program
// memory): message 896, unless the run stops before linking or a pass has
// failed.
TEST_F(CheckSettingsTest, EmptyMemorySpacesOnlyMatterForALink) {
  const struct {
    std::uint32_t to_object, to_asm, scandep;
    int failed_passes;
    bool reported;
  } cases[] = {{0, 0, 0, 0, true}, {1, 0, 0, 0, false}, {0, 1, 0, 0, false},
               {0, 0, 1, 0, false}, {0, 0, 0, 1, false}};
  for (const auto& c : cases) {
    tolvex::Run r;
    std::string out;
    r.diag.set_message_output([&](std::string_view line) { out.append(line); });
    prepare(r);
    r.settings.compile_to_object = c.to_object;
    r.settings.compile_to_asm = c.to_asm;
    r.settings.scandep = c.scandep;
    r.outcome.failed_passes = c.failed_passes;
    check_settings(r);
    EXPECT_EQ(out.find("(896)") != std::string::npos, c.reported)
        << c.to_object << c.to_asm << c.scandep << c.failed_passes << ": " << out;
  }
}

TEST_F(CheckSettingsTest, NoInputAndConflictingOptionFiles) {
  run.state.input_count = 0;
  run.settings.getoption_mode = 1;
  run.settings.setoption_mode = 1;
  check_settings(run);
  EXPECT_EQ(lines.find("939"), std::string::npos) << lines;  // --setoption was given
  EXPECT_NE(lines.find("895"), std::string::npos) << lines;

  tolvex::Run bare;
  std::string bare_lines;
  bare.diag.set_message_output([&](std::string_view line) { bare_lines.append(line); });
  prepare(bare);
  bare.state.input_count = 0;
  check_settings(bare);
  EXPECT_NE(bare_lines.find("939"), std::string::npos) << bare_lines;
}

}  // namespace
}  // namespace tolvex
