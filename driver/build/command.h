// The command line of one pass run, and running it.
#pragma once

#include <list>
#include <optional>
#include <string>

namespace tolvex {

struct Run;

enum class PassId : int { Srclst = 0, Prep, Cfe, Cgen, Asmb, Lnkr, Hexconv, Fmtconv, Xref, Hexmrg };

// The executable base name of a pass ("srclst", ... "hexmrg").
const char* pass_name(PassId pass);

struct ArgWord {
  std::string text;
  bool settable = false;  // one of the pass's configurable option set
};

class ArgList {
 public:
  explicit ArgList(PassId p) : pass(p) {}
  void add(std::string text) { words.push_back({std::move(text), false}); }
  void add(const char* text) { add(std::string(text)); }
  void add(const std::optional<std::string>& text) {
    if (text) add(*text);
  }
  void add_settable(std::string text) { words.push_back({std::move(text), true}); }
  void add_settable(const char* text) { add_settable(std::string(text)); }
  void add_settable(const std::optional<std::string>& text) {
    if (text) add_settable(*text);
  }
  void insert_front(std::string text) { words.push_front({std::move(text), false}); }

  PassId pass;
  std::list<ArgWord> words;
};

// printf-style formatting of one command word or file name. A result of 4096
// characters or more is message 1145 (an error: a cut name is never used).
std::string format_string(Run& run, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Adds the common words, runs the pass from the installation's bin
// directory and waits for it. True when it ended with status 0, or when
// nothing was to be run (--getoption, --noexec).
bool run_pass(Run& run, ArgList args);

// The --getoption and --setoption steps of run_pass.
// Writes the settable words, one per line, to the pass's option file.
void write_option_file(Run& run, const ArgList& args);
// The lines of the pass's option file as plain words.
ArgList read_option_file(Run& run, PassId pass);
// The words of `from` take the places of the settable words of `args`.
void merge_option_words(ArgList& args, ArgList from);

}  // namespace tolvex
