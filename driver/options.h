// The option table and the command-line parser over it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tolvex {

struct Run;

// The run's copy of the option table: the rows in processing order with
// their occurrence counts and default marks. Filled from the static table by
// the options module.
class OptionTable {
 public:
  OptionTable();
  ~OptionTable();
  OptionTable(const OptionTable&) = delete;
  OptionTable& operator=(const OptionTable&) = delete;

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// Processes the argument words (words[0] is the program name) against the
// option table in priority order; file words go to on_file last. Returns
// true when an option that stops the run was processed.
bool parse_options(Run& run, std::vector<std::string> words,
                   const std::function<void(const std::string&)>& on_file,
                   const char* program_name);

// The start values of --runtime, --summary, --opt, --char and --output,
// stored through the table so that the default marks are set.
void apply_start_defaults(Run& run);

}  // namespace tolvex
