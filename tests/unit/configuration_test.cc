#include "driver/config/configuration.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include "tests/unit/test_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "driver/core/run.h"
#include "driver/core/run_end.h"

namespace tolvex {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for one test and puts the old value back.
using tolvex::testing::ScopedEnv;

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_text(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

std::string store_text(const std::string& instdir, const std::string& language) {
  return std::string("[SOFTWARE\\KORVANE\\Tolvex\\9.50\\PL0]\ninstdir=") + instdir + "\nlanguage=" + language + "\n";
}

class ConfTest : public ::testing::Test {
 protected:
  fs::path dir = fs::path(TOLVEX_BINARY_DIR) / "conf_test" /
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
  fs::path store = dir / "cfg" / "registry";
  ScopedEnv registry{"TOLVEX_REGISTRY", store.c_str()};
  tolvex::Run run;
  std::string lines;

  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir);
    run.diag.set_message_output([this](std::string_view line) { lines.append(line); });
  }
};

TEST(ConfStorePath, FollowsTheEnvironment) {
  ScopedEnv home("HOME", "/home/u");
  {
    ScopedEnv reg("TOLVEX_REGISTRY", "/etc/tolvex.reg");
    ScopedEnv xdg("XDG_CONFIG_HOME", "/xdg");
    EXPECT_EQ(configuration_store_path(), "/etc/tolvex.reg");
  }
  ScopedEnv reg("TOLVEX_REGISTRY", nullptr);
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", "/xdg");
    EXPECT_EQ(configuration_store_path(), "/xdg/tolvex/registry");
  }
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(configuration_store_path(), "/home/u/.config/tolvex/registry");
  }
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", "relative/dir");  // not valid: ignored
    EXPECT_EQ(configuration_store_path(), "/home/u/.config/tolvex/registry");
  }
}

// Without HOME the user's home directory comes from the password file, as
// the system's own lookup gives it.
TEST(ConfStorePath, WithoutHomeTheUsersHomeFromThePasswordFile) {
  ScopedEnv reg("TOLVEX_REGISTRY", nullptr);
  ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
  ScopedEnv home("HOME", nullptr);
  const passwd* pw = ::getpwuid(::getuid());
  ASSERT_NE(pw, nullptr);
  EXPECT_EQ(configuration_store_path(), std::string(pw->pw_dir) + "/.config/tolvex/registry");
}

TEST_F(ConfTest, WriteCreatesTheStoreAndItsDirectories) {
  ASSERT_TRUE(run.conf.write("/opt/tolvex", "GERMAN"));
  EXPECT_EQ(read_text(store), store_text("/opt/tolvex", "GERMAN"));
  // Nothing is left beside it.
  int entries = 0;
  for (const auto& e : fs::directory_iterator(store.parent_path())) entries += e.path() != store;
  EXPECT_EQ(entries, 0);

  Configuration reread;
  ASSERT_TRUE(reread.open());
  EXPECT_EQ(reread.installation_path(InstallRoot), "/opt/tolvex");
  EXPECT_EQ(reread.configured_language(), "GERMAN");
}

TEST_F(ConfTest, WriteKeepsOtherSectionsAndKeys) {
  write_text(store,
             "# written by hand\n"
             "[SOFTWARE\\KORVANE\\Other\\1.00]\n"
             "instdir=/opt/other\n"
             "\n"
             "[software\\korvane\\tolvex\\9.50\\pl0]\n"
             "InstDir=/old\n"
             "licence=ABC-123\n"
             "\n"
             "[Tail]\n"
             "x=y\n");
  ASSERT_TRUE(run.conf.write("/new", "FRENCH"));
  EXPECT_EQ(read_text(store),
            "# written by hand\n"
            "[SOFTWARE\\KORVANE\\Other\\1.00]\n"
            "instdir=/opt/other\n"
            "\n"
            "[software\\korvane\\tolvex\\9.50\\pl0]\n"
            "InstDir=/new\n"
            "licence=ABC-123\n"
            "language=FRENCH\n"
            "\n"
            "[Tail]\n"
            "x=y\n");
}

