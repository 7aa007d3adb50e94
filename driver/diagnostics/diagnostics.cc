// Numbered messages: their composition into lines, error and warning
// counting, the error limit.
#include "driver/diagnostics/diagnostics.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "common/file_text.h"
#include "common/osdep.h"
#include "common/text.h"
#include "driver/core/run_end.h"
#include "driver/core/state.h"
#include "driver/diagnostics/message_format.h"

namespace tolvex {
namespace {

const char* const default_error_format = "(%n) %s (error)";
const char* const default_warning_format = "(%n) %s (warning)";
const char* const default_advisory_format = "%s";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The text of the system's last error, read before anything else can
// change errno.
std::string system_error_text() {
  const int e = errno;
  const char* s = std::strerror(e);
  return s ? s : "";
}

MessageKind kind_from_text(std::string_view kind, int& level) {
  level = 10;
  if (!kind.empty() && (is_digit(kind[0]) || (kind[0] == '-' && kind.size() > 1 && is_digit(kind[1])))) {
    level = decimal_int(kind);
    return MessageKind::Warning;
  }
  if (kind.empty()) return MessageKind::Warning;
  return lettered_kind(kind[0]).value_or(MessageKind::Warning);
}

void strip_line_end(std::string& s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
}


// What the specifiers of a line format insert.
struct LineValues {
  const std::string& program;
  const MessagePosition& position;
  const std::string& system_error;
  unsigned number;
  const std::string& words;
};

// A line format expanded: %a program, %f file, %l line, %c column, %m system
// error, %n number, %s words, "%" and another character that character. A
// group %{...%} is written only when each %f, %l and %c directly inside it
// (not in a group nested in it) has a value, so "%{%f:%{%l:%{%c:%}%} %}"
// leaves out the positions a message lacks; an open group ends with the
// format, a "%}" outside any group is nothing.
std::string expand_line_format(std::string_view format, const LineValues& v) {
  struct Group {
    std::string text;
    bool complete = true;
  };
  std::vector<Group> groups(1);
  auto position_value = [&](const std::optional<std::string>& value) {
    if (value)
      groups.back().text += *value;
    else
      groups.back().complete = false;
  };
  auto close_group = [&] {
    Group inner = std::move(groups.back());
    groups.pop_back();
    if (inner.complete) groups.back().text += inner.text;
  };
  const MessagePosition& pos = v.position;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      groups.back().text += format[i];
      continue;
    }
    if (++i >= format.size()) break;
    switch (format[i]) {
      case '{':
        groups.emplace_back();
        break;
      case '}':
        if (groups.size() > 1) close_group();
        break;
      case 'a':
        groups.back().text += v.program;
        break;
      case 'c':
        position_value(pos.column ? std::optional<std::string>(std::to_string(
                                        static_cast<unsigned>(*pos.column - pos.line_start.value_or(0))))
                                  : std::nullopt);
        break;
      case 'f':
        position_value(pos.file);
        break;
      case 'l':
        position_value(pos.line ? std::optional<std::string>(std::to_string(*pos.line)) : std::nullopt);
        break;
      case 'm':
        groups.back().text += v.system_error;
        break;
      case 'n':
        groups.back().text += std::to_string(v.number);
        break;
      case 's':
        groups.back().text += v.words;
        break;
      default:
        groups.back().text += format[i];
        break;
    }
  }
  while (groups.size() > 1) close_group();
  return std::move(groups.front().text);
}

// The place in a data file that the values of message `number` name, when
// its entry in the message table says which values they are and they are
// of the kinds it says.
std::optional<MessagePosition> data_file_place(unsigned number, const MsgArgs& args) {
  const MessageInfo* info = find_message_info(number);
  if (!info || !info->place.present()) return std::nullopt;
  auto text_at = [&args](int i) -> const std::string* {
    return i >= 0 && static_cast<std::size_t>(i) < args.size() ? std::get_if<std::string>(&args[i]) : nullptr;
  };
  auto number_at = [&args](int i) -> std::optional<unsigned> {
    if (i < 0 || static_cast<std::size_t>(i) >= args.size()) return std::nullopt;
    if (const auto* u = std::get_if<unsigned long long>(&args[i])) return static_cast<unsigned>(*u);
    if (const auto* s = std::get_if<long long>(&args[i]); s && *s >= 0) return static_cast<unsigned>(*s);
    return std::nullopt;
  };
  const std::string* file = text_at(info->place.file);
  const std::optional<unsigned> line = number_at(info->place.line);
  if (!file || file->empty() || !line) return std::nullopt;
  MessagePosition pos;
  pos.file = *file;
  pos.line = line;
  if (info->place.column >= 0) pos.column = number_at(info->place.column);
  return pos;
}

}  // namespace

