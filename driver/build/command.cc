// Formatting of command words, the pass table and the pass runner.
#include "driver/build/command.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/osdep.h"
#include "driver/config/configuration.h"
#include "driver/core/run.h"
#include "driver/core/run_end.h"

namespace tolvex {

namespace {

constexpr std::size_t format_buffer_size = 4096;

constexpr std::array<const char*, pass_count> pass_names = {
    "srclst", "prep", "cfe", "cgen", "asmb", "lnkr", "hexconv", "fmtconv", "xref", "hexmrg"};

std::size_t pass_index(PassId pass) { return static_cast<std::size_t>(pass); }

// Longest piece of an option file that becomes one word.
constexpr std::size_t option_line_limit = 255;

bool holds_cut_word(const Run& run, const ArgList& args) {
  if (run.state.cut_words.empty()) return false;
  return std::any_of(args.words.begin(), args.words.end(), [&](const ArgWord& w) {
    return std::find(run.state.cut_words.begin(), run.state.cut_words.end(), w.text) !=
           run.state.cut_words.end();
  });
}

// The -V line: the program, then the words after the program-name word.
void echo_command(const std::string& program, const std::vector<std::string>& argv) {
  std::string line = quote_for_shell(program);
  for (std::size_t i = 1; i < argv.size(); ++i) {
    line += ' ';
    line += quote_for_shell(argv[i]);
  }
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

const char* pass_name(PassId pass) { return pass_names.at(pass_index(pass)); }

std::string format_string(Run& run, const char* format, ...) {
  std::array<char, format_buffer_size> buffer{};
  std::va_list ap;
  va_start(ap, format);
  const int needed = std::vsnprintf(buffer.data(), buffer.size(), format, ap);
  va_end(ap);
  if (needed < 0) return std::string();
  std::string result(buffer.data());
  if (static_cast<std::size_t>(needed) >= format_buffer_size) {
    // Remembered so that no pass is ever given the cut text.
    run.state.cut_words.push_back(result);
    run.diag.alert(Msg::WordCut);
  }
  return result;
}

void write_option_file(Run& run, const ArgList& args) {
  const auto& name = run.state.option_files.at(pass_index(args.pass));
  if (!name) return;
  FilePtr file(std::fopen(name->c_str(), "w+"));
  if (!file) {
    run.diag.fatal(Msg::CannotOpenOptionFile, *name, pass_name(args.pass));
  }
  for (const auto& w : args.words)
    if (w.settable) std::fprintf(file.get(), "%s\n", w.text.c_str());
}

ArgList read_option_file(Run& run, PassId pass) {
  ArgList from(pass);
  const auto& name = run.state.option_files.at(pass_index(pass));
  if (!name) return from;
  FilePtr file(std::fopen(name->c_str(), "r"));
  if (!file) {
    run.diag.fatal(Msg::CannotOpenOptionFile, *name, pass_name(pass));
  }
  std::string line;
  bool pending = false;  // a line has begun and not been ended yet
  int c;
  auto flush = [&] {
    for (std::size_t at = 0;; at += option_line_limit) {
      from.add(line.substr(at, option_line_limit));
      if (at + option_line_limit >= line.size()) break;
    }
    line.clear();
  };
  while ((c = std::fgetc(file.get())) != EOF) {
    if (c == '\n') {
      flush();
      pending = false;
    } else {
      line += static_cast<char>(c);
      pending = true;
    }
  }
  // A directory opens for reading here, but reading it fails: no file.
  if (std::ferror(file.get())) {
    run.diag.fatal(Msg::CannotOpenOptionFile, *name, pass_name(pass));
  }
  if (pending) flush();
  return from;
}

void merge_option_words(ArgList& args, ArgList from) {
  auto last_replaced = args.words.end();
  for (auto it = args.words.begin(); it != args.words.end();) {
    if (!it->settable) {
      ++it;
      continue;
    }
    if (from.words.empty()) {
      it = args.words.erase(it);
      continue;
    }
    it->text = std::move(from.words.front().text);
    from.words.pop_front();
    last_replaced = it;
    ++it;
  }
  for (auto& w : from.words) w.settable = false;
  if (last_replaced == args.words.end())
    args.words.splice(args.words.begin(), from.words);
  else
    args.words.splice(std::next(last_replaced), from.words);
}

bool run_pass(Run& run, ArgList args) {
  const std::size_t p = pass_index(args.pass);
  // A word cut by message 1145 would name the wrong file: the pass never
  // sees it.
  if (holds_cut_word(run, args)) {
    ++run.state.failed_passes;
    return false;
  }

  if (run.settings.getoption_mode) {
    if (run.state.option_files.at(p)) write_option_file(run, args);
    return true;
  }
  if (run.settings.setoption_mode && run.state.option_files.at(p))
    merge_option_words(args, read_option_file(run, args.pass));

  if (run.settings.max_errors != 0) args.insert_front(format_string(run, "--emax=%d", run.settings.max_errors));
  const auto& catalogue = run.diag.catalogue_path();
  args.insert_front(format_string(run, "--edf=%s", catalogue ? catalogue->c_str() : ""));
  if (run.state.warn_option) args.insert_front(*run.state.warn_option);
  args.insert_front(format_string(run, "%s.exe", pass_name(args.pass)));
  if (holds_cut_word(run, args)) {
    ++run.state.failed_passes;
    return false;
  }

  const auto program = installed_file(run, BinDir, pass_name(args.pass));
  const std::string path = program ? *program : std::string(pass_name(args.pass));

  std::vector<std::string> words;
  words.reserve(args.words.size());
  for (const auto& w : args.words) words.push_back(w.text);
  // The echo quotes the plain words once, for the shell; the child gets
  // them prepared for its command line.
  if (run.settings.verbose) echo_command(path, words);
  std::vector<std::string> argv;
  argv.reserve(words.size());
  for (const auto& w : words) argv.push_back(quote_if_spaces(w));
  if (run.settings.noexec) return true;

  // An interrupt that came between two passes stops the run before the next.
  if (interrupted()) end_run(2);
  std::fflush(stdout);
  std::fflush(stderr);
  SpawnResult result;
  if (program) {
    result = spawn_wait(path, argv);
  } else {
    // No installation directory: there is no program to start.
    result.status = -1;
    result.error = std::strerror(ENOENT);
  }
  if (interrupted()) end_run(2);

  if (result.status == -1) run.diag.alert(Msg::CannotRunPass, path, result.error);
  if (result.status != 0) {
    ++run.state.failed_passes;
    if (!run.settings.tool_formats) run.diag.alert(Msg::PassFailed, result.status);
  }
  return result.status == 0;
}

}  // namespace tolvex
