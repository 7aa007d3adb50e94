#include "tests/fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/osdep.h"
#include "common/temp_registry.h"
#include "driver/chip/chip_file.h"
#include "driver/chip/target_layout.h"
#include "driver/config/configuration.h"
#include "driver/core/run.h"

namespace tolvex::fuzz {
namespace {

namespace fs = std::filesystem;

constexpr const char* driver_variables[] = {"KVC_ERR_FORMAT", "KVC_WARN_FORMAT", "KVC_MSG_FORMAT"};

void remove_scratch() {
  std::error_code ec;
  fs::remove_all(scratch_dir(), ec);
}

std::string make_scratch_dir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tolvex-fuzz-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) broken("no scratch directory", pattern);
  std::string dir(buf.data());
  // The driver's own temporary names go there too, and no store but the
  // targets' own is ever read.
  ::setenv("TEMP", dir.c_str(), 1);
  ::setenv("TOLVEX_REGISTRY", (dir + "/no-store").c_str(), 1);
  ::unsetenv("KVC_ERR_FILE");
  for (const char* name : driver_variables) ::unsetenv(name);
  return dir;
}

// Made when the target is loaded, before libFuzzer runs an input.
[[maybe_unused]] const bool scratch_made = !scratch_dir().empty();

}  // namespace

void broken(const char* what, std::string_view detail) {
  std::fprintf(stderr, "fuzz property broken: %s\n", what);
  if (!detail.empty()) {
    std::fputs("  detail: ", stderr);
    std::fwrite(detail.data(), 1, detail.size(), stderr);
    std::fputc('\n', stderr);
  }
  std::abort();
}

std::pair<std::string_view, std::string_view> first_line(std::string_view text) {
  const auto nl = text.find('\n');
  if (nl == std::string_view::npos) return {text, {}};
  return {text.substr(0, nl), text.substr(nl + 1)};
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto [line, rest] = first_line(text);
    lines.push_back(line);
    text = rest;
  }
  return lines;
}

const std::string& scratch_dir() {
  static const std::string dir = make_scratch_dir();
  // Registered once the name exists, so it runs while the name still lives.
  [[maybe_unused]] static const bool removed_at_exit = std::atexit(remove_scratch) == 0;
  return dir;
}

std::string scratch_path(std::string_view tag) { return scratch_dir() + "/" + std::string(tag); }

std::vector<std::string> scratch_leftovers() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(scratch_dir(), ec)) names.push_back(entry.path().string());
  return names;
}

ScratchFile::ScratchFile(std::string_view tag, std::string_view text) : path_(scratch_path(tag)) {
  std::ofstream out(path_, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out) broken("cannot write a scratch file", path_);
}

ScratchFile::~ScratchFile() { ::unlink(path_.c_str()); }

FilePtr memory_file(std::string_view text) {
  // A buffer of its own: the stream outlives no caller's text.
  FilePtr f(::fmemopen(nullptr, text.size() + 1, "w+"));
  if (!f) broken("fmemopen failed");
  if (std::fwrite(text.data(), 1, text.size(), f.get()) != text.size()) broken("fmemopen write failed");
  std::rewind(f.get());
  return f;
}

std::FILE* null_output() {
  static std::FILE* const out = std::fopen("/dev/null", "w");
  if (!out) broken("cannot open /dev/null");
  return out;
}

std::string source_file(std::string_view relative) {
  return std::string(TOLVEX_SOURCE_DIR) + "/" + std::string(relative);
}

std::optional<std::string> read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void quiet_messages(Run& run) {
  run.diag.set_message_output([](std::string_view) {});
  static const std::string catalogue = source_file("data/eng_msgs.txt");
  if (!run.diag.open_catalogue(catalogue)) broken("no catalogue", catalogue);
}

void initialise_quiet_run(Run& run) {
  initialise_run(run);
  remove_temp_names();
}

void lay_out_real_chip(Run& run, const char* chip) {
  static const std::string chip_file = source_file("data/tolvex.ini");
  run.state.ini_file = chip_file;
  run.state.chip = chip_lookup(run, chip_file, chip);
  if (!run.state.chip) broken("the chip is missing from the chip file", chip);
  target_layout(run);
}

DriverEnvironment::DriverEnvironment() {
  for (const char* name : driver_variables) {
    const char* value = std::getenv(name);
    saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
}

DriverEnvironment::~DriverEnvironment() {
  for (const auto& [name, value] : saved_) {
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
}

}  // namespace tolvex::fuzz