TEST_F(ConfTest, FailedWriteLeavesTheOldStore) {
  const std::string old = store_text("/opt/tolvex", "ENGLISH");
  write_text(store, old);
  // A line end in a value would add keys of its own to the store.
  EXPECT_FALSE(run.conf.write("/x\nlanguage=FRENCH", "ENGLISH"));
  EXPECT_EQ(read_text(store), old);

  // The store's directory cannot be made: its parent is a plain file.
  ScopedEnv elsewhere("TOLVEX_REGISTRY", (dir / "file" / "sub" / "registry").c_str());
  write_text(dir / "file", "plain");
  EXPECT_FALSE(run.conf.write("/opt/tolvex", "ENGLISH"));
  EXPECT_EQ(read_text(dir / "file"), "plain");
}

// What --setup writes over any store reads back as written, and writing
// the same values again leaves the store byte for byte as it was: the
// lines it does not set are kept with their line ends, so a line means the
// same before and after a write.
TEST_F(ConfTest, WriteReadsBackOverOddStores) {
  const std::string key = "[SOFTWARE\\KORVANE\\Tolvex\\9.50\\PL0]";
  const std::string cases[] = {
      "",
      key + "\r\ninstdir=/old\r\nlanguage=FRENCH\r\n",
      key + "\ninstdir=/old",
      // A header ending in two carriage returns is no header; once a write
      // had shortened its line end it became one, holding the old values.
      key + "\r\r\ninstdir=/old\r\r\nlanguage=ENGLISH\r\r\n",
      key + "\ninstdir=/old\r\r\nlanguage=ENGLISH\r\r\n",
      "\r\n" + key + " \r\n\r\n  INSTDIR = /old \r\n\r\n[Tail]\r\nx=y\r",
      key + "\ninstdir=/first\n" + key + "\ninstdir=/second\n",
      "[other]\r\r\n" + key + "\r\r\r\n",
  };
  for (const std::string& old_store : cases) {
    write_text(store, old_store);
    Configuration writer;
    ASSERT_TRUE(writer.write("/new/tolvex", "GERMAN")) << old_store;
    const std::string written = read_text(store);
    Configuration reread;
    ASSERT_TRUE(reread.open()) << written;
    EXPECT_EQ(reread.installation_path(InstallRoot), "/new/tolvex") << written;
    EXPECT_EQ(reread.configured_language(), "GERMAN") << written;
    ASSERT_TRUE(reread.write("/new/tolvex", "GERMAN"));
    EXPECT_EQ(read_text(store), written) << old_store;
  }
}

