#include "driver/options/help.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string_view>
#include <vector>

#include "driver/core/lifecycle.h"
#include "driver/options/option_parser.h"
#include "driver/core/run.h"

namespace tolvex {
namespace {

void out(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// Left-justified in width columns; a UTF-8 letter takes one column.
std::string padded(std::string_view text, std::size_t width) {
  std::size_t columns = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++columns;
  }
  std::string s(text);
  if (columns < width) s.append(width - columns, ' ');
  return s;
}

bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

void print_page(const OptionEntry& row) {
  std::string head = option_display_name(row);
  if (row.help && row.help->title) head += std::string(": ") + row.help->title;
  out(head + "\n\n");
  if (row.help && row.help->text && row.help->text[0] != '\0') out(std::string(row.help->text) + "\n");

  const char* heading = nullptr;
  switch (row.kind) {
    case OptionKind::ChoiceSet: heading = "This option may have any of the following arguments:"; break;
    case OptionKind::SingleChoice: heading = "This option may have one of the following arguments:"; break;
    case OptionKind::NamedValue: heading = "The argument to this option must be one of the following:"; break;
    default: return;
  }
  out(std::string(heading) + "\n\n");
  for (const ChoiceEntry& c : row.choices) {
    out(std::string(" ") + (c.is_default ? '*' : ' ') + "  " + padded(c.keywords, 20) + " " + c.description + "\n");
  }
  out("\n");
  if (row.kind == OptionKind::ChoiceSet) {
    // Keywords outside "all" are named, so that "all" keeps its old meaning.
    std::string but;
    for (const ChoiceEntry& c : row.choices)
      if (c.outside_all) but += std::string(but.empty() ? " but " : ", ") + c.keywords;
    out("    " + padded("all", 20) + " All of the above" + but + "\n");
    out("    " + padded("none", 20) + " None of the above\n");
    out("    " + padded("default", 20) + " Default values (*)\n\n");
  } else if (row.kind == OptionKind::SingleChoice) {
    out("    " + padded("default", 20) + " Default value (*)\n\n");
  }
}

void print_list(Run& run, const OptionEntry* help_row) {
  std::vector<const OptionEntry*> listed;
  for (const OptionEntry& row : run.options.rows()) {
    if (row.name && row.help) listed.push_back(&row);
  }
  std::sort(listed.begin(), listed.end(), [](const OptionEntry* a, const OptionEntry* b) {
    return std::string_view(a->name) < std::string_view(b->name);
  });

  out("\nCompiler Options:\n\n\n");
  for (const OptionEntry* row : listed) {
    const char* marker = (row->flags & StopsRun) ? "!" : "";
    char line[128];
    std::snprintf(line, sizeof line, " %-2s  ", marker);
    out(line);
    out(" " + padded(option_synopsis(*row), 30) + " " + (row->help->title ? row->help->title : "") + "\n");
  }
  out("\n");
  const std::string help_name = help_row ? option_display_name(*help_row) : "--help";
  out(" ! Compilation stops after processing this option\n\n"
      "Help for a specific option can be obtained by specifying an argument to " +
      help_name + ".\n\n");
}

}  // namespace

std::string option_synopsis(const OptionEntry& row) {
  std::string s = option_display_name(row);
  const bool optional = (row.flags & ArgOptional) != 0;
  if (!(row.flags & (ArgRequired | ArgOptional))) return s;
  if (optional) s += "<";
  if (!row.is_short()) s += "=";
  s += row.kind == OptionKind::Number ? "number" : "argument";
  if (optional) s += ">";
  return s;
}

void show_help(Run& run, const OptionEntry* row, const std::optional<std::string>& option_text) {
  show_banner(run);
  out("\n");
  if (option_text) {
    std::string_view text = *option_text;
    while (!text.empty() && !is_name_char(text.front())) text.remove_prefix(1);
    std::size_t n = 0;
    // A dash inside a name (--size-limit) belongs to it.
    while (n < text.size() && (is_name_char(text[n]) || text[n] == '-')) ++n;
    if (const OptionEntry* found = find_option_by_name(run.options, text.substr(0, n))) {
      print_page(*found);
      std::fflush(stdout);
      return;
    }
    out("Bad option: " + std::string(text) + "\n");
  }
  print_list(run, row);
  std::fflush(stdout);
}

void help_option_handler(Run& run, OptionEntry& row, const std::optional<std::string>& value) {
  show_help(run, &row, value);
}

}  // namespace tolvex
