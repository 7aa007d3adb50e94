// Help output: the full option list and the page of one option.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/options/help.h"
#include "driver/options/option_parser.h"
#include "driver/core/run.h"

namespace {

using id = tolvex::OptionId;

class HelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    run.diag.set_message_output([](std::string_view) {});
    run.state.banner_shown = true;  // the banner is the lifecycle's to test
    tolvex::apply_start_defaults(run);
  }

  std::string help(const std::optional<std::string>& text, bool with_row = true) {
    ::testing::internal::CaptureStdout();
    tolvex::show_help(run, with_row ? tolvex::find_option(run.options, id::help) : nullptr, text);
    return ::testing::internal::GetCapturedStdout();
  }

  tolvex::Run run;
};

TEST_F(HelpTest, ChoiceSetPageMarksTheStartDefaults) {
  EXPECT_EQ(help(std::string("output")),
            "\n"
            "--output: Output formats\n"
            "\n"
            "Configures the output formats.\n"
            "\n"
            "This option may have any of the following arguments:\n"
            "\n"
            "    intel                Intel Hex\n"
            "    tek;tektronic        Tektronic Hex\n"
            "    aahex                American Automation Hex\n"
            "    mot;motorola;s19     Motorola Hex\n"
            "    ubrof                UBROF\n"
            "    bin;binary           Binary\n"
            "    elf                  ELF/DWARF\n"
            " *  cod                  .COD\n"
            " *  cof;coff             Common Object File Format\n"
            "\n"
            "    all                  All of the above\n"
            "    none                 None of the above\n"
            "    default              Default values (*)\n"
            "\n");
}

TEST_F(HelpTest, SingleChoicePageHasOneDefaultLine) {
  EXPECT_EQ(help(std::string("lang")),
            "\n"
            "--lang: Specify Language\n"
            "\n"
            "Specify which language the compiler should use.\n"
            "\n"
            "This option may have one of the following arguments:\n"
            "\n"
            "    En;English           Use the English language\n"
            "    Fr;Fran\xC3\xA7" "ais;French   Employez la langue Fran\xC3\xA7" "aise\n"
            "    De;Deutsch;German    Deutsch verwenden\n"
            "\n"
            "    default              Default value (*)\n"
            "\n");
}

TEST_F(HelpTest, NamedValuePageHasNoDefaultBlock) {
  const std::string page = help(std::string("--IDE"));
  EXPECT_NE(page.find("--ide: Set development environment\n\n"), std::string::npos);
  EXPECT_NE(page.find("The argument to this option must be one of the following:\n\n"
                      "    korvide              Korvane Software KORVIDE\n"
                      "    mplab                Microchip MPLAB\n"
                      "    gcc                  GCC-style messages for make, Ninja, CMake and editors\n\n"),
            std::string::npos);
  EXPECT_EQ(page.find("default"), std::string::npos);
  EXPECT_EQ(page.substr(page.size() - 2), "\n\n");
}

TEST_F(HelpTest, PlainPageIsTitleAndText) {
  EXPECT_EQ(help(std::string("-warn=x")).substr(0, 25), "\n--warn: Warning level\n\nS");
  const std::string page = help(std::string("chip"));
  EXPECT_EQ(page.rfind("\n--chip: Select processor\n\n", 0), 0u);
  EXPECT_EQ(page.find("arguments"), std::string::npos);
  EXPECT_EQ(help(std::string("rom")), "\n--rom: Specify ROM ranges\n\n");
  EXPECT_NE(help(std::string("errformat")).find("\t%f  Filename\n\t%l  Line number\n\t%c  Column number\n"
                                                "\t%s  Error string\n"),
            std::string::npos);
}

TEST_F(HelpTest, FullListIsSortedWithStopMarks) {
  const std::string list = help(std::nullopt);
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < list.size();) {
    const auto end = list.find('\n', at);
    lines.push_back(list.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_GT(lines.size(), 60u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "Compiler Options:");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], "");
  EXPECT_EQ(lines[5], "      -B<argument>                   Memory model");
  EXPECT_EQ(lines[6], "      -C                             Compile to object file");
  EXPECT_EQ(lines[13], "      -Nnumber                       Identifier length");
  EXPECT_EQ(lines[20], "      -X                             Strip local symbols");
  EXPECT_EQ(lines[21], "      --asmlist                      Generate assembler listing");
  EXPECT_EQ(lines[24], "      --chip=argument                Select processor");
  EXPECT_EQ(lines[25], " !    --chipinfo                     Chip information");
  const std::size_t last = 5 + 57 - 1;  // 57 named options
  EXPECT_EQ(lines[last], "      --warnformat<=argument>        Warning format");
  EXPECT_EQ(lines[last + 1], "");
  EXPECT_EQ(lines[last + 2], " ! Compilation stops after processing this option");
  EXPECT_EQ(lines[last + 3], "");
  EXPECT_EQ(lines[last + 4], "Help for a specific option can be obtained by specifying an argument to --help.");
  EXPECT_EQ(lines[last + 5], "");
  EXPECT_EQ(lines.size(), last + 6);
  for (const char* stop : {" !    --help<=argument>", " !    --memmap=argument", " !    --setup=argument",
                           " !    --ver "}) {
    EXPECT_NE(list.find(stop), std::string::npos) << stop;
  }
  EXPECT_NE(list.find("\n      --nodel                        Do not remove temporary files\n"
                      "      --noexec                       Do not execute\n"),
            std::string::npos);
}

TEST_F(HelpTest, UnknownNameGivesBadOptionAndTheList) {
  const std::string out = help(std::string("bogus"));
  EXPECT_EQ(out.rfind("\nBad option: bogus\n\nCompiler Options:\n", 0), 0u);
  const std::string shortcut = help(std::string("-zz"), false);
  EXPECT_EQ(shortcut.rfind("\nBad option: zz\n\nCompiler Options:\n", 0), 0u);
  EXPECT_NE(shortcut.find("an argument to --help.\n"), std::string::npos);
}

TEST_F(HelpTest, ShortcutStopsBeforeAnyRow) {
  std::vector<std::string> files;
  ::testing::internal::CaptureStdout();
  const bool stop = tolvex::parse_options(
      run, {"tolvex", "--CHIP=HELP", "--bogus", "x.c"}, [&](const std::string& w) { files.push_back(w); },
      "TOLVEX");
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(stop);
  EXPECT_EQ(out.rfind("\n--chip: Select processor\n", 0), 0u);
  EXPECT_TRUE(files.empty());
  for (const auto& row : run.options.rows()) EXPECT_EQ(row.count, 0);
}

TEST_F(HelpTest, Synopses) {
  struct Case {
    id option;
    const char* synopsis;
  };
  for (const Case& c : {Case{id::ident_length, "-Nnumber"}, Case{id::symbols, "-G<argument>"},
                        Case{id::chip, "--chip=argument"}, Case{id::warn, "--warn<=argument>"},
                        Case{id::nodel, "--nodel"}, Case{id::errors, "--errors=number"},
                        Case{id::define, "-Dargument"}}) {
    EXPECT_EQ(tolvex::option_synopsis(*tolvex::find_option(run.options, c.option)), c.synopsis);
  }
}

}  // namespace
