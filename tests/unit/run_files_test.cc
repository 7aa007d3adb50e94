#include "driver/core/run_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "driver/core/run.h"

namespace {

namespace fs = std::filesystem;

class RemoveFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(TOLVEX_BINARY_DIR) / "util_test" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  fs::path dir_;
  tolvex::Run run;
};

TEST_F(RemoveFile, RemovesAFile) {
  const fs::path file = dir_ / "main.obj";
  std::ofstream(file) << "x";
  tolvex::remove_file(run, file.string());
  EXPECT_FALSE(fs::exists(file));
}

// A derived name such as main.obj or l.obj may be a directory of the user's.
TEST_F(RemoveFile, LeavesADirectoryOfThatName) {
  const fs::path empty = dir_ / "l.obj";
  fs::create_directory(empty);
  tolvex::remove_file(run, empty.string());
  EXPECT_TRUE(fs::is_directory(empty));
}

TEST_F(RemoveFile, NodelKeepsTheFile) {
  const fs::path file = dir_ / "main.obj";
  std::ofstream(file) << "x";
  run.settings.nodel = 1;
  tolvex::remove_file(run, file.string());
  EXPECT_TRUE(fs::exists(file));
}

// A temporary given up early goes when the scheduler says a pass runs, not
// before; the exit path takes one that no pass came for, and never a file
// made under a name already removed. Only temporaries are taken.
TEST_F(RemoveFile, SoonMeansAtTheNextPass) {
  const fs::path early = dir_ / "early.tmp", late = dir_ / "late.tmp", user = dir_ / "user.obj";
  for (const fs::path& f : {early, late, user}) std::ofstream(f) << "x";
  tolvex::RunFiles& files = run.files;
  files.add_temporary(early.string());
  files.add_temporary(late.string());
  files.remove_soon(early.string());
  files.remove_soon(user.string());
  EXPECT_TRUE(fs::exists(early));
  files.remove_pending(run);
  EXPECT_FALSE(fs::exists(early));
  EXPECT_TRUE(fs::exists(user));
  EXPECT_FALSE(files.is_temporary(early.string()));

  files.remove_soon(late.string());
  std::ofstream(early) << "another process's";
  files.remove_at_exit(run);
  EXPECT_FALSE(fs::exists(late));
  EXPECT_TRUE(fs::exists(early));
}

}  // namespace