struct Diagnostics::Impl {
  FilePtr open_file;
  std::optional<Catalogue> loaded;
  // The file that open_file or loaded come from.
  std::optional<std::string> opened_path;
  // The English catalogue used for numbers missing in another language,
  // read once per path so that its faults are reported once.
  std::optional<std::string> english_loaded_path;
  Catalogue english;
  std::string error_format = default_error_format;
  std::string warning_format = default_warning_format;
  std::string advisory_format = default_advisory_format;
};

namespace {

// Reads every entry of `file` into `into`; malformed lines are reported
// through `diag` with `path`.
void read_catalogue(Diagnostics& diag, std::FILE* file, const std::string& path, Catalogue& into) {
  try {
    std::rewind(file);
    const std::string content = read_stream_text(file).value_or("");
    parse_catalogue(content, into, [&](unsigned line_number) {
      diag.alert_numbered(Msg::MalformedCatalogueLine, "M", "Malformed error information on line %u, in file %s\n", line_number, path);
    });
  } catch (const std::bad_alloc&) {
    // Out of memory while loading: keep what was read.
  }
}

}  // namespace

Diagnostics::Diagnostics() : impl_(std::make_unique<Impl>()) {}
Diagnostics::~Diagnostics() = default;

void Diagnostics::set_message_formats(const char* error, const char* warning, const char* advisory) {
  auto pick = [](const char* given, const char* variable, const char* fallback) -> std::string {
    if (given) return given;
    if (const char* env = std::getenv(variable)) return env;
    return fallback;
  };
  impl_->error_format = pick(error, "KVC_ERR_FORMAT", default_error_format);
  impl_->warning_format = pick(warning, "KVC_WARN_FORMAT", default_warning_format);
  impl_->advisory_format = pick(advisory, "KVC_MSG_FORMAT", default_advisory_format);
}

int Diagnostics::set_error_limit(int limit) {
  const int previous = error_limit_;
  error_limit_ = limit;
  return previous;
}

int Diagnostics::set_warning_threshold(int level) {
  const int previous = warning_threshold_;
  warning_threshold_ = level;
  return previous;
}

bool Diagnostics::open_catalogue(const std::optional<std::string>& path) {
  std::optional<std::string> chosen = path;
  if (!chosen) {
    if (const char* env = std::getenv("KVC_ERR_FILE")) chosen = std::string(env);
  }
  if (chosen) catalogue_path_ = chosen;
  // The driver asks again at several points of its start; the file already
  // in use stays, opened and read once.
  if (catalogue_path_ && catalogue_path_ == impl_->opened_path && (impl_->open_file || impl_->loaded)) return true;
  impl_->open_file.reset();
  if (!catalogue_path_) return false;
  // A directory opens for reading on some systems but holds no catalogue.
  if (is_directory(*catalogue_path_)) return false;
  FilePtr f(std::fopen(catalogue_path_->c_str(), "rb"));
  if (!f) return false;
  impl_->open_file = std::move(f);
  impl_->opened_path = catalogue_path_;
  impl_->loaded.reset();
  return true;
}

void Diagnostics::load_if_needed() {
  if (impl_->loaded || !impl_->open_file) return;
  FilePtr file = std::move(impl_->open_file);
  impl_->loaded.emplace();
  read_catalogue(*this, file.get(), catalogue_path_.value_or(""), *impl_->loaded);
}

const MessageEntry* Diagnostics::lookup(unsigned number) {
  load_if_needed();
  if (!impl_->loaded) return nullptr;
  return impl_->loaded->find(number);
}

const MessageEntry* Diagnostics::english_entry(unsigned number) {
  if (!english_catalogue_) return nullptr;
  if (impl_->english_loaded_path != english_catalogue_) {
    impl_->english.clear();
    impl_->english_loaded_path = english_catalogue_;
    FilePtr f(std::fopen(english_catalogue_->c_str(), "rb"));
    if (f) read_catalogue(*this, f.get(), *english_catalogue_, impl_->english);
  }
  return impl_->english.find(number);
}

void Diagnostics::count_error() {
  const bool limit_passed = static_cast<long long>(error_count_) >= error_limit_;
  ++error_count_;
  if (limit_passed) {
    error_limit_passed_ = true;
    alert_numbered(Msg::TooManyErrors, "M", "too many errors (%u)", error_count_);
    end_run(1);
  }
}

