#include "driver/options/option_parser.h"

#include <algorithm>
#include <utility>

#include "common/text.h"
#include "driver/core/run.h"
#include "driver/core/run_end.h"
#include "driver/options/argument_source.h"
#include "driver/options/gcc_habits.h"
#include "driver/options/help.h"

namespace tolvex {

OptionTable::OptionTable() : impl_(std::make_unique<Impl>()) {
  Impl& t = *impl_;
  for (std::size_t i = 0; i < choice_table_count; ++i) {
    auto table = static_cast<ChoiceTable>(i);
    if (table == ChoiceTable::COptimisations) continue;  // a view of Optimisations
    auto rows = static_choice_table(table);
    t.choices[i].assign(rows.begin(), rows.end());
  }
  const auto opt_rows = static_choice_table(ChoiceTable::OptimisationKeywords);
  const auto copt_rows = static_choice_table(ChoiceTable::COptimisations);
  const auto copt_first = static_cast<std::size_t>(copt_rows.data() - opt_rows.data());

  auto run_copy = [&](ChoiceTable table) -> std::span<ChoiceEntry> {
    if (table == ChoiceTable::None) return {};
    if (table == ChoiceTable::COptimisations) {
      auto& opt = t.choices[static_cast<std::size_t>(ChoiceTable::OptimisationKeywords)];
      return std::span<ChoiceEntry>(opt).subspan(copt_first, copt_rows.size());
    }
    return t.choices[static_cast<std::size_t>(table)];
  };

  for (const OptionSpec& entry : static_option_table())
    t.rows.push_back(OptionEntry{entry, run_copy(entry.keywords), 0, t.rows.size()});
}

OptionTable::~OptionTable() = default;

namespace {

// One letter of a keyword as a Latin-1 code, lower case. A UTF-8 sequence
// for a Latin-1 letter gives the same code as the Latin-1 byte.
unsigned next_letter(std::string_view s, std::size_t& i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned c = byte(i++);
  if ((c == 0xC2 || c == 0xC3) && i < s.size() && (byte(i) & 0xC0) == 0x80) {
    c = ((c & 0x1F) << 6) | (byte(i++) & 0x3F);
  }
  if (c >= 'A' && c <= 'Z') return c + 0x20;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  return c;
}

void store(Run& run, const OptionEntry& row, std::uint32_t value) {
  if (row.field) row.field.store(run.settings, value);
}

std::uint32_t load(const Run& run, const OptionEntry& row) {
  return row.field ? row.field.load(run.settings) : 0;
}

}  // namespace

bool keyword_equal(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (next_letter(a, i) != next_letter(b, j)) return false;
  }
  return i == a.size() && j == b.size();
}

bool keyword_matches(std::string_view keywords, std::string_view token) {
  while (true) {
    const auto semi = keywords.find(';');
    if (keyword_equal(keywords.substr(0, semi), token)) return true;
    if (semi == std::string_view::npos) return false;
    keywords.remove_prefix(semi + 1);
  }
}

std::string option_display_name(const OptionEntry& row) {
  if (!row.name) return {};
  return (row.is_short() ? "-" : "--") + std::string(row.name);
}

