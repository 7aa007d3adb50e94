// The option table, the parser over it and the option handlers, over a
// fresh run per case. Hook rows are replaced by recorders so that the
// parser can be watched without an installation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "driver/core/run.h"
#include "driver/core/run_end.h"
#include "driver/options/handlers.h"
#include "driver/options/option_parser.h"
#include "driver/pipeline/command.h"

namespace {

using tolvex::DriverSettings;
using tolvex::OptionEntry;
using id = tolvex::OptionId;

std::string fixture(const char* name) {
  return std::string(TOLVEX_SOURCE_DIR) + "/tests/unit/fixtures/options/" + name;
}

// What the recorders saw, in call order.
std::vector<std::string>* recorded = nullptr;

void record(tolvex::Run& run, OptionEntry& row, const std::optional<std::string>& value) {
  std::string entry = row.name ? tolvex::option_display_name(row) : "hook" + std::to_string(row.priority);
  if (value) entry += "=" + *value;
  if (run.settings.quiet) entry += " quiet";
  recorded->push_back(entry);
}

class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    recorded = &calls;
    run.diag.set_message_output([this](std::string_view line) { messages.emplace_back(line); });
    ASSERT_TRUE(run.diag.open_catalogue(fixture("messages.txt")));
    tolvex::apply_start_defaults(run);
    for (OptionEntry& row : run.options.rows()) {
      if (row.is_hook()) row.handler = record;
    }
  }
  void TearDown() override { recorded = nullptr; }

  void stub(id option) { tolvex::find_option(run.options, option)->handler = record; }

  bool parse(std::vector<std::string> args) {
    args.insert(args.begin(), "tolvex");
    return tolvex::parse_options(
        run, std::move(args), [this](const std::string& w) { files.push_back(w); }, "TOLVEX");
  }

  // Numbers of the messages shown, in order.
  std::vector<unsigned> numbers() const {
    std::vector<unsigned> out;
    for (const auto& m : messages) {
      unsigned n = 0;
      if (std::sscanf(m.c_str(), "(%u)", &n) == 1) out.push_back(n);
    }
    return out;
  }
  bool shown(unsigned number, const std::string& text) const {
    const std::string prefix = "(" + std::to_string(number) + ") ";
    for (const auto& m : messages) {
      if (m.rfind(prefix, 0) == 0 && m.find(text) != std::string::npos) return true;
    }
    return false;
  }

  std::vector<std::string> calls;
  std::vector<std::string> messages;
  std::vector<std::string> files;
  tolvex::Run run;
};

TEST_F(OptionsTest, TableHasEveryRowOnceWithItsRules) {
  auto rows = tolvex::static_option_table();
  ASSERT_EQ(rows.size(), 65u);
  std::set<std::string> names;
  int hooks = 0;
  for (const auto& row : rows) {
    if (!row.name) {
      ++hooks;
      EXPECT_EQ(row.help, nullptr);
      continue;
    }
    EXPECT_TRUE(names.insert(row.name).second) << row.name;
    ASSERT_NE(row.help, nullptr) << row.name;
    EXPECT_EQ(row.kind == tolvex::OptionKind::Handler, row.handler != nullptr) << row.name;
  }
  EXPECT_EQ(hooks, 8);
  // --copt shares the level rows of --opt.
  auto opt = tolvex::static_choice_table(tolvex::ChoiceTable::OptimisationKeywords);
  auto copt = tolvex::static_choice_table(tolvex::ChoiceTable::COptimisations);
  ASSERT_EQ(copt.size(), 9u);
  EXPECT_EQ(copt.data(), opt.data() + 4);
  EXPECT_STREQ(copt.front().keywords, "1");
}

TEST_F(OptionsTest, PriorityDecidesOrderNotWordOrder) {
  stub(id::ver);
  for (auto words : {std::vector<std::string>{"--ver", "-Q", "--bogus"},
                     std::vector<std::string>{"--bogus", "-Q", "--ver"}}) {
    calls.clear();
    EXPECT_TRUE(parse(words));
    // -Q (9980) is in force for the banner hook (9975) and --ver (2000).
    const std::vector<std::string> expected = {
        "hook4294967293", "hook4294967285", "hook9993", "hook9975 quiet", "hook2009 quiet", "--ver quiet"};
    EXPECT_EQ(calls, expected);
    // The run stopped: no unknown-word report, no file words.
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(files.empty());
    run.settings.quiet = 0;
  }
}

