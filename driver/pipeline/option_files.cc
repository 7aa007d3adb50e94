#include "driver/pipeline/option_files.h"

#include <cstdio>
#include <iterator>
#include <string>

#include "common/replacing_file.h"
#include "driver/core/run.h"

namespace tolvex {
namespace {

// Longest piece of an option file that becomes one word.
constexpr std::size_t option_line_limit = 255;

std::size_t index(PassId pass) { return static_cast<std::size_t>(pass); }

}  // namespace

void write_option_file(Run& run, const Command& command) {
  const auto& name = run.state.getoption_files.at(index(command.pass));
  if (!name) return;
  // The file takes its place whole, or the old one stays.
  std::optional<ReplacingFile> file = ReplacingFile::create(*name, FileMode::Text);
  if (!file) run.diag.fatal(Msg::CannotOpenOptionFile, *name, pass_name(command.pass));
  for (const auto& w : command.words)
    if (w.settable) std::fprintf(file->file(), "%s\n", w.text.c_str());
  if (!file->commit()) run.diag.fatal(Msg::CannotOpenOptionFile, *name, pass_name(command.pass));
}

Command read_option_file(Run& run, PassId pass) {
  Command from(pass);
  const auto& name = run.state.setoption_files.at(index(pass));
  if (!name) return from;
  FilePtr file(std::fopen(name->c_str(), "r"));
  if (!file) run.diag.fatal(Msg::CannotOpenOptionFile, *name, pass_name(pass));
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
  if (std::ferror(file.get())) run.diag.fatal(Msg::CannotOpenOptionFile, *name, pass_name(pass));
  if (pending) flush();
  return from;
}

void merge_option_words(Command& command, Command from) {
  auto& words = command.words;
  auto last_replaced = words.end();
  for (auto it = words.begin(); it != words.end();) {
    if (!it->settable) {
      ++it;
      continue;
    }
    if (from.words.empty()) {
      it = words.erase(it);
      continue;
    }
    it->text = std::move(from.words.front().text);
    it->cut = false;
    from.words.pop_front();
    last_replaced = it;
    ++it;
  }
  for (auto& w : from.words) w.settable = false;
  if (last_replaced == words.end())
    words.splice(words.begin(), from.words);
  else
    words.splice(std::next(last_replaced), from.words);
}

}  // namespace tolvex