// Whatever store --setup finds, what it writes reads back as written, and a
// second --setup over its own result does the same.
TEST_F(ConfTest, WrittenValuesReadBackOverAnyStore) {
  const std::string key = "[SOFTWARE\\KORVANE\\Tolvex\\9.50\\PL0]";
  static constexpr char junk[] = "\0\x01\xff[\x80]\r\0=\n\x7f\xfe\r\r\n[";
  const std::string binary(junk, sizeof junk - 1);
  const struct {
    const char* what;
    std::string text;
  } stores[] = {
      {"empty file", ""},
      {"one line feed", "\n"},
      {"one carriage return", "\r"},
      {"carriage returns only", key + "\rinstdir=/old\rlanguage=GERMAN\r"},
      {"CR CR LF", key + "\r\r\ninstdir=/old\r\r\nlanguage=GERMAN\r\r\n"},
      {"CR CR CR LF", key + "\r\r\r\ninstdir=/old\r\r\r\n"},
      {"CR LF", key + "\r\ninstdir=/old\r\nlanguage=GERMAN\r\n"},
      {"header with a blank and CRs", key + " \r\r\ninstdir=/old\r\n"},
      {"CR inside the header", "[SOFTWARE\\KORVANE\\Tolvex\\9.50\\PL0\r]\ninstdir=/old\n"},
      {"no final line feed", key + "\ninstdir=/old"},
      {"header as the last bytes", key},
      {"duplicate sections", key + "\ninstdir=/a\n" + key + "\ninstdir=/b\nlanguage=GERMAN\n"},
      {"duplicate keys", key + "\ninstdir=/a\ninstdir=/b\nlanguage=GERMAN\nlanguage=FRENCH\n"},
      {"keys with blanks around", key + "\n  InstDir \t= /old\n LANGUAGE=GERMAN\n"},
      {"a key with a blank inside", key + "\ninst dir=/old\n"},
      {"key without a value", key + "\ninstdir\nlanguage=\n"},
      {"empty key", key + "\n=/old\n"},
      {"value with = and #", key + "\ninstdir=/a=b#c;d\n"},
      {"commented keys", key + "\n#instdir=/old\n;language=GERMAN\n"},
      {"header in other case", "[software\\korvane\\tolvex\\9.50\\pl0]\ninstdir=/old\n"},
      {"byte order mark", "\xEF\xBB\xBF" + key + "\ninstdir=/old\n"},
      {"other sections around", "[A]\ninstdir=/x\n\n" + key + "\n\n\n[B]\ninstdir=/y\n"},
      {"binary junk", binary},
      {"binary junk before the key", binary + "\n" + key + "\ninstdir=/old\n"},
      {"a very long line", std::string(20000, 'x') + "\n" + key + "\ninstdir=" + std::string(20000, 'd') + "\n"},
  };
  const std::pair<std::string, std::string> written[] = {
      {"/opt/tolvex", "FRENCH"},
      {"/opt/a=b#c;d", "ENGLISH"},
      {"/opt/with blanks/ ", "GERMAN"},
      {"/" + std::string(258, 'd'), "ENGLISH"},
  };
  for (const auto& store_case : stores) {
    for (const auto& [instdir, language] : written) {
      write_text(store, store_case.text);
      for (int round = 1; round <= 2; ++round) {
        ASSERT_TRUE(run.conf.write(instdir, language)) << store_case.what << ", round " << round;
        Configuration reread;
        ASSERT_TRUE(reread.open()) << store_case.what << ", round " << round;
        EXPECT_EQ(reread.installation_path(InstallRoot), instdir) << store_case.what << ", round " << round;
        EXPECT_EQ(reread.configured_language(), language) << store_case.what << ", round " << round;
      }
    }
  }
}

// A value the reader would not take is not written.
TEST_F(ConfTest, UnreadableValueIsNotWritten) {
  const std::string old = store_text("/opt/tolvex", "ENGLISH");
  write_text(store, old);
  EXPECT_FALSE(run.conf.write("/" + std::string(259, 'd'), "ENGLISH"));
  EXPECT_FALSE(run.conf.write("/opt/x\r", "ENGLISH"));
  EXPECT_FALSE(run.conf.write("/opt/x", std::string("GERMAN\0", 7)));
  EXPECT_EQ(read_text(store), old);
}

// The store is read up to configuration_store_limit bytes; a larger one is
// not read at all, whatever lies in its first bytes.
TEST_F(ConfTest, StoreLargerThanTheLimitIsNotRead) {
  const std::string head = store_text("/opt/tolvex", "GERMAN") + "#";
  const std::string full = head + std::string(configuration_store_limit - head.size() - 1, 'x') + "\n";
  ASSERT_EQ(full.size(), configuration_store_limit);
  write_text(store, full);
  Configuration at_the_limit;
  EXPECT_TRUE(at_the_limit.open());
  EXPECT_FALSE(at_the_limit.store_too_large());
  EXPECT_EQ(at_the_limit.installation_path(InstallRoot), "/opt/tolvex");

  write_text(store, full + "\n");
  Configuration over;
  EXPECT_FALSE(over.open());
  EXPECT_TRUE(over.store_too_large());
  EXPECT_FALSE(over.installation_path(InstallRoot));
  EXPECT_EQ(over.configured_language(), "ENGLISH");
}

// A store that never ends (a device, a pipe) is read no further than the
// limit either.
TEST_F(ConfTest, EndlessStoreIsReadToTheLimitOnly) {
  fs::create_directories(store.parent_path());
  ASSERT_EQ(::mkfifo(store.c_str(), 0600), 0);
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &old);  // the writer outlives the reader
  std::thread writer([path = store] {
    const int fd = ::open(path.c_str(), O_WRONLY);
    const std::string chunk(4096, '\0');
    // Far more than the limit: as much as the reader takes.
    for (int i = 0; fd >= 0 && i < 1024 && ::write(fd, chunk.data(), chunk.size()) > 0; ++i) {
    }
    if (fd >= 0) ::close(fd);
  });
  Configuration endless;
  EXPECT_FALSE(endless.open());
  EXPECT_TRUE(endless.store_too_large());
  writer.join();
  ::sigaction(SIGPIPE, &old, nullptr);
}