TEST_F(OptionsTest, RowsWithoutStopRunEveryHookAndFilesLast) {
  stub(id::chip);
  EXPECT_FALSE(parse({"b.c", "-", "--chip=X", "a.obj", "--CHIP=Y"}));
  const std::vector<std::string> expected = {"hook4294967293", "hook4294967285", "hook9993", "hook9975",
                                             "hook2009",       "--chip=X",       "--chip=Y", "hook1985",
                                             "hook1975",       "hook999"};
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(files, (std::vector<std::string>{"b.c", "a.obj"}));
  EXPECT_TRUE(messages.empty());  // "-" alone is neither an option nor a file
  EXPECT_EQ(tolvex::find_option(run.options, id::chip)->count, 2);
}

struct SettingCase {
  std::vector<std::string> words;
  std::function<std::uint32_t(const DriverSettings&)> field;
  std::uint32_t expected;
  std::vector<unsigned> messages;
};

// Test names and failure reports show the words, not their bytes.
void PrintTo(const SettingCase& c, std::ostream* os) {
  for (const auto& w : c.words) *os << w << ' ';
}

class SettingsTest : public OptionsTest, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(SettingsTest, StoresTheValue) {
  const SettingCase& c = GetParam();
  EXPECT_FALSE(parse(c.words));
  EXPECT_EQ(c.field(run.settings), c.expected);
  EXPECT_EQ(numbers(), c.messages);
}

auto output = [](const DriverSettings& s) { return s.output_formats.bits(); };
auto as_u = [](auto v) { return static_cast<std::uint32_t>(v); };

