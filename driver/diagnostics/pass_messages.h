// The passes' messages read back by the driver, for the message log. The
// passes print each message through the format in KVC_ERR_FORMAT (errors
// and fatal errors), KVC_WARN_FORMAT (warnings) or KVC_MSG_FORMAT
// (advisories), or through a built-in layout when the variable is unset.
// While a pass runs whose messages are read, the three variables hold
// formats of the driver's that frame every message between markers unique
// to the run: its kind, number, place and words, and then the line the
// user's own format (the variable as it was, or the built-in layout) makes
// of it. Reading the pass's output, the driver keeps each message and puts
// that line in the frame's place, so the user sees what the pass would have
// printed without the frames, byte for byte.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "driver/diagnostics/message_log.h"

namespace tolvex {

// A marker that no text of a pass holds by chance: new for each run.
std::string new_pass_message_marker();

// The three variables, each with the letter its frames carry.
struct PassFormatVariable {
  const char* name;
  char kind;  // E, W or M
};
inline constexpr std::array<PassFormatVariable, 3> pass_format_variables{
    {{"KVC_ERR_FORMAT", 'E'}, {"KVC_WARN_FORMAT", 'W'}, {"KVC_MSG_FORMAT", 'M'}}};

// The layout a pass gives a message of the kind when the variable is unset:
// "FILE:LINE: (N) WORDS (error)", the place as far as it is known.
std::string_view pass_builtin_format(char kind);

// The format of a frame: the kind, %n, %l, %c, %f and %s between markers,
// then `user_format` with every group it opens closed and a "%" that ends
// it without a letter left out, which changes nothing of the line it makes
// but keeps the frame's last marker out of its groups.
std::string framed_format(std::string_view marker, char kind, std::string_view user_format);

// Puts the framed formats into the environment for the passes started
// while it lives, and the variables as they were back when it goes.
class FramedPassFormats {
 public:
  explicit FramedPassFormats(std::string_view marker);
  ~FramedPassFormats();
  FramedPassFormats(const FramedPassFormats&) = delete;
  FramedPassFormats& operator=(const FramedPassFormats&) = delete;

 private:
  std::array<std::optional<std::string>, pass_format_variables.size()> saved_;
};

// Reads what a pass printed with the framed formats, piece by piece: the
// text for the user, with every frame replaced by the user's line, and each
// message read. Text that is no frame (a line the pass printed otherwise, a
// frame cut short) passes unchanged.
class PassOutputReader {
 public:
  using Found = std::function<void(LoggedMessage)>;
  PassOutputReader(std::string marker, Found found);

  // Appends to `out` what the user sees of `text` (and of what came before
  // it) so far; a frame not yet whole waits for the next piece.
  void read(std::string_view text, std::string& out);
  // The end of the output: what still waits passes as it is.
  void finish(std::string& out);

  // A frame longer than this is no frame.
  static constexpr std::size_t frame_limit = 1 << 20;

 private:
  // The message of a whole frame whose fields are `fields`; none when they
  // are not those of a message.
  std::optional<LoggedMessage> message_of(const std::array<std::string_view, 7>& fields) const;

  std::string marker_;
  Found found_;
  std::string pending_;
};

}  // namespace tolvex