OptionEntry* find_option(OptionTable& table, OptionId id) {
  for (auto& row : table.rows()) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

OptionEntry* find_option_by_name(OptionTable& table, std::string_view name) {
  for (auto& row : table.rows()) {
    if (row.name && keyword_equal(row.name, name)) return &row;
  }
  return nullptr;
}

void set_option_value(Run& run, OptionEntry& row, std::uint32_t value) {
  store(run, row, value);
  for (int b = 0; b < 32; ++b) {
    const std::uint32_t bit = 1u << b;
    auto it = std::find_if(row.choices.begin(), row.choices.end(),
                           [bit](const ChoiceEntry& c) { return c.value == bit; });
    if (it != row.choices.end()) it->is_default = (value & bit) != 0;
  }
}

std::uint32_t all_keyword_bits(std::span<const ChoiceEntry> choices) {
  std::uint32_t bits = all_bits;
  for (const ChoiceEntry& row : choices)
    if (row.outside_all) bits &= ~row.value;
  return bits;
}

std::uint32_t parse_keyword_list(Run& run, std::span<const ChoiceEntry> choices,
                                 const std::optional<std::string>& value, bool single) {
  if (!value) return all_keyword_bits(choices);
  std::uint32_t result = 0;
  std::string_view rest = *value;
  while (!rest.empty()) {
    const auto end = rest.find_first_of(",\n");
    std::string_view token = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (token.empty()) continue;

    bool add = true;
    if (!single && (token[0] == '+' || token[0] == '-')) {
      add = token[0] == '+';
      token.remove_prefix(1);
    }
    bool matched = false;
    for (const ChoiceEntry& row : choices) {
      if (keyword_matches(row.keywords, token)) {
        result = add ? (result | row.value) : (result & ~row.value);
      } else if (!single && keyword_equal(token, "all")) {
        result = all_keyword_bits(choices);
      } else if (!single && keyword_equal(token, "none")) {
        result = 0;
      } else if (keyword_equal(token, "default")) {
        result = 0;
        for (const ChoiceEntry& d : choices) {
          if (d.is_default) result |= d.value;
        }
      } else {
        continue;
      }
      matched = true;
      break;
    }
    if (!matched) {
      run.diag.alert(Msg::UnknownKeyword, std::string(token));
      result = 0;
    }
    if (single) break;
  }
  return result;
}

bool process_option(Run& run, OptionEntry& row, const std::optional<std::string>& given) {
  std::optional<std::string> value = given;
  const bool takes_value = (row.flags & (ArgRequired | ArgOptional)) != 0;
  bool act = true;
  if ((row.flags & ArgRequired) && !value) {
    run.diag.alert(Msg::ArgumentMissing, option_display_name(row));
    act = false;
  } else if (!takes_value && value) {
    run.diag.alert(Msg::ArgumentNotTaken, option_display_name(row));
    value.reset();
  }
  ++row.count;
  if (act) {
    switch (row.kind) {
      case OptionKind::Handler:
        if (row.handler) row.handler(run, row, value);
        break;
      case OptionKind::ChoiceSet: {
        const std::uint32_t bits = parse_keyword_list(run, row.choices, value, false);
        store(run, row, row.count == 1 ? bits : (load(run, row) | bits));
        break;
      }
      case OptionKind::SingleChoice:
        store(run, row, parse_keyword_list(run, row.choices, value, true));
        break;
      case OptionKind::NamedValue: {
        std::uint32_t found = 0;
        bool matched = false;
        if (value) {
          for (const ChoiceEntry& c : row.choices) {
            if (keyword_matches(c.keywords, *value)) {
              found = c.value;
              matched = true;
              break;
            }
          }
        }
        if (!matched) run.diag.alert(Msg::UnknownKeyword, value.value_or(""));
        store(run, row, found);
        break;
      }
      case OptionKind::Flag:
        store(run, row, 1);
        break;
      case OptionKind::Number:
        store(run, row, static_cast<std::uint32_t>(decimal_int(value.value_or(""))));
        break;
    }
  }
  const std::optional<bool> say = std::exchange(run.options.impl().stop_override, std::nullopt);
  return say.value_or((row.flags & StopsRun) != 0);
}

void set_row_stops(Run& run, bool stops) { run.options.impl().stop_override = stops; }

namespace {

// Whether word is an occurrence of row; sets value to its argument.
bool word_matches(const OptionEntry& row, std::string_view word, std::optional<std::string>& value) {
  value.reset();
  if (row.is_short()) {
    if (word.size() < 2 || word[1] == '-') return false;
    if (!keyword_equal(word.substr(1, 1), std::string_view(row.name, 1))) return false;
    if (word.size() > 2) value = std::string(word.substr(2));
    return true;
  }
  if (word.size() < 3 || word[1] != '-') return false;
  std::string_view text = word.substr(2);
  const auto eq = text.find('=');
  if (!keyword_equal(text.substr(0, eq), row.name)) return false;
  if (eq != std::string_view::npos && eq + 1 < text.size()) value = std::string(text.substr(eq + 1));
  return true;
}

// -NAME=help or --NAME=help as the first word.
std::optional<std::string> help_shortcut(const std::vector<std::string>& words) {
  if (words.size() < 2) return std::nullopt;
  const std::string& word = words[1];
  if (word.empty() || word[0] != '-') return std::nullopt;
  const auto eq = word.find('=');
  if (eq == std::string::npos || !keyword_equal(std::string_view(word).substr(eq + 1), "help")) {
    return std::nullopt;
  }
  return word.substr(0, eq);
}

}  // namespace

bool option_on_command_line(Run& run, OptionId id) {
  const OptionEntry* row = find_option(run.options, id);
  if (!row) return false;
  const auto& words = run.options.impl().words;
  std::optional<std::string> value;
  for (std::size_t i = 1; i < words.size(); ++i)
    if (!words[i].empty() && words[i][0] == '-' && word_matches(*row, words[i], value)) return true;
  return false;
}

void report_after_options(Run& run, std::function<void()> report) {
  run.options.impl().after_options.push_back(std::move(report));
}

bool parse_options(Run& run, std::vector<std::string> words,
                   const std::function<void(const std::string&)>& on_file, const char* program_name) {
  words = settle_arguments(run, std::move(words), program_name);
  run.state.file_arguments.clear();
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (!words[i].empty() && words[i][0] != '-') run.state.file_arguments.push_back(words[i]);
  }

  if (auto name = help_shortcut(words)) {
    show_help(run, nullptr, name);
    return true;
  }

  auto& table = run.options.impl();
  table.words = words;
  auto& rows = table.rows;
  if (!table.sorted) {
    std::sort(rows.begin(), rows.end(), [](const OptionEntry& a, const OptionEntry& b) {
      if (a.priority != b.priority) return a.priority > b.priority;
      return a.table_position < b.table_position;
    });
    table.sorted = true;
  }

  // The words no row takes are known before any row runs, so that a
  // message ending the run among the rows (902 after a mistyped --chip)
  // does not hide the slip that caused it.
  std::vector<std::size_t> unknown;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word.empty() || word[0] != '-' || word == "-") continue;
    std::optional<std::string> value;
    if (std::none_of(rows.begin(), rows.end(),
                     [&](const OptionEntry& row) { return !row.is_hook() && word_matches(row, word, value); }))
      unknown.push_back(i);
  }
  auto report_command_line = [&] {
    for (std::size_t i : unknown) run.diag.alert(Msg::UnknownOption, words[i]);
    for (const auto& report : std::exchange(table.after_options, {})) report();
  };

  try {
    for (OptionEntry& row : rows) {
      if (row.is_hook()) {
        table.current_word.reset();
        if (process_option(run, row, std::nullopt)) return true;
        continue;
      }
      for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word.empty() || word[0] != '-' || word == "-") continue;
        std::optional<std::string> value;
        if (!word_matches(row, word, value)) continue;
        table.current_word = i;
        const bool stop = process_option(run, row, value);
        table.current_word.reset();
        warn_of_gcc_habit(run, row, word);
        if (stop) return true;
      }
    }
  } catch (const RunEnd& end) {
    // Status 1 is a message's end: a fatal one, or the error limit, after
    // which no more messages are wanted.
    if (end.status == 1 && !run.diag.error_limit_passed()) report_command_line();
    throw;
  }

  report_command_line();
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (words[i].empty() || words[i][0] != '-') on_file(words[i]);
  }
  return false;
}

void apply_start_defaults(Run& run) {
  struct Default {
    OptionId id;
    std::uint32_t value;
  };
  using R = RuntimeItem;
  static constexpr Default defaults[] = {
      {OptionId::runtime, (RuntimeItems(R::Init) | R::Clear | R::Clib | R::Stack | R::VecInit).bits()},
      {OptionId::summary, SummaryItems(SummaryItem::Memory).bits()},
      {OptionId::opt, Optimisations(Optimisation::All).bits()},
      {OptionId::char_type, static_cast<std::uint32_t>(CharType::Signed)},
      {OptionId::output, (OutputFormats(OutputFormat::Cod) | OutputFormat::Cof).bits()},
  };
  for (const Default& d : defaults) {
    if (OptionEntry* row = find_option(run.options, d.id)) set_option_value(run, *row, d.value);
  }
}

}  // namespace tolvex
