// Pass command lines: the option files of --getoption and --setoption, the
// merge of their words, quoting for the -V echo and cut words.
#include <gtest/gtest.h>

#include "common/path.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/core/run.h"
#include "driver/core/run_end.h"
#include "driver/pipeline/command.h"
#include "driver/pipeline/job_scheduler.h"
#include "driver/pipeline/option_files.h"
#include "driver/pipeline/runner.h"

namespace fs = std::filesystem;
using tolvex::Command;
using tolvex::PassId;

namespace {

// "=x" marks a settable word.
Command make_list(const std::vector<std::string>& words) {
  Command al(PassId::Lnkr);
  for (const auto& w : words) {
    if (w.starts_with("="))
      al.add_settable(w.substr(1));
    else
      al.add(w);
  }
  return al;
}

std::vector<std::string> describe(const Command& al) {
  std::vector<std::string> out;
  for (const auto& w : al.words) out.push_back((w.settable ? "=" : "") + w.text);
  return out;
}

struct MergeCase {
  const char* what;
  std::vector<std::string> list;
  std::vector<std::string> lines;
  std::vector<std::string> expected;
};

// Test names and failure reports show the case, not its bytes.
void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.what; }

class MergeOptionWords : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeOptionWords, ReplacesTheSettableSet) {
  const auto& c = GetParam();
  Command al = make_list(c.list);
  Command from(PassId::Lnkr);
  for (const auto& l : c.lines) from.add(l);
  tolvex::merge_option_words(al, std::move(from));
  EXPECT_EQ(describe(al), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MergeOptionWords,
    ::testing::Values(
        MergeCase{"FewerLinesDropTheRest", {"a", "=s1", "b", "=s2", "=s3", "c"}, {"x", "y"},
                  {"a", "=x", "b", "=y", "c"}},
        MergeCase{"SameCountInPlace", {"=s1", "a", "=s2"}, {"x", "y"}, {"=x", "a", "=y"}},
        MergeCase{"MoreLinesFollowTheLastReplaced", {"a", "=s1", "=s2", "b", "=s3", "c"},
                  {"1", "2", "3", "4", "5"}, {"a", "=1", "=2", "b", "=3", "4", "5", "c"}},
        MergeCase{"NoSettableWordsPutsLinesFirst", {"a", "b"}, {"x", "", "y"}, {"x", "", "y", "a", "b"}},
        MergeCase{"EmptyFileRemovesAll", {"a", "=s1", "=s2"}, {}, {"a"}},
        MergeCase{"EmptyListTakesTheLines", {}, {"x"}, {"x"}}),
    [](const auto& param_info) { return std::string(param_info.param.what); });

class OptionFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(TOLVEX_BINARY_DIR) / "arglist_test" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  fs::path dir_;
  tolvex::Run run;
};

TEST_F(OptionFiles, WritesOnlySettableWordsOnePerLine) {
  const fs::path file = dir_ / "opts.txt";
  run.state.getoption_files[static_cast<int>(PassId::Lnkr)] = file.string();
  tolvex::write_option_file(run, make_list({"-z", "=-ACODE=0h-0FFh", "-Mmap", "=-pinit=CODE"}));
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), "-ACODE=0h-0FFh\n-pinit=CODE\n");
}

TEST_F(OptionFiles, ReadsLinesAsPlainWords) {
  const fs::path file = dir_ / "opts.txt";
  const std::string long_line(300, 'L');
  std::ofstream(file) << "first\n\nthird word\n" << long_line << "\nlast";
  run.state.setoption_files[static_cast<int>(PassId::Asmb)] = file.string();
  Command al = tolvex::read_option_file(run, PassId::Asmb);
  EXPECT_EQ(al.pass, PassId::Asmb);
  EXPECT_EQ(describe(al), (std::vector<std::string>{"first", "", "third word", std::string(255, 'L'),
                                                    std::string(45, 'L'), "last"}));
}

TEST_F(OptionFiles, ADirectoryIsNoOptionFile) {
  std::vector<std::string> lines;
  run.diag.set_message_output([&](std::string_view line) { lines.emplace_back(line); });
  run.state.setoption_files[static_cast<int>(PassId::Lnkr)] = dir_.string();
  EXPECT_THROW(tolvex::read_option_file(run, PassId::Lnkr), tolvex::RunEnd);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("899"), std::string::npos) << lines[0];
}

TEST_F(OptionFiles, RunPassInGetoptionModeWritesTheFileOnly) {
  const fs::path file = dir_ / "get.txt";
  run.settings.getoption_mode = 1;
  run.state.getoption_files[static_cast<int>(PassId::Lnkr)] = file.string();
  tolvex::PassRunners runners(run);
  EXPECT_TRUE(tolvex::run_command(run, runners.first(), make_list({"-z", "=one", "=two"})));
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), "one\ntwo\n");
  EXPECT_EQ(run.outcome.failed_passes, 0);
}

TEST_F(OptionFiles, CutWordNeverReachesAPass) {
  run.settings.noexec = 1;  // even a dry run refuses the list
  const tolvex::Word cut = tolvex::format_word("%s", std::string(4200, 'x').c_str());
  ASSERT_TRUE(cut.cut);
  ASSERT_EQ(cut.text.size(), 4095u);
  Command al(PassId::Asmb);
  al.add("-o" + cut.text.substr(2));
  al.add(cut);
  tolvex::PassRunners runners(run);
  EXPECT_FALSE(tolvex::run_command(run, runners.first(), al));
  EXPECT_EQ(run.outcome.failed_passes, 1);
}

TEST(PassTable, NamesInPassOrder) {
  const char* names[] = {"srclst", "prep", "cfe", "cgen", "asmb", "lnkr", "hexconv", "fmtconv", "xref", "hexmrg"};
  for (int i = 0; i < 10; ++i) EXPECT_STREQ(tolvex::pass_name(static_cast<PassId>(i)), names[i]);
}

TEST(FormatString, FormatsShortWords) {
  EXPECT_EQ(tolvex::format_word("-o%sobj", "main.").text, "-omain.obj");
  EXPECT_EQ(tolvex::format_word("--emax=%d", 5).text, "--emax=5");
  EXPECT_FALSE(tolvex::format_word("-o%sobj", "main.").cut);
}

TEST(ShellQuote, QuotesOnlyWhatAShellWouldChange) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"-D__dsPIC30F6014__", "-D__dsPIC30F6014__"},
      {"/opt/tolvex/bin/prep", "/opt/tolvex/bin/prep"},
      {"-ver=Tolvex#V9.50", "-ver=Tolvex#V9.50"},
      {"-h+main.sym", "-h+main.sym"},
      {"-ACODE=0h-0FFh,100h-17FFFh", "-ACODE=0h-0FFh,100h-17FFFh"},
      {"", "''"},
      {"my dir/main.c", "'my dir/main.c'"},
      {"#x", "'#x'"},
      {"it's", "'it'\\''s'"},
      {"-DX=\"a\"", "'-DX=\"a\"'"},
      {"$HOME", "'$HOME'"},
      {"a*b", "'a*b'"},
  };
  for (const auto& c : cases) EXPECT_EQ(tolvex::quote_posix_shell_word(c.in), c.out) << c.in;
}

}  // namespace
