// One pass run as a value: the pass, the program, the words it is given
// and the files it reads and writes. The pass builders make commands from
// the run's state without changing it; a CommandRunner runs them.
#pragma once

#include <cstddef>
#include <list>
#include <optional>
#include <string>
#include <vector>

namespace tolvex {

struct Run;

enum class PassId : int { Srclst = 0, Prep, Cfe, Cgen, Asmb, Lnkr, Hexconv, Fmtconv, Xref, Hexmrg };
inline constexpr int pass_count = 10;

// The executable base name of a pass ("srclst", ... "hexmrg").
const char* pass_name(PassId pass);

// A word formatted printf-style into a buffer of 4096 characters. A longer
// result is cut, and a cut word never reaches a pass (message 1145).
struct Word {
  std::string text;
  bool cut = false;
};
Word format_word(const char* format, ...) __attribute__((format(printf, 1, 2)));

struct CommandWord {
  std::string text;
  bool settable = false;  // one of the pass's configurable option set
  bool cut = false;
};

class Command {
 public:
  explicit Command(PassId p) : pass(p) {}

  void add(std::string text) { words.push_back({std::move(text), false, false}); }
  void add(const char* text) { add(std::string(text)); }
  void add(const std::optional<std::string>& text) {
    if (text) add(*text);
  }
  void add(Word word) { words.push_back({std::move(word.text), false, word.cut}); }
  void add_settable(std::string text) { words.push_back({std::move(text), true, false}); }
  void add_settable(Word word) { words.push_back({std::move(word.text), true, word.cut}); }
  void insert_front(std::string text) { words.push_front({std::move(text), false, false}); }

  void reads(const std::string& file) { inputs.push_back(file); }
  void writes(const std::string& file) { outputs.push_back(file); }
  // A file the pass adds to (the raw cross-reference data every parser of
  // the run appends to): an output, written in place and never undone.
  void appends(const std::string& file) {
    outputs.push_back(file);
    appended.push_back(file);
  }

  // The words cut by format_word, in order.
  std::size_t cut_words() const;
  // The pass's own words as plain text.
  std::vector<std::string> texts() const;

  PassId pass;
  // The installation's program, none when the installation has no bin
  // directory to start it from.
  std::optional<std::string> program;
  // The words before the pass's own: the program-name word ("prep.exe"),
  // the warning level, the message catalogue and the error limit.
  std::vector<Word> common;
  std::list<CommandWord> words;
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
  std::vector<std::string> appended;  // of the outputs
};

// A command for the pass with its program and common words from the run.
Command new_command(const Run& run, PassId pass);

// The argument vector a command is started with: the common words, then
// the pass's own.
std::vector<std::string> command_argv(const Command& command);
// The program as it is started, or the pass's bare name without one.
std::string command_program(const Command& command);

}  // namespace tolvex