INSTANTIATE_TEST_SUITE_P(
    Parser, SettingsTest,
    ::testing::Values(
        // Short options ignore case; long ones too.
        SettingCase{{"-v"}, [](const DriverSettings& s) { return s.verbose; }, 1, {}},
        SettingCase{{"-q"}, [](const DriverSettings& s) { return s.quiet; }, 1, {}},
        SettingCase{{"-c"}, [](const DriverSettings& s) { return s.compile_to_object; }, 1, {}},
        SettingCase{{"--NODEL"}, [](const DriverSettings& s) { return s.nodel; }, 1, {}},
        // Keyword sets.
        SettingCase{{}, output, 0xC00, {}},
        SettingCase{{"--output"}, output, 0xFFFFFFFF, {}},
        SettingCase{{"--output="}, output, 0xFFFFFFFF, {}},
        SettingCase{{"--output=intel", "--output=bin"}, output, 0x21, {}},
        SettingCase{{"--output=bin", "--output=-bin"}, output, 0x20, {}},
        SettingCase{{"--output=intel,bogus,mot"}, output, 0x8, {923}},
        SettingCase{{"--output=all,-bin"}, output, ~0x20u, {}},
        SettingCase{{"--output=INTEL,,\nS19"}, output, 0x9, {}},
        SettingCase{{"--output=default,elf"}, output, 0x4C00, {}},
        SettingCase{{"--output=intel,none,tek"}, output, 0x2, {}},
        SettingCase{{"--runtime=-keep"}, [](const DriverSettings& s) { return s.runtime.bits(); }, 0, {}},
        SettingCase{{"--summary=default,+psect"}, [](const DriverSettings& s) { return s.summary.bits(); }, 3, {}},
        // json and html are named only: "all" and no value leave them out.
        SettingCase{{"--summary"}, [](const DriverSettings& s) { return s.summary.bits(); }, ~0x30u, {}},
        SettingCase{{"--summary=all"}, [](const DriverSettings& s) { return s.summary.bits(); }, ~0x30u, {}},
        SettingCase{{"--summary=all,+json"}, [](const DriverSettings& s) { return s.summary.bits(); }, ~0x20u, {}},
        SettingCase{{"--summary=default,+html"}, [](const DriverSettings& s) { return s.summary.bits(); }, 0x22, {}},
        SettingCase{{"--summary=json,file"}, [](const DriverSettings& s) { return s.summary.bits(); }, 0x18, {}},
        // Single choices: the sign is part of the keyword, "all" and
        // "none" are ordinary keywords, "default" has no row to select.
        SettingCase{{"--warn=-3"}, [](const DriverSettings& s) { return as_u(s.warn_level); }, as_u(-3), {}},
        SettingCase{{"--warn=+3"}, [](const DriverSettings& s) { return as_u(s.warn_level); }, 0, {923}},
        SettingCase{{"--warn=default"}, [](const DriverSettings& s) { return as_u(s.warn_level); }, 0, {}},
        SettingCase{{"--opt"}, [](const DriverSettings& s) { return s.opt.bits(); }, 0xFFFFFFFF, {}},
        SettingCase{{"--opt=none"}, [](const DriverSettings& s) { return s.opt.bits(); }, 0, {}},
        SettingCase{{"--opt=all"}, [](const DriverSettings& s) { return s.opt.bits(); }, 0x80000000, {}},
        SettingCase{{"--opt=debug,as_all"}, [](const DriverSettings& s) { return s.opt.bits(); }, 0x10000, {}},
        SettingCase{{"--copt=5"}, [](const DriverSettings& s) { return s.copt.bits(); }, 0x1000, {}},
        SettingCase{{"--copt=glob"}, [](const DriverSettings& s) { return s.copt.bits(); }, 0, {923}},
        SettingCase{{"--char=default"}, [](const DriverSettings& s) { return as_u(s.char_type); }, 2, {}},
        SettingCase{{"--char=unsigned"}, [](const DriverSettings& s) { return as_u(s.char_type); }, 1, {}},
        // Named values.
        SettingCase{{"--ide=MPLAB"}, [](const DriverSettings& s) { return as_u(s.ide); }, 2, {}},
        SettingCase{{"--ide=foo"}, [](const DriverSettings& s) { return as_u(s.ide); }, 0, {923}},
        SettingCase{{"--debugger=ICD2"}, [](const DriverSettings& s) { return as_u(s.debugger); }, 2, {}},
        // Argument rules: 924 leaves the field alone, 925 still acts.
        SettingCase{{"-N"}, [](const DriverSettings& s) { return as_u(s.ident_length); }, 0, {924}},
        SettingCase{{"-N40"}, [](const DriverSettings& s) { return as_u(s.ident_length); }, 40, {}},
        SettingCase{{"-Nx"}, [](const DriverSettings& s) { return as_u(s.ident_length); }, 0, {}},
        SettingCase{{"-N-12ab"}, [](const DriverSettings& s) { return as_u(s.ident_length); }, as_u(-12), {}},
        SettingCase{{"-Q3"}, [](const DriverSettings& s) { return s.quiet; }, 1, {925}},
        SettingCase{{"--nodel=yes"}, [](const DriverSettings& s) { return s.nodel; }, 1, {925}},
        SettingCase{{"--errors=5"}, [](const DriverSettings& s) { return as_u(s.max_errors); }, 5, {}},
        // A long option takes no value without "=", never from the next word.
        SettingCase{{"--warn3"}, [](const DriverSettings& s) { return as_u(s.warn_level); }, 0, {168}},
        SettingCase{{"-help"}, [](const DriverSettings& s) { return s.quiet; }, 0, {168}},
        SettingCase{{"---"}, [](const DriverSettings& s) { return s.quiet; }, 0, {168}}));

TEST_F(OptionsTest, LanguageKeywordMatchesInUtf8AndLatin1) {
  for (const char* word : {"--lang=Fran\xC3\xA7" "ais", "--lang=FRAN\xC3\x87" "AIS", "--lang=fran\xE7" "ais",
                           "--lang=FRAN\xC7" "AIS", "--lang=fr"}) {
    run.settings.language = tolvex::Language::English;
    EXPECT_FALSE(parse({word}));
    EXPECT_EQ(run.settings.language, tolvex::Language::French) << word;
  }
  EXPECT_TRUE(messages.empty());
  EXPECT_FALSE(tolvex::keyword_equal("Fran\xC3\xA7" "ais", "Franais"));
  EXPECT_FALSE(tolvex::keyword_equal("\xC3\xA7", "\xC3\xA8"));
}

