// Numbered messages: the composition of each message line, error and
// warning counting, the error limit.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/message_sink.h"
#include "driver/diagnostics/catalogue.h"
#include "driver/diagnostics/message_log.h"

namespace tolvex {

struct Run;

struct MessagePosition {
  std::optional<std::string> file;
  std::optional<unsigned> line;
  std::optional<unsigned> line_start;
  std::optional<unsigned> column;
};

// The longest message words and the longest line (the newline included).
inline constexpr std::size_t message_words_limit = 511;
inline constexpr std::size_t message_line_limit = 2047;

class Diagnostics : public MessageSink {
 public:
  // Receives each finished line, its newline included.
  using Output = std::function<void(std::string_view line)>;

  Diagnostics();
  ~Diagnostics() override;
  Diagnostics(const Diagnostics&) = delete;
  Diagnostics& operator=(const Diagnostics&) = delete;

  // alert(Msg, args...) comes from MessageSink. Returns 1 when shown, 0
  // when suppressed; a message of kind Fatal or passing the error limit ends
  // the run (RunEnd with status 1). A number that neither the catalogue nor
  // the English one behind it has takes its built-in kind and words
  // (message_table) when it is one of the driver's own, else it is message
  // 2, counted as an error.
  int report(unsigned number, const MsgArgs& args) override;
  int report_text(std::string_view kind, std::string_view format, const MsgArgs& args) override;
  int alert_text_numbered(unsigned number, std::string_view kind, std::string_view format,
                          const MsgArgs& args);
  // A message with built-in words (the diagnostics' own, which must work
  // without a catalogue).
  template <class... A>
  int alert_numbered(Msg m, std::string_view kind, std::string_view format, const A&... args) {
    return alert_text_numbered(message_number(m), kind, format, msg_args(args...));
  }
  template <class... A>
  int alert_numbered(unsigned number, std::string_view kind, std::string_view format, const A&... args) {
    return alert_text_numbered(number, kind, format, msg_args(args...));
  }

  // A message about a place in a file: the position holds for this message
  // alone (the driver's messages have none otherwise).
  template <class... A>
  int alert_at(MessagePosition pos, Msg m, const A&... args) {
    check_values(m, sizeof...(A));
    const PositionScope scope(*this, std::move(pos));
    return report(message_number(m), msg_args(args...));
  }

  // Reports the message and ends the run (status 1), whatever kind the
  // catalogue gives it.
  template <class... A>
  [[noreturn]] void fatal(Msg m, const A&... args) {
    check_values(m, sizeof...(A));
    report_fatal(message_number(m), msg_args(args...));
    end_fatal();
  }
  void report_fatal(unsigned number, const MsgArgs& args) override;

  // One plain line (no number, no kind, no counting); the newline is added.
  // The text is taken as it stands, never as a format.
  void print_line(std::string_view text);

  // Null entries come from KVC_ERR_FORMAT / KVC_WARN_FORMAT / KVC_MSG_FORMAT,
  // else the built-in defaults.
  void set_message_formats(const char* error, const char* warning, const char* advisory);
  void set_custom_format_mode(bool on) { custom_format_mode_ = on; }
  bool custom_format_mode() const { return custom_format_mode_; }
  void set_program_name(std::string name) { program_name_ = std::move(name); }
  void set_message_output(Output out) { output_ = std::move(out); }
  const Output& message_output() const { return output_; }
  void set_message_position(MessagePosition pos) { position_ = std::move(pos); }
  int set_error_limit(int limit);
  int set_warning_threshold(int level);
  bool errors_reported() const { return error_count_ != 0; }
  // Whether the error limit has ended the run.
  bool error_limit_passed() const { return error_limit_passed_; }
  unsigned error_count() const { return error_count_; }
  unsigned warning_count() const { return warning_count_; }

  // Catalogue selection. A null path takes KVC_ERR_FILE, else keeps the
  // current path. The file is read lazily by the next message.
  bool open_catalogue(const std::optional<std::string>& path);
  const std::optional<std::string>& catalogue_path() const { return catalogue_path_; }
  void set_english_catalogue(std::optional<std::string> path) { english_catalogue_ = std::move(path); }
  const std::optional<std::string>& english_catalogue() const { return english_catalogue_; }

  // The entry for a number in the loaded catalogue (loading it if needed);
  // for tests and the catalogue checks.
  const MessageEntry* lookup(unsigned number);
  // The entry a message of the number is shown with: the catalogue's, else
  // the English catalogue's, else the driver's built-in one; none when no
  // one knows the number.
  std::optional<MessageEntry> entry_for(unsigned number);

  // Every message shown is recorded here while the log records.
  MessageLog& message_log() { return log_; }
  const MessageLog& message_log() const { return log_; }
  // Records a message shown by someone else (a pass), with the catalogue
  // text of its number when it has none.
  void log_message(LoggedMessage message);

 private:
  // Sets a position and puts the one before back, also when the message
  // ends the run.
  class PositionScope {
   public:
    PositionScope(Diagnostics& diag, MessagePosition pos) : diag_(diag), saved_(std::move(diag.position_)) {
      diag_.position_ = std::move(pos);
    }
    ~PositionScope() { diag_.position_ = std::move(saved_); }
    PositionScope(const PositionScope&) = delete;
    PositionScope& operator=(const PositionScope&) = delete;

   private:
    Diagnostics& diag_;
    MessagePosition saved_;
  };

  struct Impl;
  void load_if_needed();
  const MessageEntry* english_entry(unsigned number);
  void count_error();
  [[noreturn]] void end_fatal();
  // Writes one line, shortened to the line limit, with its newline.
  void emit(std::string line);
  void send(MessageKind kind, unsigned number, std::string_view text, const MsgArgs& args,
            const std::string& system_error);

  std::unique_ptr<Impl> impl_;
  std::optional<std::string> catalogue_path_;
  std::optional<std::string> english_catalogue_;
  bool custom_format_mode_ = false;
  std::string program_name_;
  MessagePosition position_;
  Output output_;
  MessageLog log_;
  unsigned error_count_ = 0;
  unsigned warning_count_ = 0;
  int error_limit_ = 20;
  bool error_limit_passed_ = false;
  int warning_threshold_ = 0;
};

}  // namespace tolvex
