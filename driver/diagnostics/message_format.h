// The words of a numbered message: catalogue text formatted with the
// message's arguments.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/message_sink.h"

namespace tolvex {

// Formats catalogue text with type-safe arguments. The text's conversions
// (flags, width, precision, length, %N$ positions) say how each argument is
// printed; a mismatch never reads garbage: numbers under %s print in
// decimal, text under a numeric conversion prints as text, a missing
// argument prints nothing, %n prints nothing, an unknown conversion is
// copied as it stands. %m inserts `system_error` without taking an argument.
// `args_taken` receives how many arguments the text asks for.
std::string format_message_text(std::string_view text, const MsgArgs& args,
                                std::string_view system_error = {}, std::size_t* args_taken = nullptr);

// Shortens `s` to at most `max` bytes without splitting a UTF-8 sequence;
// bytes of other encodings pass through unchanged.
void truncate_utf8(std::string& s, std::size_t max);

}  // namespace tolvex
