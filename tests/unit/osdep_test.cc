#include "common/osdep.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "common/file_text.h"

namespace tolvex {
namespace {

namespace fs = std::filesystem;

// Sets or unsets the temporary-directory variables for one test.
class TempEnv {
 public:
  TempEnv() {
    for (const char* v : {"TEMP", "TMP", "TMPDIR"}) {
      const char* old = std::getenv(v);
      saved_.push_back({v, old ? std::optional<std::string>(old) : std::nullopt});
      ::unsetenv(v);
    }
  }
  ~TempEnv() {
    for (auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name, value->c_str(), 1);
      } else {
        ::unsetenv(name);
      }
    }
    remove_temp_names();
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

fs::path fresh_dir(const char* tag) {
  fs::path d = fs::temp_directory_path() / (std::string("tolvex-osdep-") + tag + "-" +
                                           std::to_string(::getpid()));
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

TEST(TempNames, DirectoryOrder) {
  TempEnv env;
  const fs::path a = fresh_dir("a"), b = fresh_dir("b");
  ::setenv("TEMP", a.c_str(), 1);
  ::setenv("TMP", b.c_str(), 1);
  EXPECT_EQ(fs::path(*make_temp_name()).parent_path(), a);
  ::unsetenv("TEMP");
  EXPECT_EQ(fs::path(*make_temp_name()).parent_path(), b);
  ::setenv("TEMP", "", 1);  // defined but empty: the current directory, not TMP
  const std::string here = *make_temp_name();
  EXPECT_EQ(here.rfind("./", 0), 0u) << here;
  ::unsetenv("TEMP");
  ::unsetenv("TMP");
  ::setenv("TMPDIR", a.c_str(), 1);
  EXPECT_EQ(fs::path(*make_temp_name()).parent_path(), a);
  ::unsetenv("TMPDIR");
  EXPECT_EQ(make_temp_name()->rfind("./", 0), 0u);
  ::setenv("TEMP", (a.string() + "/").c_str(), 1);
  EXPECT_EQ(make_temp_name()->find("//"), std::string::npos);
  remove_temp_names();
  EXPECT_TRUE(fs::is_empty(a));
  EXPECT_TRUE(fs::is_empty(b));
  fs::remove_all(a);
  fs::remove_all(b);
}

TEST(TempNames, CreatedPrivateUniqueAndRemoved) {
  TempEnv env;
  const fs::path d = fresh_dir("c");
  ::setenv("TEMP", d.c_str(), 1);
  const std::string one = *make_temp_name(), two = *make_temp_name(), three = *make_temp_name();
  EXPECT_NE(one, two);
  EXPECT_NE(two, three);
  struct stat st {};
  ASSERT_EQ(::stat(one.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The stem of a temporary name is cut at its own ".", never at a "." of
  // the directory.
  EXPECT_NE(one.rfind('.'), std::string::npos);
  EXPECT_GT(one.rfind('.'), one.rfind('/'));
  fs::remove(two);  // a file that is already gone does not stop the others
  remove_temp_names();
  EXPECT_TRUE(fs::is_empty(d));
  fs::remove_all(d);
}

TEST(TempNames, MissingDirectoryGivesNone) {
  TempEnv env;
  ::setenv("TEMP", "/nonexistent/tolvex/dir", 1);
  EXPECT_EQ(make_temp_name(), std::nullopt);
}

TEST(Spawn, StatusOfTheChild) {
  EXPECT_EQ(spawn_wait("/bin/sh", {"sh", "-c", "exit 0"}).status, 0);
  EXPECT_EQ(spawn_wait("/bin/sh", {"sh", "-c", "exit 3"}).status, 3);
  const SpawnResult killed = spawn_wait("/bin/sh", {"sh", "-c", "kill -9 $$"});
  EXPECT_NE(killed.status, 0);
  EXPECT_NE(killed.status, -1);
  const SpawnResult missing = spawn_wait("/nonexistent/prep", {"prep.exe"});
  EXPECT_EQ(missing.status, -1);
  EXPECT_FALSE(missing.error.empty());
}

TEST(Spawn, WordsArriveIntact) {
  // No shell and no quoting: a word with blanks, quotes or a trailing
  // backslash is one argument exactly as given.
  const std::string word = "C:\\my dir\\ \"q\" end\\";
  EXPECT_EQ(quote_if_spaces(word), word);
  const SpawnResult r =
      spawn_wait("/bin/sh", {"sh", "-c", "[ \"$1\" = 'C:\\my dir\\ \"q\" end\\' ] && [ $# -eq 1 ]", "sh",
                             quote_if_spaces(word)});
  EXPECT_EQ(r.status, 0);
}

TEST(Environment, SetAndInherited) {
  EXPECT_EQ(set_env(nullptr, "x"), 0);
  ASSERT_EQ(set_env("TOLVEX_OSDEP_TEST", "a b"), 0);
  EXPECT_STREQ(std::getenv("TOLVEX_OSDEP_TEST"), "a b");
  EXPECT_EQ(spawn_wait("/bin/sh", {"sh", "-c", "[ \"$TOLVEX_OSDEP_TEST\" = 'a b' ]"}).status, 0);
}

// An interrupt of the driver while a pass runs, each case in a child of its
// own (an interrupt stays noted for the rest of the process). The pass
// interrupts the driver itself ($PPID) and then takes its time; the child's
// exit status is the pass's status as spawn_wait gives it. An alarm turns a
// wait that never ends into a failure.
struct InterruptCase {
  const char* what;
  const char* pass;
  std::chrono::milliseconds grace;
  bool started_ignoring = false;  // the driver started with SIGINT, SIGTERM and SIGHUP ignored
  int status;
};

[[noreturn]] void run_interrupted_pass(const InterruptCase& c) {
  ::alarm(60);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, c.started_ignoring ? SIG_IGN : SIG_DFL);
  install_interrupt_handler();
  const SpawnResult r = spawn_wait("/bin/sh", {"sh", "-c", c.pass}, c.grace);
  // An ignored signal is not noted.
  const bool noted_as_it_should = interrupted() != c.started_ignoring;
  std::_Exit(noted_as_it_should ? r.status : 99);
}

TEST(SpawnDeathTest, InterruptDuringAPass) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  using std::chrono::hours;
  using std::chrono::milliseconds;
  const InterruptCase cases[] = {
      {"SIGTERM is passed on", "kill -TERM $PPID; exec sleep 600", hours(1), false, 128 + SIGTERM},
      {"SIGHUP is passed on", "kill -HUP $PPID; exec sleep 600", hours(1), false, 128 + SIGHUP},
      {"SIGINT is passed on", "kill -INT $PPID; exec sleep 600", hours(1), false, 128 + SIGINT},
      {"a pass that ends within the grace keeps its status", "trap '' INT; kill -INT $PPID; sleep 0.2; exit 5",
       hours(1), false, 5},
      {"a pass deaf to it is killed after the grace", "trap '' INT; kill -INT $PPID; exec sleep 600",
       milliseconds(200), false, 128 + SIGKILL},
      {"a second interrupt kills it at once", "trap '' INT; kill -INT $PPID; sleep 1; kill -INT $PPID; exec sleep 600",
       hours(1), false, 128 + SIGKILL},
      {"signals ignored at start stay ignored", "kill -INT $PPID; kill -TERM $PPID; kill -HUP $PPID; exit 4",
       milliseconds(200), true, 4},
  };
  for (const InterruptCase& c : cases) {
    EXPECT_EXIT(run_interrupted_pass(c), ::testing::ExitedWithCode(c.status), "") << c.what;
  }
}

// With SIGPIPE ignored the driver outlives a closed pipe; a pass gets it back
// at its default, and keeps it ignored when the driver was started so.
[[noreturn]] void pipe_signal_of_a_pass(bool started_ignoring) {
  if (started_ignoring) std::signal(SIGPIPE, SIG_IGN);
  ignore_broken_pipe();
  std::raise(SIGPIPE);
  std::_Exit(spawn_wait("/bin/sh", {"sh", "-c", "kill -PIPE $$; exit 0"}).status);
}

TEST(SpawnDeathTest, BrokenPipe) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(pipe_signal_of_a_pass(false), ::testing::ExitedWithCode(128 + SIGPIPE), "");
  EXPECT_EXIT(pipe_signal_of_a_pass(true), ::testing::ExitedWithCode(0), "");
}

TEST(Files, DirectoryTest) {
  const fs::path d = fresh_dir("d");
  const fs::path f = d / "plain";
  { std::FILE* fp = std::fopen(f.c_str(), "w"); std::fclose(fp); }
  EXPECT_TRUE(is_directory(d.string()));
  EXPECT_FALSE(is_directory(f.string()));
  EXPECT_FALSE(is_directory((d / "missing").string()));
  fs::remove_all(d);
}

// Writes `text` over the file through open_to_rewrite and end_file_here.
bool rewrite(const fs::path& path, const std::string& text) {
  std::FILE* f = open_to_rewrite(path.string());
  if (!f) return false;
  const bool written = std::fputs(text.c_str(), f) >= 0 && end_file_here(f);
  return std::fclose(f) == 0 && written;
}

TEST(Files, RewriteKeepsOnlyTheNewText) {
  const fs::path d = fresh_dir("rewrite");
  const fs::path f = d / "own";
  std::fclose(create_new_file(f.string()));
  // Longer, shorter, the same length, nothing: each time the new text alone.
  for (const std::string text : {"a longer first text\n", "short\n", "SHORT\n", ""}) {
    ASSERT_TRUE(rewrite(f, text));
    EXPECT_EQ(read_file_text(f.string()), text);
  }
  fs::remove_all(d);
}

TEST(Files, RewriteNeverMakesAFile) {
  const fs::path d = fresh_dir("rewrite-missing");
  EXPECT_EQ(open_to_rewrite((d / "missing").string()), nullptr);
  EXPECT_FALSE(fs::exists(d / "missing"));
  fs::remove_all(d);
}

}  // namespace
}  // namespace tolvex
