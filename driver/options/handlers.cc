#include "driver/options/handlers.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>

#include "common/osdep.h"
#include "common/path.h"
#include "driver/chip/chip_file.h"
#include "driver/chip/chip_name_hint.h"
#include "driver/chip/target_layout.h"
#include "driver/config/configuration.h"
#include "driver/core/file_names.h"
#include "driver/core/input_guard.h"
#include "driver/core/lifecycle.h"
#include "driver/core/run.h"
#include "driver/core/run_end.h"
#include "driver/core/run_files.h"
#include "driver/diagnostics/pass_formats.h"
#include "driver/options/option_parser.h"
#include "driver/pipeline/command.h"
#include "driver/reports/map_reader.h"
#include "driver/reports/report_options.h"
#include "driver/reports/summaries.h"

namespace tolvex {
namespace {

using id = OptionId;

// The passes whose option sets --getoption and --setoption can reach.
constexpr int option_file_passes = 8;

// -E: the file that receives all diagnostic output.
void open_error_file(Run& run, const std::string& value) {
  const bool append = !value.empty() && value[0] == '+';
  const std::string name = append ? value.substr(1) : value;
  if (append && name.empty()) return;
  // The error file never replaces or grows a file the run reads or updates.
  if (names_a_file_the_run_reads(run, name)) {
    run.diag.alert(Msg::CannotOpenMessageFile, "error", name);
    return;
  }
  FilePtr file(std::fopen(name.c_str(), append ? "a+" : "w"));
  if (!file) {
    run.diag.alert(Msg::CannotOpenMessageFile, "error", name);
    return;
  }
  run.state.error_file = std::move(file);
}

// --errformat, --warnformat, --msgformat: formats handed to the passes.
void set_pass_format(Run& run, std::optional<std::string>& format, const char* variable,
                     const std::optional<std::string>& value) {
  run.settings.tool_formats = true;
  if (!value) return;
  format = *value;
  set_env(variable, *value);
}

// With `as_build` the map is read into the chip's layout the way a build
// reads its own map.
void show_memory_map(Run& run, const std::string& name, bool as_build) {
  // A directory opens on POSIX but reads as nothing: it is no map file, and
  // an empty map must not pass for a successful report. A device or a pipe
  // would never end, or wait for a writer.
  const bool directory = is_directory(name);
  if (!directory && !readable_as_file(run, name)) return;
  FilePtr map(directory ? nullptr : std::fopen(name.c_str(), "r"));
  if (!map) {
    run.diag.alert(Msg::CannotOpenFile, "map", name);
    return;
  }
  if (as_build) {
    target_layout(run);
    describe_psects(run);
  }
  const MapReading reading = read_map_file(map.get(), run.state.memory_spaces, run.diag);
  if (as_build) {
    // A build that placed the alternative vector table kept its memory out
    // of CODE for the final link.
    const MemoryClass* alt = find_class(run.state.memory_spaces, "ALTVECTOR");
    if (alt && class_used(*alt) != 0) {
      run.target.altvectors_used = true;
      reserve_altvectors(run);
    }
  } else {
    describe_psects(run);
  }
  report_map(report_options(run, MapOf::MapFile), run.state.memory_spaces, run.diag, name, reading);
}

// --memmap: at once, or with --chip once every option is in force (the chip
// comes later in the option order), so that the map is reported against
// the chip's memory as after a build.
void memory_map_option(Run& run, const std::string& name) {
  if (!option_on_command_line(run, OptionId::chip)) {
    show_memory_map(run, name, false);
    return;
  }
  run.state.memmap_file = name;
  set_row_stops(run, false);
}

void size_limit_option(Run& run, const std::string& value) {
  if (std::optional<SizeLimit> limit = parse_size_limit(value))
    run.state.size_limits.push_back(std::move(*limit));
  else
    run.diag.alert(Msg::SizeLimitMalformed, value);
}

// --getoption=APP,file and --setoption=APP,file.
void select_option_file(Run& run, const OptionEntry& row, const std::string& value) {
  const auto comma = value.find(',');
  if (comma == std::string::npos) {
    run.diag.alert(Msg::OptionFileWithoutPass, option_display_name(row));
    return;
  }
  const std::string app = value.substr(0, comma);
  for (int p = 0; p < option_file_passes; ++p) {
    if (std::string_view(pass_name(static_cast<PassId>(p))).find(app) != std::string_view::npos) {
      auto& files = row.id == OptionId::getoption ? run.state.getoption_files : run.state.setoption_files;
      files[static_cast<std::size_t>(p)] = value.substr(comma + 1);
      return;
    }
  }
  run.diag.alert(Msg::NoSuchPass, option_display_name(row));
}

// After a chip name the file does not have: the names it may have meant, as
// a note once the options are done (after 902, which ends the run).
void hint_chip_names(Run& run, const std::string& name) {
  const FilePtr file(std::fopen(run.state.ini_file.c_str(), "rb"));
  if (!file) return;
  const std::vector<std::string> closest = closest_chip_names(name, chip_names(file.get()));
  if (closest.empty()) return;
  std::string list;
  for (const std::string& chip : closest) list += (list.empty() ? "" : ", ") + chip;
  report_after_options(run, [&run, name, list] { run.diag.alert(Msg::ChipNameHint, name, list); });
}

void add_preprocessor_word(Run& run, const char* prefix, const std::string& value) {
  run.state.user_preprocessor_words.push_back(
      {run.options.impl().current_word.value_or(0), prefix + value});
}

// --jobs[=N]: N passes at once, or as many as the machine has processors.
void jobs_option(Run& run, const std::optional<std::string>& value) {
  if (!value) {
    run.settings.jobs = std::max(1u, std::thread::hardware_concurrency());
    return;
  }
  unsigned long n = 0;
  const bool digits = !value->empty() && value->size() <= 6 &&
                      value->find_first_not_of("0123456789") == std::string::npos;
  if (digits) n = std::stoul(*value);
  if (n == 0) {
    run.diag.alert(Msg::UnknownKeyword, *value);
    return;
  }
  run.settings.jobs = static_cast<std::uint32_t>(n);
}

}  // namespace

void driver_option_handler(Run& run, OptionEntry& row, const std::optional<std::string>& value) {
  auto& st = run.state;
  auto& set = run.settings;
  // Rows with a required argument are never called without one.
  const std::string text = value.value_or("");
  switch (row.id) {
    case id::error_file:
      set.tool_formats = true;
      st.deferred_error_file = text;
      break;
    case id::errformat: set_pass_format(run, st.err_format, "KVC_ERR_FORMAT", value); break;
    case id::warnformat: set_pass_format(run, st.warn_format, "KVC_WARN_FORMAT", value); break;
    case id::msgformat: set_pass_format(run, st.msg_format, "KVC_MSG_FORMAT", value); break;
    case id::chipinfo:
      print_chip_list_header();
      chip_list(run, st.ini_file, [](const ChipRecord& chip) { return print_chip_line(chip); });
      break;
    case id::ver: show_banner(run); break;
    case id::memmap: memory_map_option(run, text); break;
    case id::size_limit: size_limit_option(run, text); break;
    case id::size_diff: st.size_diff_file = text; break;
    case id::getoption:
      set.getoption_mode = true;
      set.quiet = true;
      select_option_file(run, row, text);
      break;
    case id::setoption:
      set.setoption_mode = true;
      select_option_file(run, row, text);
      break;
    case id::chip:
      st.chip = chip_lookup(run, st.ini_file, text);
      if (!st.chip) hint_chip_names(run, text);
      break;
    case id::cr:
      set.xref_wanted = true;
      if (value) st.xref_file = *value;
      break;
    case id::symbols:
      set.symbols_wanted = true;
      if (value) st.symbol_file = *value;
      break;
    case id::linker: st.linker_options.push_back(text); break;
    case id::output_file:
      set_output_file(run, text);
      st.output_named = true;
      break;
    case id::outdir:
      // A directory that does not exist is not made: the files go to the
      // current directory, and the user is told so.
      if (is_directory(text))
        st.outdir = text;
      else
        run.diag.alert(Msg::OutdirMissing, text);
      break;
    case id::strict:
      run.diag.alert(Msg::StrictChecking, option_display_name(row));
      set.strict = true;
      break;
    case id::pre: st.preprocess_only = true; break;
    case id::depfile:
      st.dependency_files = true;
      st.dependency_file_name = value;
      break;
    case id::compdb: st.compile_database = text; break;
    case id::sarif:
      // The log is an output like any other and never replaces an input.
      // Its row comes before every other, so nothing has been done yet.
      if (const auto in = run.files.input_named(st.file_arguments, text))
        run.diag.fatal(Msg::WouldOverwriteInput, text, st.file_arguments[*in]);
      st.sarif_file = text;
      break;
    case id::jobs: jobs_option(run, value); break;
    case id::define: add_preprocessor_word(run, "-D", text); break;
    case id::undefine: add_preprocessor_word(run, "-U", text); break;
    case id::include: add_preprocessor_word(run, "-I", text); break;
    case id::map:
    case id::mapfile:
      st.map_requested = true;
      if (value) st.requested_map_file = *value;
      break;
    default: break;
  }
}

void open_deferred_error_file(Run& run) {
  if (auto value = std::exchange(run.state.deferred_error_file, std::nullopt)) open_error_file(run, *value);
}

// Once the store is written, the new installation's catalogue words the
// confirmation, also on a machine that had no configuration (and so no
// catalogue) before.
static void adopt_installed_catalogue(Run& run) {
  const auto dat = run.conf.installation_path(DatDir);
  if (!dat) return;
  const auto path = path_join(*dat, catalogue_file_name(run.settings.language));
  if (!path || !file_exists(*path)) return;
  if (run.settings.language == Language::French || run.settings.language == Language::German) {
    if (auto english = path_join(*dat, "eng_msgs.txt"); english && file_exists(*english))
      run.diag.set_english_catalogue(*english);
  }
  run.diag.open_catalogue(*path);
}

// What a directory lacks to be an installation (the English catalogue, the
// directory of the passes), none when it has both: every run after --setup
// needs them, so a wrong directory is refused before it is written.
static std::optional<std::string> missing_from_installation(const std::string& dir) {
  const std::string catalogue = path_join("dat", "eng_msgs.txt").value_or("dat");
  auto in_dir = [&dir](const std::string& name) { return path_join(dir, name).value_or(name); };
  if (!file_exists(in_dir(catalogue)) || is_directory(in_dir(catalogue))) return catalogue;
  if (!is_directory(in_dir("bin"))) return std::string("bin");
  return std::nullopt;
}

void setup_handler(Run& run, OptionEntry&, const std::optional<std::string>& value) {
  show_banner(run);
  const std::string dir = value.value_or("");
  if (!is_directory(dir)) {
    run.diag.alert(Msg::SetupNotADirectory, dir);
    run.diag.alert(Msg::SetupFailed);
    end_run(8, /*cleanup=*/false);
  }
  if (const auto missing = missing_from_installation(dir)) {
    run.diag.alert(Msg::SetupNotAnInstallation, dir, *missing);
    run.diag.alert(Msg::SetupFailed);
    end_run(8, /*cleanup=*/false);
  }
  const char* language = run.settings.language == Language::French   ? "FRENCH"
                         : run.settings.language == Language::German ? "GERMAN"
                                                                     : "ENGLISH";
  const bool written = run.conf.write(dir, language);
  // A store too large to read is replaced by a fresh one: the user learns
  // that its old contents are gone (or, when even that failed, why).
  const bool too_large = run.conf.store_too_large();
  if (written) adopt_installed_catalogue(run);
  if (too_large) run.diag.alert(Msg::StoreTooLarge, configuration_store_path(), configuration_store_limit);
  if (written) {
    run.diag.alert(Msg::SetupCompleted);
    end_run(0, /*cleanup=*/false);
  }
  run.diag.alert(Msg::SetupFailed);
  end_run(8, /*cleanup=*/false);
}

void memory_range_handler(Run& run, OptionEntry& row, const std::optional<std::string>& value) {
  if (value) memory_range_option(run, row.id == OptionId::rom ? RangeTarget::Rom : RangeTarget::Ram, *value);
}

void memory_model_handler(Run& run, OptionEntry&, const std::optional<std::string>& value) {
  run.settings.memory_model = MemoryModel::Small;
  if (!value || value->empty()) {
    run.diag.alert(Msg::UnknownMemoryModel, "");
    return;
  }
  switch ((*value)[0]) {
    case 'L':
    case 'l': run.settings.memory_model = MemoryModel::Large; break;
    case 'S':
    case 's': break;
    default: run.diag.alert(Msg::UnknownMemoryModel, std::string(1, (*value)[0])); break;
  }
}

void reload_catalogue_hook(Run& run, OptionEntry&, const std::optional<std::string>&) {
  choose_catalogue(run, true);
}

void configure_hook(Run& run, OptionEntry&, const std::optional<std::string>&) {
  require_configuration(run);
  install_interrupt_handler();
  initialise_run(run);
  choose_catalogue(run, false);
}

void ide_formats_hook(Run& run, OptionEntry&, const std::optional<std::string>&) {
  auto& st = run.state;
  auto& set = run.settings;
  if (set.ide == Ide::Korvide) {
    set.symbols_wanted = true;
    set.tool_formats = true;
    export_korvide_formats(run);
    run.diag.set_message_formats(st.err_format->c_str(), st.warn_format->c_str(), st.msg_format->c_str());
    run.diag.set_custom_format_mode(true);
    set.quiet = true;
  } else if (set.ide == Ide::Gcc) {
    // The driver's own messages read as the passes' do. Unlike -Q the mode
    // keeps the memory maps: it only leaves out the banner and the source
    // names, noise between the messages (banner_hook, build_all).
    set.tool_formats = true;
    export_gcc_formats(run);
    run.diag.set_message_formats(st.err_format->c_str(), st.warn_format->c_str(), st.msg_format->c_str());
    run.diag.set_custom_format_mode(true);
  } else if (set.ide == Ide::Mplab) {
    set.symbols_wanted = true;
    set.tool_formats = true;
    st.err_format = "Error[%n] %f %l : %s";
    st.warn_format = "Warning[%n] %f %l : %s";
    set_env("KVC_ERR_FORMAT", *st.err_format);
    set_env("KVC_WARN_FORMAT", *st.warn_format);
  }
}

void banner_hook(Run& run, OptionEntry&, const std::optional<std::string>&) {
  if (run.settings.ide != Ide::Gcc) show_banner(run);
}

void warning_threshold_hook(Run& run, OptionEntry&, const std::optional<std::string>&) {
  run.diag.set_warning_threshold(run.settings.warn_level);
}

void memmap_report_hook(Run& run, OptionEntry&, const std::optional<std::string>&) {
  if (!run.state.memmap_file) return;
  show_memory_map(run, *run.state.memmap_file, true);
  set_row_stops(run, true);
}

void chip_required_hook(Run& run, OptionEntry&, const std::optional<std::string>&) {
  if (!run.state.chip) run.diag.alert(Msg::NoChipSelected, "TOLVEX");
}

void error_limit_hook(Run& run, OptionEntry&, const std::optional<std::string>&) {
  if (run.settings.max_errors != 0) run.diag.set_error_limit(run.settings.max_errors);
}

}  // namespace tolvex