void Diagnostics::send(MessageKind kind, unsigned number, std::string_view text, const MsgArgs& args,
                       const std::string& system_error) {
  std::string bare = format_message_text(text, args, system_error);
  // A line end in the words (a map line as read, a text ending in "\n")
  // is the line's own end, not a line of its own.
  strip_line_end(bare);
  std::string words;
  if (!custom_format_mode_ && kind != MessageKind::Advisory) words = "(" + std::to_string(number) + ") ";
  words += bare;
  truncate_utf8(words, message_words_limit);
  // A message about a line of a data file names the place in its values:
  // a format that writes positions, and the log, take it as the message's own.
  const std::optional<MessagePosition> place = position_.file ? std::nullopt : data_file_place(number, args);
  if (log_.recording()) {
    const MessagePosition& at = place ? *place : position_;
    truncate_utf8(bare, message_words_limit);
    std::optional<unsigned> column;
    if (at.column) column = static_cast<unsigned>(*at.column - at.line_start.value_or(0));
    log_.record({number, kind, std::move(bare), std::string(text), at.file, at.line, column});
  }

  std::string line;
  const bool warning_like = kind == MessageKind::Warning || kind == MessageKind::None;
  if (custom_format_mode_) {
    const std::string& format = kind == MessageKind::Fatal || kind == MessageKind::Error ? impl_->error_format
                                : kind == MessageKind::Advisory                         ? impl_->advisory_format
                                                                                        : impl_->warning_format;
    LineValues values{program_name_, place ? *place : position_, system_error, number, words};
    line = expand_line_format(format, values);
  } else {
    if (position_.file) line += *position_.file + ": ";
    if (position_.line) line += std::to_string(*position_.line) + ": ";
    line += words;
    if (warning_like) line += " (warning)";
  }
  emit(std::move(line));
}

void Diagnostics::emit(std::string line) {
  truncate_utf8(line, message_line_limit - 1);
  line += '\n';
  if (output_)
    output_(line);
  else
    std::fwrite(line.data(), 1, line.size(), stderr);
}

std::optional<MessageEntry> Diagnostics::entry_for(unsigned number) {
  load_if_needed();
  const MessageEntry* found = impl_->loaded ? impl_->loaded->find(number) : nullptr;
  if (!found) found = english_entry(number);
  if (found) return *found;
  // The driver's own messages keep their kind and words without a catalogue
  // that knows them.
  const MessageInfo* info = find_message_info(number);
  if (info && info->built_in.present())
    return MessageEntry{info->built_in.kind, number, std::string(info->built_in.text), info->built_in.level};
  return std::nullopt;
}

void Diagnostics::log_message(LoggedMessage message) {
  if (!log_.recording()) return;
  if (!message.rule_text)
    if (const std::optional<MessageEntry> entry = entry_for(message.number)) message.rule_text = entry->text;
  log_.record(std::move(message));
}

int Diagnostics::report(unsigned number, const MsgArgs& args) {
  const std::string system_error = system_error_text();
  const std::optional<MessageEntry> found = entry_for(number);
  if (!found) {
    alert_numbered(Msg::NoDescription, "M",
                   english_catalogue_
                       ? "error/warning (%u) generated, but no description available (even tried English)\n"
                       : "error/warning (%u) generated, but no description available\n",
                   number);
    count_error();
    return 1;
  }
  const MessageEntry& entry = *found;
  if (entry.kind == MessageKind::Warning && entry.level < warning_threshold_) return 0;
  send(entry.kind, number, entry.text, args, system_error);
  switch (entry.kind) {
    case MessageKind::Error:
      count_error();
      break;
    case MessageKind::Warning:
      ++warning_count_;
      break;
    case MessageKind::Fatal:
      end_run(1);
    default:
      break;
  }
  return 1;
}

int Diagnostics::alert_text_numbered(unsigned number, std::string_view kind_text, std::string_view format,
                                     const MsgArgs& args) {
  const std::string system_error = system_error_text();
  int level = 10;
  const MessageKind kind = kind_from_text(kind_text, level);
  if (kind == MessageKind::Error) count_error();
  // Only warnings are ever suppressed: a fatal message must end the run.
  if (kind == MessageKind::Warning && level < warning_threshold_) return 0;
  send(kind, number, format, args, system_error);
  if (kind == MessageKind::Fatal) end_run(1);
  return 1;
}

void Diagnostics::report_fatal(unsigned number, const MsgArgs& args) {
  report(number, args);
  end_fatal();
}

void Diagnostics::end_fatal() { end_run(1); }

int Diagnostics::report_text(std::string_view kind, std::string_view format, const MsgArgs& args) {
  return alert_text_numbered(0, kind, format, args);
}

void Diagnostics::print_line(std::string_view text) { emit(std::string(text)); }

}  // namespace tolvex
