#include "driver/options/argument_source.h"

#include "common/osdep.h"
#include "driver/core/input_guard.h"
#include "driver/core/run.h"
#include "driver/core/run_end.h"

namespace tolvex {

std::vector<std::string> getargs(Run& run, std::FILE* in, bool terminal, const char* program_name) {
  std::vector<std::string> words{""};
  words.reserve(100);
  std::string word;
  bool in_word = false;
  bool too_long = false;
  int quote = 0;

  auto prompt = [&] {
    if (!terminal) return;
    std::fprintf(stderr, "%s> ", program_name ? program_name : "");
    std::fflush(stderr);
  };
  auto append = [&](int c) {
    in_word = true;
    if (word.size() < max_word_length) {
      word.push_back(static_cast<char>(c));
    } else if (!too_long) {
      too_long = true;  // the rest of the word is dropped
      run.diag.alert(Msg::CommandWordTooLong, 0);
    }
  };
  auto finish_word = [&] {
    if (in_word) words.push_back(std::move(word));
    word.clear();
    in_word = false;
    too_long = false;
  };
  // A line end is "\n", or "\r\n" as written by DOS editors.
  auto line_end_follows = [&](int c) {
    if (c == '\n') return true;
    if (c != '\r') return false;
    const int next = std::getc(in);
    if (next == '\n') return true;
    if (next != EOF) std::ungetc(next, in);
    return false;
  };

  prompt();
  for (int c; (c = std::getc(in)) != EOF;) {
    if (terminal && c == '\\') {
      const int next = std::getc(in);
      if (line_end_follows(next)) {
        prompt();
        continue;
      }
      if (next != EOF) std::ungetc(next, in);
    }
    const bool line_end = line_end_follows(c);
    if (line_end) {
      if (terminal) break;  // one line at a time from a terminal
      c = '\n';
    }
    if (quote != 0) {
      if (c == quote) {
        quote = 0;
      } else {
        append(c);
      }
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      in_word = true;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n') {
      finish_word();
      continue;
    }
    append(c);
  }
  finish_word();
  return words;
}

std::vector<std::string> settle_arguments(Run& run, std::vector<std::string> words, const char* program_name) {
  if (words.size() <= 1) return getargs(run, stdin, stdin_is_terminal(), program_name);

  for (std::size_t i = 1; i < words.size(); ++i) {
    if (words[i].empty() || words[i][0] != '@') continue;
    const std::string name = words[i].substr(1);
    // Without a readable command file there are no words to go on with.
    if (name.empty()) {
      run.diag.fatal(Msg::CommandFileNameMissing);
    }
    // The file's words take the place of the whole command line: the user
    // learns which words of it count for nothing ("@proj.opt -DLEDS=8", or
    // a source named "@x.c" among "*.c").
    std::string dropped;
    for (std::size_t k = 1; k < words.size(); ++k) {
      if (k == i) continue;
      if (!dropped.empty()) dropped += ' ';
      dropped += quote_for_shell(words[k]);
    }
    if (!dropped.empty()) run.diag.alert(Msg::CommandLineWordsDropped, name, dropped);
    // A directory opens on POSIX but yields no words: it is no command
    // file. A FIFO would wait for a writer, a device never end.
    const bool directory = is_directory(name);
    if (!directory && !readable_as_file(run, name)) end_run(1);
    FilePtr file(directory ? nullptr : std::fopen(name.c_str(), "r"));
    if (!file) {
      run.diag.alert(Msg::CannotOpenFile, "command", name);
      end_run(1);
    }
    run.state.command_file = name;
    return getargs(run, file.get(), false, program_name);
  }
  return words;
}

}  // namespace tolvex