TEST_F(OptionsTest, StartDefaultsMarkTheirKeywordRows) {
  auto marked = [this](id option) {
    std::vector<std::string> out;
    for (const auto& c : tolvex::find_option(run.options, option)->choices) {
      if (c.is_default) out.emplace_back(c.keywords);
    }
    return out;
  };
  EXPECT_EQ(run.settings.runtime.bits(), 0x1000Fu);
  EXPECT_EQ(run.settings.summary.bits(), 2u);
  EXPECT_EQ(run.settings.opt.bits(), 0x80000000u);
  EXPECT_EQ(run.settings.char_type, tolvex::CharType::Signed);
  EXPECT_EQ(marked(id::output), (std::vector<std::string>{"cod", "cof;coff"}));
  EXPECT_EQ(marked(id::runtime), (std::vector<std::string>{"init", "clear", "clib", "stack", "vec_init"}));
  EXPECT_EQ(marked(id::opt), (std::vector<std::string>{"all"}));
  EXPECT_EQ(marked(id::lang), std::vector<std::string>{});

  // Bit 16 marks the first row with that value, never "9"; rows that are 0
  // or hold several bits are never marked.
  tolvex::set_option_value(run, *tolvex::find_option(run.options, id::opt), 0x10001);
  EXPECT_EQ(marked(id::opt), (std::vector<std::string>{"glob;debug;c_all", "as_all"}));
  EXPECT_EQ(run.settings.opt.bits(), 0x10001u);
}

TEST_F(OptionsTest, EveryRunHasItsOwnCountsAndMarks) {
  EXPECT_FALSE(parse({"--output=intel"}));
  tolvex::set_option_value(run, *tolvex::find_option(run.options, id::output), 0x1);

  tolvex::Run other;
  other.diag.set_message_output([](std::string_view) {});
  tolvex::apply_start_defaults(other);
  const OptionEntry* row = tolvex::find_option(other.options, id::output);
  EXPECT_EQ(row->count, 0);
  EXPECT_TRUE(row->choices[7].is_default);   // cod
  EXPECT_FALSE(row->choices[0].is_default);  // intel
  EXPECT_EQ(tolvex::find_option(run.options, id::output)->count, 1);
}

TEST_F(OptionsTest, HelpShortcutOnlyOnTheFirstWord) {
  stub(id::chip);
  EXPECT_FALSE(parse({"x.c", "--chip=help"}));
  EXPECT_NE(std::find(calls.begin(), calls.end(), "--chip=help"), calls.end());
  EXPECT_EQ(files, std::vector<std::string>{"x.c"});
}

TEST_F(OptionsTest, FindsRowsByIdAndName) {
  // Each hook row has an id of its own.
  ASSERT_NE(tolvex::find_option(run.options, id::banner_hook), nullptr);
  EXPECT_TRUE(tolvex::find_option(run.options, id::banner_hook)->is_hook());
  EXPECT_EQ(tolvex::find_option(run.options, id::banner_hook)->priority, 9975u);
  ASSERT_NE(tolvex::find_option(run.options, id::memory_model), nullptr);
  EXPECT_STREQ(tolvex::find_option(run.options, id::memory_model)->name, "B");
  EXPECT_EQ(tolvex::find_option_by_name(run.options, "WARN"), tolvex::find_option(run.options, id::warn));
  EXPECT_EQ(tolvex::find_option_by_name(run.options, "n"), tolvex::find_option(run.options, id::ident_length));
  EXPECT_EQ(tolvex::find_option_by_name(run.options, "bogus"), nullptr);
  EXPECT_EQ(tolvex::option_display_name(*tolvex::find_option(run.options, id::error_file)), "-E");
  EXPECT_EQ(tolvex::option_display_name(*tolvex::find_option(run.options, id::chipinfo)), "--chipinfo");
}

// Handlers that keep what they are given for later steps.
TEST_F(OptionsTest, PreprocessorWordsKeepCommandLineOrder) {
  EXPECT_FALSE(parse({"-Ufoo", "-d", "-Iinc", "-DA=1", "-dB", "-iother"}));
  std::vector<std::pair<std::size_t, std::string>> got;
  for (const auto& w : run.state.user_preprocessor_words) got.emplace_back(w.position, w.word);
  // The three rows run one after another; the position restores the order.
  std::sort(got.begin(), got.end());
  const std::vector<std::pair<std::size_t, std::string>> expected = {
      {1, "-Ufoo"}, {3, "-Iinc"}, {4, "-DA=1"}, {5, "-DB"}, {6, "-Iother"}};
  EXPECT_EQ(got, expected);
  EXPECT_EQ(numbers(), std::vector<unsigned>{924});  // "-d" without a name
}