// --setup over a store it cannot keep (too large, or too large once the
// values are added) writes a fresh one, which reads back as written.
TEST_F(ConfTest, WriteReplacesAStoreItCannotKeep) {
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"too large", std::string(configuration_store_limit + 1, '#')},
      {"too large with the values", "[Other]\nkey=" + std::string(configuration_store_limit - 20, 'v') + "\n"},
  };
  for (const auto& c : cases) {
    write_text(store, c.text);
    ASSERT_TRUE(run.conf.write("/opt/tolvex", "FRENCH")) << c.what;
    EXPECT_TRUE(run.conf.store_too_large()) << c.what;
    EXPECT_EQ(read_text(store), store_text("/opt/tolvex", "FRENCH")) << c.what;
    Configuration reread;
    ASSERT_TRUE(reread.open()) << c.what;
    EXPECT_FALSE(reread.store_too_large());
    EXPECT_EQ(reread.installation_path(InstallRoot), "/opt/tolvex") << c.what;
  }
}

// Only a plain file is replaced: a store path naming a device or a pipe is
// left alone and --setup fails.
TEST_F(ConfTest, WriteLeavesAStoreThatIsNoFile) {
  fs::create_directories(store.parent_path());
  ASSERT_EQ(::mkfifo(store.c_str(), 0600), 0);
  EXPECT_FALSE(run.conf.write("/opt/tolvex", "ENGLISH"));
  EXPECT_TRUE(fs::is_fifo(store));
  int entries = 0;
  for (const auto& e : fs::directory_iterator(store.parent_path())) entries += e.path() != store;
  EXPECT_EQ(entries, 0);
}

TEST_F(ConfTest, LanguageIsComparedExactly) {
  using L = tolvex::Language;
  const std::pair<const char*, L> cases[] = {
      {"ENGLISH", L::English}, {"FRENCH", L::French}, {"GERMAN", L::German},
      {"French", L::English},  {"GERMAN ", L::English}, {"", L::English},
  };
  for (const auto& [text, language] : cases) {
    write_text(store, store_text("/opt/tolvex", text));
    tolvex::Run r;
    r.settings.language = tolvex::Language::None;
    read_language(r);
    EXPECT_EQ(r.settings.language, language) << '"' << text << '"';
  }
}

TEST_F(ConfTest, MissingStoreMeansEnglishAndNoPaths) {
  read_language(run);
  EXPECT_EQ(run.settings.language, tolvex::Language::English);
  EXPECT_FALSE(run.conf.open());
  EXPECT_EQ(run.conf.configured_language(), "ENGLISH");
  EXPECT_FALSE(run.conf.installation_path(BinDir));
  EXPECT_FALSE(installed_file(run, DatDir, "eng_msgs.txt"));
  // An absolute name needs no installation.
  EXPECT_EQ(installed_file(run, DatDir, "/usr/share/x.ini"), "/usr/share/x.ini");
}

TEST_F(ConfTest, StoreWithoutTheKeyIsNoConfiguration) {
  write_text(store, "[SOFTWARE\\KORVANE\\Tolvex\\9.50]\ninstdir=/opt/tolvex\n");
  EXPECT_FALSE(run.conf.open());
}

TEST_F(ConfTest, InstallationPaths) {
  write_text(store, store_text("/opt/tolvex/", "ENGLISH"));
  EXPECT_EQ(run.conf.installation_path(InstallRoot), "/opt/tolvex/");
  EXPECT_EQ(run.conf.installation_path(BinDir), "/opt/tolvex/bin");
  EXPECT_EQ(run.conf.installation_path(LibDir), "/opt/tolvex/lib");
  EXPECT_EQ(run.conf.installation_path(HelpDir), "/opt/tolvex/help");
  EXPECT_EQ(run.conf.installation_path(IncludeDir), "/opt/tolvex/include");
  EXPECT_EQ(run.conf.installation_path(DatDir), "/opt/tolvex/dat");
  EXPECT_EQ(installed_file(run, DatDir, "tolvex.ini"), "/opt/tolvex/dat/tolvex.ini");
}

