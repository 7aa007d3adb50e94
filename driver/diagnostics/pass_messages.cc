#include "driver/diagnostics/pass_messages.h"

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <utility>

#include "common/osdep.h"

namespace tolvex {
namespace {

// A decimal number of at most ten digits that fits `unsigned`.
std::optional<unsigned> decimal(std::string_view text) {
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > UINT_MAX) return std::nullopt;
  return static_cast<unsigned>(value);
}

// An empty field is a place the message lacks.
bool optional_decimal(std::string_view text, std::optional<unsigned>& value) {
  if (text.empty()) return true;
  value = decimal(text);
  return value.has_value() && *value != 0;
}

// The format with each group it opens closed at its end, and without the
// "%" that would end it without a letter: the same line in a frame as on
// its own, with nothing after it drawn into its groups.
std::string closed_format(std::string_view format) {
  std::string out;
  std::size_t depth = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out += format[i];
      continue;
    }
    if (i + 1 >= format.size()) break;
    const char c = format[++i];
    out += '%';
    out += c;
    if (c == '{')
      ++depth;
    else if (c == '}' && depth > 0)
      --depth;
  }
  for (; depth > 0; --depth) out += "%}";
  return out;
}

}  // namespace

std::string new_pass_message_marker() {
  std::random_device device;
  std::uint64_t bits = (std::uint64_t{device()} << 32) ^ device();
  bits ^= static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  static const char digits[] = "0123456789abcdef";
  std::string marker = "[[tolvex:";
  for (int shift = 60; shift >= 0; shift -= 4) marker += digits[(bits >> shift) & 0xF];
  marker += "]]";
  return marker;
}

std::string_view pass_builtin_format(char kind) {
  switch (kind) {
    case 'W':
      return "%{%f:%{%l:%} %}(%n) %s (warning)";
    case 'M':
      return "%{%f:%{%l:%} %}%s";
    default:
      return "%{%f:%{%l:%} %}(%n) %s (error)";
  }
}

std::string framed_format(std::string_view marker, char kind, std::string_view user_format) {
  std::string f;
  f.append(marker).append(1, kind);
  for (const char* field : {"%n", "%l", "%c", "%f", "%s"}) f.append(marker).append(field);
  f.append(marker).append(closed_format(user_format));
  f.append(marker);
  return f;
}

FramedPassFormats::FramedPassFormats(std::string_view marker) {
  for (std::size_t i = 0; i < pass_format_variables.size(); ++i) {
    const PassFormatVariable& v = pass_format_variables[i];
    if (const char* value = std::getenv(v.name)) saved_[i] = value;
    set_env(v.name, framed_format(marker, v.kind, saved_[i] ? *saved_[i] : pass_builtin_format(v.kind)));
  }
}

FramedPassFormats::~FramedPassFormats() {
  for (std::size_t i = 0; i < pass_format_variables.size(); ++i) {
    if (saved_[i])
      set_env(pass_format_variables[i].name, *saved_[i]);
    else
      unset_env(pass_format_variables[i].name);
  }
}

PassOutputReader::PassOutputReader(std::string marker, Found found)
    : marker_(std::move(marker)), found_(std::move(found)) {}

std::optional<LoggedMessage> PassOutputReader::message_of(const std::array<std::string_view, 7>& f) const {
  LoggedMessage m;
  if (f[0].size() != 1) return std::nullopt;
  switch (f[0][0]) {
    case 'E':
      m.kind = MessageKind::Error;
      break;
    case 'W':
      m.kind = MessageKind::Warning;
      break;
    case 'M':
      m.kind = MessageKind::Advisory;
      break;
    default:
      return std::nullopt;
  }
  const std::optional<unsigned> number = decimal(f[1]);
  if (!number) return std::nullopt;
  m.number = *number;
  if (!optional_decimal(f[2], m.line) || !optional_decimal(f[3], m.column)) return std::nullopt;
  if (!f[4].empty()) m.file = std::string(f[4]);
  m.words = std::string(f[5]);
  return m;
}

void PassOutputReader::read(std::string_view text, std::string& out) {
  if (marker_.empty()) {
    out.append(text);
    return;
  }
  pending_.append(text);
  const std::size_t width = marker_.size();
  std::size_t pos = 0;  // what is dealt with
  for (;;) {
    const std::size_t start = pending_.find(marker_, pos);
    if (start == std::string::npos) {
      // The end may be the beginning of a marker.
      const std::size_t keep = std::min(pending_.size() - pos, width - 1);
      out.append(pending_, pos, pending_.size() - pos - keep);
      pos = pending_.size() - keep;
      break;
    }
    out.append(pending_, pos, start - pos);
    pos = start;
    std::array<std::string_view, 7> fields;
    std::size_t at = start + width;
    bool whole = true;
    for (std::string_view& field : fields) {
      const std::size_t next = pending_.find(marker_, at);
      if (next == std::string::npos) {
        whole = false;
        break;
      }
      field = std::string_view(pending_).substr(at, next - at);
      at = next + width;
    }
    if (!whole && pending_.size() - start <= frame_limit) break;  // the rest comes later
    std::optional<LoggedMessage> message;
    if (whole) message = message_of(fields);
    if (!message) {
      // No frame starts here: the marker is text like any other.
      out.append(marker_);
      pos = start + width;
      continue;
    }
    out.append(fields[6]);
    pos = at;
    found_(std::move(*message));
  }
  pending_.erase(0, pos);
}

void PassOutputReader::finish(std::string& out) {
  out += pending_;
  pending_.clear();
}

}  // namespace tolvex
