// The rewrite of the parser's prototype list into its final two-form file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "driver/pipeline/prototypes.h"

namespace fs = std::filesystem;

namespace {

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

fs::path fixture(const std::string& name) {
  return fs::path(TOLVEX_SOURCE_DIR) / "tests/unit/fixtures/prototypes" / name;
}

class PrototypesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(TOLVEX_BINARY_DIR) / "prototypes_test" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  fs::path dir_;
};

struct FixtureCase {
  const char* name;
};

void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.name; }

class PrototypeFixtures : public PrototypesTest, public ::testing::WithParamInterface<FixtureCase> {};

TEST_P(PrototypeFixtures, RewritesIntoSortedSections) {
  const std::string name = GetParam().name;
  const fs::path file = dir_ / "main.pro";
  fs::copy_file(fixture(name + ".pro"), file);
  tolvex::make_prototypes(file.string(), "main.");
  EXPECT_EQ(read_all(file), read_all(fixture(name + ".expected")));
}

INSTANTIATE_TEST_SUITE_P(Files, PrototypeFixtures,
                         ::testing::Values(FixtureCase{"mixed"}, FixtureCase{"empty"}, FixtureCase{"static"},
                                           FixtureCase{"odd"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(PrototypesTest, HeaderNamesTheSourceInItsDirectory) {
  const fs::path file = dir_ / "main.pro";
  std::ofstream(file) << "static int s(void);\n";
  tolvex::make_prototypes(file.string(), "out/main.");
  const std::string text = read_all(file);
  EXPECT_EQ(text.rfind("/* Prototypes from out/main.c */\n\n", 0), 0u) << text;
  EXPECT_NE(text.find("/* static functions - include these in out/main.c only */"), std::string::npos);
}

TEST_F(PrototypesTest, ManyLinesAllKeptInOrder) {
  const fs::path file = dir_ / "many.pro";
  {
    std::ofstream out(file);
    for (int i = 4999; i >= 0; --i) out << "extern int f" << (10000 + i) << "(int a);\n";
  }
  tolvex::make_prototypes(file.string(), "many.");
  std::ifstream in(file);
  std::string line;
  int full = 0, empty = 0, last = -1;
  bool ordered = true;
  while (std::getline(in, line)) {
    if (line.rfind("extern int f", 0) != 0) continue;
    const int n = std::stoi(line.substr(12));
    if (line.ends_with("(int a);")) {
      ordered = ordered && n > last;
      last = n;
      ++full;
    } else if (line.ends_with("();")) {
      ++empty;
    }
  }
  EXPECT_EQ(full, 5000);
  EXPECT_EQ(empty, 5000);
  EXPECT_TRUE(ordered);
}

TEST_F(PrototypesTest, LongDeclarationStaysOneLine) {
  const fs::path file = dir_ / "long.pro";
  std::string params;
  for (int i = 0; i < 60; ++i) params += (i ? ", int p" : "int p") + std::to_string(i);
  const std::string decl = "extern int wide(" + params + ");";
  ASSERT_GT(decl.size(), 255u);
  std::ofstream(file) << decl << "\n";
  tolvex::make_prototypes(file.string(), "long.");
  const std::string text = read_all(file);
  EXPECT_NE(text.find("\n" + decl + "\n"), std::string::npos);
  EXPECT_NE(text.find("\nextern int wide();\n"), std::string::npos);
}

TEST_F(PrototypesTest, MissingFileIsReportedAndNotCreated) {
  const fs::path file = dir_ / "absent.pro";
  ::testing::internal::CaptureStderr();
  tolvex::make_prototypes(file.string(), "absent.");
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(file.string() + ": "), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(file));
}

}  // namespace
