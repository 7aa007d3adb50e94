// The actions of the options that need more than storing a value, and the
// hook rows that tie option processing to the rest of start-up.
#pragma once

#include <optional>
#include <string>

namespace tolvex {

struct Run;
struct OptionEntry;

// Serves most Handler rows; dispatches on the row's id.
void driver_option_handler(Run& run, OptionEntry& row, const std::optional<std::string>& value);
// --setup=DIR: writes the installation configuration and ends the process.
void setup_handler(Run& run, OptionEntry& row, const std::optional<std::string>& value);
// --rom, --ram.
void memory_range_handler(Run& run, OptionEntry& row, const std::optional<std::string>& value);
// -B: the memory model.
void memory_model_handler(Run& run, OptionEntry& row, const std::optional<std::string>& value);

// The -E file of the gcc message mode, opened only once the options are
// known to be free of errors (the run writes nothing before then).
// Opens the -E file once every option is known: message 378 when it cannot
// be opened or names a file the run reads or updates.
void open_deferred_error_file(Run& run);

// Hooks, in processing order.
void reload_catalogue_hook(Run& run, OptionEntry& row, const std::optional<std::string>& value);
void configure_hook(Run& run, OptionEntry& row, const std::optional<std::string>& value);
void ide_formats_hook(Run& run, OptionEntry& row, const std::optional<std::string>& value);
void banner_hook(Run& run, OptionEntry& row, const std::optional<std::string>& value);
void warning_threshold_hook(Run& run, OptionEntry& row, const std::optional<std::string>& value);
void chip_required_hook(Run& run, OptionEntry& row, const std::optional<std::string>& value);
void error_limit_hook(Run& run, OptionEntry& row, const std::optional<std::string>& value);
// A --memmap that waited for --chip: the report, then the run stops.
void memmap_report_hook(Run& run, OptionEntry& row, const std::optional<std::string>& value);

}  // namespace tolvex