TEST_F(OptionsTest, StoringHandlers) {
  const auto dir = std::filesystem::path(TOLVEX_BINARY_DIR) / "options_test_outdir";
  std::filesystem::create_directories(dir);
  EXPECT_FALSE(parse({"-L", "-Lm", "-L-Pfoo=bar", "--cr", "-Gout.sym", "--pre", "-Mapp.map",
                      "--outdir=" + dir.string(), "--outdir=nosuchdir", "--strict", "-Bl"}));
  EXPECT_EQ(run.state.linker_options, (std::vector<std::string>{"", "m", "-Pfoo=bar"}));
  EXPECT_EQ(run.settings.xref_wanted, 1u);
  EXPECT_FALSE(run.state.xref_file);
  EXPECT_EQ(run.settings.symbols_wanted, 1u);
  EXPECT_EQ(run.state.symbol_file, "out.sym");
  EXPECT_TRUE(run.state.preprocess_only);
  EXPECT_TRUE(run.state.map_requested);
  EXPECT_EQ(run.state.requested_map_file, "app.map");
  EXPECT_EQ(run.state.outdir, dir.string());
  EXPECT_EQ(run.settings.strict, 1u);
  EXPECT_EQ(run.settings.memory_model, tolvex::MemoryModel::Large);
  // 1182 for nosuchdir, in its built-in words (the fixture catalogue lacks it).
  EXPECT_EQ(numbers(), (std::vector<unsigned>{1182, 913}));
}

TEST_F(OptionsTest, MemoryModelLetters) {
  constexpr auto L = tolvex::MemoryModel::Large, S = tolvex::MemoryModel::Small;
  struct Case {
    const char* word;
    tolvex::MemoryModel model;
    bool warned;
  };
  for (const Case& c : {Case{"-Bl", L, false}, Case{"-BL", L, false}, Case{"-BS", S, false},
                        Case{"-Bx", S, true}, Case{"-B", S, true}}) {
    messages.clear();
    run.settings.memory_model = L;
    auto& row = *tolvex::find_option(run.options, id::memory_model);
    std::optional<std::string> value;
    if (c.word[2]) value = c.word + 2;
    tolvex::process_option(run, row, value);
    EXPECT_EQ(run.settings.memory_model, c.model) << c.word;
    EXPECT_EQ(!messages.empty(), c.warned) << c.word;
    if (c.word == std::string("-Bx")) {
      EXPECT_TRUE(shown(1060, "\"x\""));
    }
  }
}

TEST_F(OptionsTest, ErrorFileAppendsTruncatesOrOpensNothing) {
  const auto dir = std::filesystem::path(TOLVEX_BINARY_DIR) / "options_test_errfile";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string name = (dir / "err.txt").string();
  auto contents = [&] {
    std::ifstream in(name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  auto& row = *tolvex::find_option(run.options, id::error_file);

  // The file is opened once every option is known.
  auto given = [&](const std::string& value) {
    tolvex::process_option(run, row, value);
    tolvex::open_deferred_error_file(run);
  };
  given("+" + name);  // created when missing
  ASSERT_TRUE(run.state.error_file);
  std::fputs("one\n", run.state.error_file.get());
  run.state.error_file.reset();
  given("+" + name);
  std::fputs("two\n", run.state.error_file.get());
  run.state.error_file.reset();
  EXPECT_EQ(contents(), "one\ntwo\n");

  given(name);  // truncated
  run.state.error_file.reset();
  EXPECT_EQ(contents(), "");

  run.settings.tool_formats = 0;
  given(std::string("+"));
  EXPECT_FALSE(run.state.error_file);
  EXPECT_EQ(run.settings.tool_formats, 1u);

  given((dir / "no" / "such" / "dir.txt").string());
  EXPECT_FALSE(run.state.error_file);
  EXPECT_TRUE(shown(378, "dir.txt"));
}

TEST_F(OptionsTest, ErrorFileNeverWritesIntoAnInput) {
  const auto dir = std::filesystem::path(TOLVEX_BINARY_DIR) / "options_test_errinput";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string source = (dir / "main.c").string();
  { std::ofstream(source) << "int main(void) { return 0; }\n"; }
  auto& row = *tolvex::find_option(run.options, id::error_file);
  // The same file by its own name and by another spelling of its path.
  for (const std::string& name : {source, (dir / "." / "main.c").string(), "+" + source}) {
    run.state.file_arguments = {source};
    tolvex::process_option(run, row, name);
    tolvex::open_deferred_error_file(run);
    EXPECT_FALSE(run.state.error_file) << name;
  }
  EXPECT_TRUE(shown(378, "main.c"));
  std::ifstream in(source);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "int main(void) { return 0; }");
}

// Nor into any other file the run reads or updates, whichever option names
// it and in whatever order the options come.
TEST_F(OptionsTest, ErrorFileNeverWritesIntoAFileTheRunReads) {
  const auto dir = std::filesystem::path(TOLVEX_BINARY_DIR) / "options_test_errread";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "kept.txt").string();
  auto& row = *tolvex::find_option(run.options, id::error_file);
  using Set = std::function<void(tolvex::BuildState&, const std::string&)>;
  const std::pair<const char*, Set> readers[] = {
      {"command file", [](tolvex::BuildState& st, const std::string& f) { st.command_file = f; }},
      {"--setoption", [](tolvex::BuildState& st, const std::string& f) { st.setoption_files[2] = f; }},
      {"--size-diff", [](tolvex::BuildState& st, const std::string& f) { st.size_diff_file = f; }},
      {"--compdb", [](tolvex::BuildState& st, const std::string& f) { st.compile_database = f; }},
      {"--compdb lock", [](tolvex::BuildState& st, const std::string& f) {
         st.compile_database = f.substr(0, f.size() - 5);
       }},
      {"--memmap", [](tolvex::BuildState& st, const std::string& f) { st.memmap_file = f; }},
      {"chip file", [](tolvex::BuildState& st, const std::string& f) { st.ini_file = f; }},
  };
  for (const auto& [what, set] : readers) {
    SCOPED_TRACE(what);
    const std::string name = std::string(what) == "--compdb lock" ? file + ".lock" : file;
    { std::ofstream(name) << "kept\n"; }
    run.state = tolvex::BuildState{};
    run.state.error_file.reset();
    messages.clear();
    tolvex::process_option(run, row, name);
    set(run.state, name);
    tolvex::open_deferred_error_file(run);
    EXPECT_FALSE(run.state.error_file);
    EXPECT_TRUE(shown(378, "kept.txt"));
    std::ifstream in(name);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "kept");
  }
  // The message catalogue in use (a copy: this very one is loaded).
  const std::string catalogue = (dir / "messages.txt").string();
  std::filesystem::copy_file(fixture("messages.txt"), catalogue);
  ASSERT_TRUE(run.diag.open_catalogue(catalogue));
  messages.clear();
  run.state = tolvex::BuildState{};
  tolvex::process_option(run, row, catalogue);
  tolvex::open_deferred_error_file(run);
  EXPECT_FALSE(run.state.error_file);
  EXPECT_TRUE(shown(378, "messages.txt"));
  EXPECT_EQ(std::filesystem::file_size(catalogue), std::filesystem::file_size(fixture("messages.txt")));
}