TEST_F(ConfTest, InstdirLongerThan259BytesIsUnreadable) {
  const std::string fits = "/" + std::string(258, 'd');
  write_text(store, store_text(fits, "GERMAN"));
  EXPECT_EQ(run.conf.installation_path(InstallRoot), fits);

  write_text(store, store_text(fits + "d", "GERMAN"));
  Configuration longer;
  EXPECT_TRUE(longer.open());
  EXPECT_FALSE(longer.installation_path(InstallRoot));
  EXPECT_FALSE(longer.installation_path(BinDir));
  EXPECT_EQ(longer.configured_language(), "GERMAN");
}

TEST_F(ConfTest, RequiredConfigurationMissingEndsWithStatus7) {
  try {
    require_configuration(run);
    FAIL() << "the run went on";
  } catch (const RunEnd& end) {
    EXPECT_EQ(end.status, 7);
    EXPECT_TRUE(end.cleanup);
  }
  EXPECT_EQ(lines, "unable to load configuration -- please re-install the compiler\n"
                   "to set up the installation: tolvex --setup=DIR, DIR being the directory that holds bin and "
                   "dat; the configuration is kept in \"" +
                       store.string() + "\" (TOLVEX_REGISTRY names another file)\n");
  // A store written later is found by the next request.
  write_text(store, store_text("/opt/tolvex", "ENGLISH"));
  EXPECT_NO_THROW(require_configuration(run));
  EXPECT_TRUE(run.conf.required_ok);
}

TEST_F(ConfTest, InitialiseRun) {
  write_text(store, store_text("/opt/tolvex", "ENGLISH"));
  ScopedEnv temp("TEMP", dir.c_str());
  initialise_run(run);
  const BuildState& st = run.state;
  EXPECT_TRUE(st.run_initialised);
  EXPECT_TRUE(run.chip_range_hook);
  EXPECT_EQ(st.ini_file, "/opt/tolvex/dat/tolvex.ini");
  EXPECT_EQ(st.system_include_option, "-I/opt/tolvex/include");
  const CompileTemporaries& t = run.plan.temporaries;
  for (const std::string& name : {t.preprocessed, t.parsed, t.parsed_extra}) {
    EXPECT_EQ(fs::path(name).parent_path(), dir) << name;
    EXPECT_TRUE(fs::exists(name)) << name;
  }
  EXPECT_NE(t.preprocessed, t.parsed);
  EXPECT_NE(t.parsed, t.parsed_extra);
  EXPECT_EQ(st.preprocessor_options,
            (std::vector<std::string>{"-DKORVANE_C", "-D__TOLVEX__", "-S1,2,2,4,4,4", "-SP2,2,2,2,2,2,2"}));
  ASSERT_GE(st.memory_spaces.size(), 2u);
  auto it = st.memory_spaces.begin();
  EXPECT_EQ(it->name, "code");
  EXPECT_EQ(it->description, "Program space");
  EXPECT_EQ(&*it, st.program_space);
  ++it;
  EXPECT_EQ(it->name, "data");
  EXPECT_EQ(it->description, "Data space");
  EXPECT_EQ(&*it, st.data_space);

  // Only once per run.
  initialise_run(run);
  EXPECT_EQ(st.preprocessor_options.size(), 4u);
}

TEST_F(ConfTest, NoTemporaryNameEndsTheRun) {
  write_text(store, store_text("/opt/tolvex", "ENGLISH"));
  ScopedEnv temp("TEMP", (dir / "missing").c_str());
  try {
    initialise_run(run);
    FAIL() << "the run went on";
  } catch (const RunEnd& end) {
    EXPECT_EQ(end.status, 1);
  }
  EXPECT_NE(lines.find("141"), std::string::npos) << lines;
}

}  // namespace
}  // namespace tolvex
