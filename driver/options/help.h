// Help output: the list of all options and the page of one option.
#pragma once

#include <optional>
#include <string>

namespace tolvex {

struct Run;
struct OptionEntry;

// row is the --help row, or none for the -NAME=help shortcut; option_text
// names the option whose page is wanted (none: the full list).
void show_help(Run& run, const OptionEntry* row, const std::optional<std::string>& option_text);
// The handler of the --help row.
void help_option_handler(Run& run, OptionEntry& row, const std::optional<std::string>& value);
// The usage form of a row: "-Nnumber", "-G<argument>", "--chip=argument",
// "--warn<=argument>", "--nodel".
std::string option_synopsis(const OptionEntry& row);

}  // namespace tolvex