TEST_F(OptionsTest, MemoryMapThatCannotBeReadIsReported) {
  auto& row = *tolvex::find_option(run.options, id::memmap);
  for (const std::string& name : {std::string("/no/such/file.map"), std::string(TOLVEX_BINARY_DIR)}) {
    messages.clear();
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(tolvex::process_option(run, row, name));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << name;  // no empty map printed
    EXPECT_EQ(numbers(), std::vector<unsigned>{141}) << name;
    EXPECT_TRUE(shown(141, name)) << name;
  }
}

TEST_F(OptionsTest, MemoryMapWaitsForAChipNamedLater) {
  stub(id::chip);
  // With --chip the map is only recorded; the run goes on to the chip and
  // to the hook after every option, which reports it.
  EXPECT_FALSE(parse({"--memmap=prog.map", "--chip=X"}));
  EXPECT_EQ(run.state.memmap_file, "prog.map");
  EXPECT_NE(std::find(calls.begin(), calls.end(), "--chip=X"), calls.end());
  EXPECT_EQ(calls.back(), "hook999");
  EXPECT_TRUE(messages.empty());
}

TEST_F(OptionsTest, MemoryMapWithoutChipIsReportedAtOnce) {
  stub(id::chip);
  EXPECT_TRUE(parse({"--memmap=/no/such/prog.map", "b.c"}));
  EXPECT_FALSE(run.state.memmap_file);
  EXPECT_EQ(std::find(calls.begin(), calls.end(), "hook999"), calls.end());
  EXPECT_TRUE(shown(141, "/no/such/prog.map"));
  EXPECT_TRUE(files.empty());
}

