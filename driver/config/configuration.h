// The installation configuration: where the compiler is installed and which
// language it speaks. On Windows it lives in the registry; elsewhere in a
// small key-value store file with the same key path and values.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace tolvex {

struct Run;

inline constexpr const char* configuration_key = "SOFTWARE\\KORVANE\\Tolvex\\9.50\\PL0";

// The POSIX store is a few lines: one larger than this is not read.
inline constexpr std::size_t configuration_store_limit = 64 * 1024;

enum InstallDir { InstallRoot = 0, BinDir = 1, LibDir = 2, HelpDir = 3, IncludeDir = 4, DatDir = 5 };

// Platform part (conf_posix.cc / conf_win32.cc).
class Configuration {
 public:
  Configuration();
  ~Configuration();
  bool open();
  void close();
  std::optional<std::string> installation_path(int sub);
  std::string configured_language();
  bool write(const std::string& instdir, const std::string& language);
  // The last open() or write() found the store larger than
  // configuration_store_limit (write: or that it would be so with the new
  // values): open() read none of it, write() kept none of it.
  bool store_too_large() const { return too_large_; }
  bool required_ok = false;  // require_configuration succeeded once

 private:
  bool open_ = false;
  bool too_large_ = false;
  std::optional<std::string> instdir_;
  std::optional<std::string> language_;
};

// Where the POSIX store lives: $TOLVEX_REGISTRY, else the per-user default.
std::string configuration_store_path();
// Where a run looks for the configuration, in words for the user: the store
// file and how to name another, or the registry key.
std::string configuration_store_description();

void read_language(Run& run);
void require_configuration(Run& run);
void initialise_run(Run& run);
// The name itself when absolute, else the installation directory `sub`
// joined with it; none without a configuration.
std::optional<std::string> installed_file(Run& run, int sub, const std::string& name);
// A new temporary name (make_temp_name), one of the run's temporaries
// (RunFiles); when none can be made the run ends with message 141 and
// status 1.
std::string new_temp_name(Run& run);

}  // namespace tolvex
