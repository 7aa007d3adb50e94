// The command-line parser over the option table.
//
// A run works on its own copy of the table (Run::options): the rows are
// sorted into processing order there, and the occurrence counts and the
// default marks of the keyword rows belong to that run alone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/options/option_table.h"

namespace tolvex {

struct Run;

// One row of a run's table: the static row with what belongs to the run.
struct OptionEntry : OptionSpec {
  std::span<ChoiceEntry> choices;  // the run's copy of the keyword table
  int count = 0;                   // occurrences processed in this run
  std::size_t table_position = 0;  // keeps table order among equal priorities
};

// The run's copy of the option table: the rows in processing order with
// their occurrence counts and default marks.
class OptionTable {
 public:
  OptionTable();
  ~OptionTable();
  OptionTable(const OptionTable&) = delete;
  OptionTable& operator=(const OptionTable&) = delete;

  struct Impl {
    std::vector<OptionEntry> rows;
    std::array<std::vector<ChoiceEntry>, choice_table_count> choices;
    bool sorted = false;
    // Index on the command line of the word being processed (none for
    // hooks): -D, -U and -I remember where they stood.
    std::optional<std::size_t> current_word;
    // The words being parsed, as settled (command files read).
    std::vector<std::string> words;
    // A handler's word on whether the row being processed stops the run
    // this time, instead of its flags.
    std::optional<bool> stop_override;
    // Reports on the whole command line, given once the rows are done
    // (report_after_options).
    std::vector<std::function<void()>> after_options;
  };
  Impl& impl() { return *impl_; }
  std::vector<OptionEntry>& rows() { return impl_->rows; }

 private:
  std::unique_ptr<Impl> impl_;
};

// Processes the argument words (words[0] is the program name) against the
// option table in priority order; file words go to on_file last. Returns
// true when an option that stops the run was processed. Words that match no
// row are reported (message 168) once every row has run, then the reports
// of report_after_options; both also when a message ends the run among the
// rows (a fatal one, not the error limit), and neither when an option stops
// it.
bool parse_options(Run& run, std::vector<std::string> words,
                   const std::function<void(const std::string&)>& on_file,
                   const char* program_name);

// The start values of --runtime, --summary, --opt, --char and --output,
// stored through the table so that the default marks are set.
void apply_start_defaults(Run& run);

// One occurrence of an option (or one hook call). Returns whether the row
// stops the run.
bool process_option(Run& run, OptionEntry& row, const std::optional<std::string>& value);

// Stores value into the row's field and marks the keyword rows of its
// single bits as the defaults.
void set_option_value(Run& run, OptionEntry& row, std::uint32_t value);

// Called by a handler: `report` gives a note on the command line after the
// unknown words, when the rows are done or a message ends the run among
// them (the chips an unknown --chip may have meant, after message 902).
void report_after_options(Run& run, std::function<void()> report);

// Called by a handler: the row being processed stops the run this time, or
// does not, whatever its flags say (--memmap waits for --chip).
void set_row_stops(Run& run, bool stops);
// Whether a word of the command line being parsed is an occurrence of the
// row with that id; false outside parse_options.
bool option_on_command_line(Run& run, OptionId id);

// "-X" for a one-letter name, "--name" otherwise.
std::string option_display_name(const OptionEntry& row);

// The first row with that id (hook rows, id 0, are never found).
OptionEntry* find_option(OptionTable& table, OptionId id);
// The first named row whose name equals name ignoring case.
OptionEntry* find_option_by_name(OptionTable& table, std::string_view name);

// What "all" stands for in a keyword table: every bit but those of the rows
// outside "all".
std::uint32_t all_keyword_bits(std::span<const ChoiceEntry> choices);
// The bit set or value of a keyword list; message 923 for a token that
// matches nothing. `single` takes only the first token and no signs.
std::uint32_t parse_keyword_list(Run& run, std::span<const ChoiceEntry> choices,
                                 const std::optional<std::string>& value, bool single);

// Whether two keywords are the same ignoring case. Letters outside ASCII
// compare equal whether written in UTF-8 or in Latin-1, so "Français"
// matches from a terminal of either kind.
bool keyword_equal(std::string_view a, std::string_view b);
// Whether token equals one of the ";"-separated keywords.
bool keyword_matches(std::string_view keywords, std::string_view token);

}  // namespace tolvex