TEST_F(OptionsTest, SizeLimitsAreKeptInOrderAndBadOnesReported) {
  EXPECT_FALSE(parse({"--size-limit=XDATA=75", "--size-limit=Program space=12.5%", "--size-limit=CODE",
                      "--size-diff=old.json"}));
  ASSERT_EQ(run.state.size_limits.size(), 2u);
  EXPECT_EQ(run.state.size_limits[0].name, "XDATA");
  EXPECT_EQ(run.state.size_limits[0].millionths, 75000000u);
  EXPECT_EQ(run.state.size_limits[1].name, "Program space");
  EXPECT_EQ(run.state.size_limits[1].millionths, 12500000u);
  EXPECT_EQ(numbers(), std::vector<unsigned>{963});
  EXPECT_EQ(run.state.size_diff_file, "old.json");
}

TEST_F(OptionsTest, OptionFilesOfThePasses) {
  auto& get = *tolvex::find_option(run.options, id::getoption);
  auto& set = *tolvex::find_option(run.options, id::setoption);
  const auto lnkr = static_cast<std::size_t>(tolvex::PassId::Lnkr);

  tolvex::process_option(run, set, std::string("nk,set.txt"));
  EXPECT_EQ(run.state.setoption_files[lnkr], "set.txt");
  EXPECT_EQ(run.settings.setoption_mode, 1u);
  EXPECT_EQ(run.settings.quiet, 0u);

  tolvex::process_option(run, get, std::string("lnkr,opts.txt"));
  EXPECT_EQ(run.state.getoption_files[lnkr], "opts.txt");
  // The --setoption file is kept apart: --getoption never writes it.
  EXPECT_EQ(run.state.setoption_files[lnkr], "set.txt");
  EXPECT_EQ(run.settings.getoption_mode, 1u);
  EXPECT_EQ(run.settings.quiet, 1u);

  tolvex::process_option(run, get, std::string("xref,o.txt"));  // not reachable
  tolvex::process_option(run, get, std::string("hexmrg,o.txt"));
  tolvex::process_option(run, get, std::string("lnkr"));
  EXPECT_EQ(numbers(), (std::vector<unsigned>{905, 905, 904}));
  for (std::size_t p = 0; p < run.state.getoption_files.size(); ++p) {
    if (p != lnkr) {
      EXPECT_FALSE(run.state.getoption_files[p]) << p;
      EXPECT_FALSE(run.state.setoption_files[p]) << p;
    }
  }
  EXPECT_TRUE(shown(904, "--getoption"));
}

