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

}  // namespace
