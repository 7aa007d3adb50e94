// The part of the installation configuration that is the same on every
// platform: the language at start, the required configuration and the run
// initialisation that follows it.
#include "driver/config/configuration.h"

#include "common/osdep.h"
#include "common/path.h"
#include "common/target_memory.h"
#include "driver/chip/target_layout.h"
#include "driver/core/run.h"
#include "driver/core/run_end.h"

namespace tolvex {

void Configuration::close() {
  open_ = false;
  instdir_.reset();
  language_.reset();
}

std::optional<std::string> Configuration::installation_path(int sub) {
  static constexpr const char* sub_names[] = {nullptr, "bin", "lib", "help", "include", "dat"};
  if (!open() || !instdir_) return std::nullopt;
  if (sub == InstallRoot) return instdir_;
  if (sub < BinDir || sub > DatDir) return std::nullopt;
  return path_join(*instdir_, sub_names[sub]);
}

std::string Configuration::configured_language() {
  if (!open() || !language_) return "ENGLISH";
  return *language_;
}

std::string new_temp_name(Run& run) {
  if (auto name = make_temp_name()) {
    run.files.add_temporary(*name);
    return *name;
  }
  run.diag.alert(Msg::CannotOpenFile, "temporary", temp_directory());
  end_run(1);
}

void read_language(Run& run) {
  run.settings.language = Language::English;
  if (!run.conf.open()) return;
  const std::string language = run.conf.configured_language();
  if (language == "ENGLISH")
    run.settings.language = Language::English;
  else if (language == "FRENCH")
    run.settings.language = Language::French;
  else if (language == "GERMAN")
    run.settings.language = Language::German;
}

void require_configuration(Run& run) {
  if (run.conf.required_ok) return;
  if (run.conf.open()) {
    run.conf.required_ok = true;
    return;
  }
  if (run.conf.store_too_large())
    run.diag.alert(Msg::StoreTooLarge, configuration_store_path(), configuration_store_limit);
  run.diag.print_line("unable to load configuration -- please re-install the compiler");
  run.diag.print_line(
      "to set up the installation: tolvex --setup=DIR, DIR being the directory that holds bin and dat; "
      "the configuration is kept in " +
      configuration_store_description());
  end_run(7);
}

std::optional<std::string> installed_file(Run& run, int sub, const std::string& name) {
  if (path_is_absolute(name)) return name;
  auto dir = run.conf.installation_path(sub);
  if (!dir) return std::nullopt;
  return path_join(*dir, name);
}

void initialise_run(Run& run) {
  BuildState& st = run.state;
  if (st.run_initialised) return;
  st.run_initialised = true;

  // The file and option lists start empty with the record itself.
  run.chip_range_hook = [&run](ChipRecord& chip, MemoryKey key, std::uint32_t lo, std::uint32_t hi) {
    chip_range_to_layout(run, chip, key, lo, hi);
  };
  st.ini_file = installed_file(run, DatDir, "tolvex.ini").value_or("");
  st.system_include_option = "-I" + run.conf.installation_path(IncludeDir).value_or("");
  st.bin_dir = run.conf.installation_path(BinDir);
  st.lib_dir = run.conf.installation_path(LibDir);
  CompileTemporaries& t = run.plan.temporaries;
  for (std::string* name : {&t.preprocessed, &t.parsed, &t.parsed_extra}) *name = new_temp_name(run);
  for (const char* word : {"-DKORVANE_C", "-D__TOLVEX__", "-S1,2,2,4,4,4", "-SP2,2,2,2,2,2,2"})
    st.preprocessor_options.emplace_back(word);
  st.program_space = &space_new(st.memory_spaces, "code", "Program space", 3);
  st.data_space = &space_new(st.memory_spaces, "data", "Data space", 2);
  config_space_init(run);
}

}  // namespace tolvex