// Formats exported to the passes; the variables are put back afterwards so
// that other tests see the environment they started with.
class FormatsTest : public OptionsTest {
 protected:
  void SetUp() override {
    OptionsTest::SetUp();
    for (const char* name : variables) {
      const char* value = std::getenv(name);
      saved.emplace_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  void TearDown() override {
    for (std::size_t i = 0; i < std::size(variables); ++i) {
      if (saved[i]) {
        ::setenv(variables[i], saved[i]->c_str(), 1);
      } else {
        ::unsetenv(variables[i]);
      }
    }
    OptionsTest::TearDown();
  }
  static std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "<unset>";
  }
  static constexpr const char* variables[] = {"KVC_ERR_FORMAT", "KVC_WARN_FORMAT", "KVC_MSG_FORMAT"};
  std::vector<std::optional<std::string>> saved;
};

TEST_F(FormatsTest, FormatOptionsSetTheFlagAndExportTheirFormat) {
  ::unsetenv("KVC_WARN_FORMAT");
  EXPECT_FALSE(parse({"--errformat=E %n %s", "--warnformat", "-Q"}));
  EXPECT_EQ(run.settings.tool_formats, 1u);
  EXPECT_EQ(run.state.err_format, "E %n %s");
  EXPECT_EQ(env("KVC_ERR_FORMAT"), "E %n %s");
  EXPECT_EQ(run.state.warn_format, "%s (warning)");
  EXPECT_EQ(env("KVC_WARN_FORMAT"), "<unset>");
}

TEST_F(FormatsTest, IdeHookSwitchesFormats) {
  auto& hook = *tolvex::find_option(run.options, id::output);  // any row: hooks ignore it
  run.settings.ide = tolvex::Ide::Korvide;
  tolvex::ide_formats_hook(run, hook, std::nullopt);
  EXPECT_EQ(run.settings.quiet, 1u);
  EXPECT_EQ(run.settings.symbols_wanted, 1u);
  EXPECT_EQ(run.settings.tool_formats, 1u);
  EXPECT_TRUE(run.diag.custom_format_mode());
  EXPECT_EQ(env("KVC_MSG_FORMAT"), "Advisory #%n: %f; %l: %s");
  run.diag.alert(924, "-N");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Error #924: ; : -N needs an argument\n");

  tolvex::Run other;
  other.settings.ide = tolvex::Ide::Mplab;
  tolvex::ide_formats_hook(other, hook, std::nullopt);
  EXPECT_EQ(other.state.err_format, "Error[%n] %f %l : %s");
  EXPECT_EQ(env("KVC_WARN_FORMAT"), "Warning[%n] %f %l : %s");
  EXPECT_EQ(other.state.msg_format, "%s");
  EXPECT_EQ(other.settings.quiet, 0u);
  EXPECT_FALSE(other.diag.custom_format_mode());
}

// A message that ends the run among the rows does not hide the words no
// row takes, nor the notes left for after the options; passing the error
// limit, or an end that is no message's (no configuration), does.
struct RunEndCase {
  const char* name;
  void (*end)(tolvex::Run&);
  int status;
  bool reported;
};

void PrintTo(const RunEndCase& c, std::ostream* os) { *os << c.name; }

const RunEndCase* run_end_case = nullptr;

void note_then_end(tolvex::Run& run, OptionEntry&, const std::optional<std::string>&) {
  tolvex::report_after_options(run, [&run] { run.diag.alert(tolvex::Msg::ChipNameHint, "30F601", "30F6010"); });
  run_end_case->end(run);
}

class RunEndTest : public OptionsTest, public ::testing::WithParamInterface<RunEndCase> {};

TEST_P(RunEndTest, ReportsTheCommandLineAfterAMessageThatEndsTheRun) {
  run_end_case = &GetParam();
  tolvex::find_option(run.options, id::chip)->handler = note_then_end;
  int status = -1;
  try {
    parse({"--bogus", "--chip=30F601", "-fno-common", "main.c"});
  } catch (const tolvex::RunEnd& end) {
    status = end.status;
  }
  EXPECT_EQ(status, GetParam().status);
  const std::vector<std::string> command_line = {"(168) unknown option \"--bogus\"\n",
                                                 "(168) unknown option \"-fno-common\"\n",
                                                 "chip \"30F601\": did you mean 30F6010?\n"};
  const bool reported = messages.size() >= 3 && std::equal(command_line.begin(), command_line.end(), messages.end() - 3);
  EXPECT_EQ(reported, GetParam().reported);
  EXPECT_EQ(std::count_if(messages.begin(), messages.end(), [](const std::string& m) { return m.find("(168)") == 0; }),
            GetParam().reported ? 2 : 0);
  EXPECT_TRUE(files.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Ends, RunEndTest,
    ::testing::Values(
        RunEndCase{"Fatal", [](tolvex::Run& r) { r.diag.fatal(tolvex::Msg::NoChipSelected, "TOLVEX"); }, 1, true},
        RunEndCase{"ErrorLimit",
                   [](tolvex::Run& r) {
                     r.diag.set_error_limit(0);
                     r.diag.alert(tolvex::Msg::NoChipSelected, "TOLVEX");
                   },
                   1, false},
        RunEndCase{"NoConfiguration", [](tolvex::Run&) { tolvex::end_run(7); }, 7, false}),
    [](const ::testing::TestParamInfo<RunEndCase>& p) { return std::string(p.param.name); });

TEST_F(OptionsTest, ChipAndLimitHooks) {
  auto& row = *tolvex::find_option(run.options, id::output);
  tolvex::chip_required_hook(run, row, std::nullopt);
  EXPECT_TRUE(shown(902, "TOLVEX"));
  run.settings.max_errors = 0;
  tolvex::error_limit_hook(run, row, std::nullopt);
  EXPECT_EQ(run.diag.set_error_limit(7), 20);
  run.settings.max_errors = 3;
  tolvex::error_limit_hook(run, row, std::nullopt);
  EXPECT_EQ(run.diag.set_error_limit(20), 3);
  run.settings.warn_level = -2;
  tolvex::warning_threshold_hook(run, row, std::nullopt);
  EXPECT_EQ(run.diag.set_warning_threshold(0), -2);
}

TEST_F(OptionsTest, SetupWithoutDirectoryEndsWithStatus8) {
  auto& row = *tolvex::find_option(run.options, id::setup);
  run.state.banner_shown = true;
  run.settings.quiet = 1;
  try {
    tolvex::setup_handler(run, row, std::string("/no/such/dir"));
    FAIL() << "setup went on";
  } catch (const tolvex::RunEnd& end) {
    EXPECT_EQ(end.status, 8);
    EXPECT_FALSE(end.cleanup);
  }
}

}  // namespace
