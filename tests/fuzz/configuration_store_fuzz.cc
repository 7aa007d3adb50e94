// The configuration store of POSIX: the first line of the input is the
// installation directory that --setup writes, the second the language, the
// rest the store found before.
//
// Properties: the store is read without harm whatever it holds; values
// that fit on a line are always written, whatever the store held, and read
// back as written (an installation path longer than the store reads is
// refused); a second write of the same values changes nothing; no file but
// the store is left.
#include <cstdint>
#include <string>

#include "driver/config/configuration.h"
#include "tests/fuzz/fuzz_support.h"

using namespace tolvex;

namespace {

// The longest installation path the store reads back.
constexpr std::size_t instdir_limit = 259;

bool fits_one_line(const std::string& value) {
  return value.find_first_of(std::string_view("\n\r\0", 3)) == std::string::npos;
}

void read_everything(Configuration& conf) {
  if (!conf.open()) return;
  for (int sub = InstallRoot; sub <= DatDir + 1; ++sub) conf.installation_path(sub);
  conf.configured_language();
}

void expect_reads_back(const std::string& instdir, const std::string& language, const std::string& store) {
  Configuration reread;
  fuzz::require(reread.open(), "a written store does not open", store);
  if (instdir.size() <= instdir_limit)
    fuzz::require(reread.installation_path(InstallRoot) == instdir, "instdir does not read back", store);
  else
    fuzz::require(!reread.installation_path(InstallRoot), "an overlong instdir was read", store);
  fuzz::require(reread.configured_language() == language, "language does not read back", store);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [instdir_line, after_instdir] = fuzz::first_line(fuzz::as_text(data, size));
  const auto [language_line, old_store] = fuzz::first_line(after_instdir);
  const std::string instdir(instdir_line);
  const std::string language(language_line);

  const std::string store = fuzz::scratch_path("registry");
  const fuzz::ScratchFile file("registry", old_store);
  fuzz::require(configuration_store_path() == fuzz::scratch_path("no-store"), "TOLVEX_REGISTRY not in force");
  // The store of this input, for this input only.
  ::setenv("TOLVEX_REGISTRY", store.c_str(), 1);

  Configuration before;
  read_everything(before);

  Configuration writer;
  const bool written = writer.write(instdir, language);
  // An installation path longer than the store reads is refused, not
  // written to be lost.
  if (fits_one_line(instdir) && fits_one_line(language) && instdir.size() <= instdir_limit)
    fuzz::require(written, "values that fit on a line were not written", old_store);
  if (instdir.size() > instdir_limit) fuzz::require(!written, "an overlong instdir was written", old_store);
  if (written) {
    const std::string first = fuzz::read_whole_file(store).value_or("");
    expect_reads_back(instdir, language, first);
    Configuration again;
    fuzz::require(again.write(instdir, language), "a second write failed", first);
    const std::string second = fuzz::read_whole_file(store).value_or("");
    fuzz::require(second == first, "a second write changed the store", first + "\n----\n" + second);
    expect_reads_back(instdir, language, second);
  }
  for (const std::string& name : fuzz::scratch_leftovers())
    fuzz::require(name == store, "a file was left beside the store", name);

  ::setenv("TOLVEX_REGISTRY", fuzz::scratch_path("no-store").c_str(), 1);
  return 0;
}
