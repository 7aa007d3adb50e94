// The whole option parser and the checks after it, on a fresh run as the
// driver's entry makes it: each line of the input is one command-line word
// (up to a NUL, as an argument vector holds it). The run has an
// installation of its own in the scratch directory, with the catalogues and
// the chip file of the source tree, and works in a directory of its own
// that is emptied after every input; no pass is run.
//
// The sandbox: every "/" of a word becomes "_", so no word names a file
// outside the work directory (-E would write it, @, --memmap and --chip read
// it, and a device would never end).
//
// Properties: the run ends with one of the driver's statuses, and its exit
// path leaves none of the run's temporary files.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/osdep.h"
#include "common/temp_registry.h"
#include "driver/core/file_names.h"
#include "driver/core/lifecycle.h"
#include "driver/core/run.h"
#include "driver/core/run_end.h"
#include "driver/options/option_table.h"
#include "tests/fuzz/fuzz_support.h"

using namespace tolvex;

namespace {

namespace fs = std::filesystem;

constexpr std::size_t max_words = 64;

struct Sandbox {
  std::string installation = fuzz::scratch_path("installation");
  std::string work = fuzz::scratch_path("work");
  std::string store = fuzz::scratch_path("options-registry");
  std::string store_text;

  Sandbox() {
    for (const char* sub : {"bin", "lib", "help", "include", "dat"}) fs::create_directories(installation + "/" + sub);
    for (const char* file : {"eng_msgs.txt", "fre_msgs.txt", "ger_msgs.txt", "tolvex.ini"})
      fs::copy_file(fuzz::source_file(std::string("data/") + file), installation + "/dat/" + file);
    fs::create_directories(work);
    store_text = "[SOFTWARE\\KORVANE\\Tolvex\\9.50\\PL0]\ninstdir=" + installation + "\nlanguage=ENGLISH\n";
    ::setenv("TOLVEX_REGISTRY", store.c_str(), 1);
  }
};

const Sandbox& sandbox() {
  static const Sandbox made;
  return made;
}

std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words{"tolvex"};
  for (std::string_view line : fuzz::lines_of(text)) {
    if (words.size() > max_words) break;
    std::string word(line.substr(0, line.find('\0')));
    for (char& c : word)
      if (c == '/') c = '_';
    words.push_back(std::move(word));
  }
  return words;
}

// The driver's entry up to the build (run_driver without build_all).
int parse_and_check(Run& run, const std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  start_run(run, static_cast<int>(words.size()), argv.data());
  Diagnostics& diag = run.diag;
  diag.set_program_name("driver");
  diag.set_message_output([](std::string_view line) {
    fuzz::require(!line.empty() && line.back() == '\n', "message line without its end");
  });
  diag.set_error_limit(20);
  diag.set_message_formats(nullptr, nullptr, nullptr);
  read_language(run);
  choose_catalogue(run, true);
  diag.set_message_position(MessagePosition{});
  const bool stopped = parse_options(
      run, run.state.command_words, [&run](const std::string& word) { classify_input(run, word); }, "TOLVEX");
  if (stopped) return diag.errors_reported() ? 1 : 0;
  check_settings(run);
  return diag.errors_reported() || run.outcome.failed_passes != 0 ? 1 : 0;
}

// The run works in the work directory; libFuzzer's own paths are relative
// to the directory it was started in, which is entered again after the run.
class InWorkDirectory {
 public:
  explicit InWorkDirectory(const std::string& work) : started_in_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (started_in_ < 0 || ::chdir(work.c_str()) != 0) fuzz::broken("cannot enter the work directory", work);
  }
  ~InWorkDirectory() {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(".", ec)) fs::remove_all(entry.path(), ec);
    if (::fchdir(started_in_) != 0) fuzz::broken("cannot return from the work directory");
    ::close(started_in_);
  }
  InWorkDirectory(const InWorkDirectory&) = delete;
  InWorkDirectory& operator=(const InWorkDirectory&) = delete;

 private:
  int started_in_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Sandbox& box = sandbox();
  const std::vector<std::string> words = words_of(fuzz::as_text(data, size));
  // Without words the driver reads them from standard input: the command
  // file target reads that way.
  if (words.size() < 2) return 0;

  const fuzz::ScratchFile store("options-registry", box.store_text);
  const fuzz::DriverEnvironment environment;
  struct sigaction interrupt_action {};
  ::sigaction(SIGINT, nullptr, &interrupt_action);

  {
    const InWorkDirectory in_work(box.work);
    Run run;
    int status = 0;
    bool cleanup = true;
    try {
      status = parse_and_check(run, words);
    } catch (const RunEnd& end) {
      status = end.status;
      cleanup = end.cleanup;
    }
    fuzz::require(status == 0 || status == 1 || status == 2 || status == 7 || status == 8, "unknown exit status");
    if (cleanup) {
      driver_exit(run, status);
      if (!run.settings.nodel) {
        const CompileTemporaries& t = run.plan.temporaries;
        for (const std::string& name : {t.preprocessed, t.parsed, t.parsed_extra})
          fuzz::require(name.empty() || !file_exists(name), "a temporary file outlived the run", name);
        if (run.plan.temp_map_file)
          fuzz::require(!file_exists(*run.plan.temp_map_file), "the temporary map outlived the run");
      }
    }
  }

  remove_temp_names();
  ::sigaction(SIGINT, &interrupt_action, nullptr);
  return 0;
}
