// Values inserted into numbered messages, and the sink that modules outside
// the driver report through.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "common/messages.h"

namespace tolvex {

// One argument of a message. The catalogue text's conversions decide how
// each is printed; a mismatch never reads garbage (numbers print as numbers
// under %s, text prints as text under %d).
using MsgArg = std::variant<long long, unsigned long long, double, std::string>;
using MsgArgs = std::vector<MsgArg>;

template <class T>
MsgArg to_msg_arg(const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    return static_cast<long long>(v);
  } else if constexpr (std::is_same_v<T, char>) {
    return static_cast<long long>(static_cast<unsigned char>(v));
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    return static_cast<long long>(v);
  } else if constexpr (std::is_integral_v<T>) {
    return static_cast<unsigned long long>(v);
  } else if constexpr (std::is_floating_point_v<T>) {
    return static_cast<double>(v);
  } else {
    return std::string(std::string_view(v));
  }
}

template <class... A>
MsgArgs msg_args(const A&... args) {
  return MsgArgs{to_msg_arg(args)...};
}

// Implemented by the diagnostics module; the general-purpose modules report
// through it so that they need not know the driver.
class MessageSink {
 public:
  virtual ~MessageSink() = default;
  // A catalogue message by number (alert).
  virtual int report(unsigned number, const MsgArgs& args) = 0;
  // A message whose words the caller gives, with a kind text such as "0"
  // (a level-0 warning) or "E" (alert_text).
  virtual int report_text(std::string_view kind, std::string_view format, const MsgArgs& args) = 0;

  // A message that ends the run in the driver whatever kind the catalogue
  // gives it; the kind still decides its wording and whether it counts as
  // an error. A sink that returns (a test's) lets the caller stop on its own.
  virtual void report_fatal(unsigned number, const MsgArgs& args) { report(number, args); }

  template <class... A>
  int alert(Msg m, const A&... args) {
    check_values(m, sizeof...(A));
    return report(message_number(m), msg_args(args...));
  }
  template <class... A>
  void fatal(Msg m, const A&... args) {
    check_values(m, sizeof...(A));
    report_fatal(message_number(m), msg_args(args...));
  }
  // A number of a catalogue that the driver does not raise itself.
  template <class... A>
  int alert(unsigned number, const A&... args) {
    return report(number, msg_args(args...));
  }
  template <class... A>
  int alert_text(std::string_view kind, std::string_view format, const A&... args) {
    return report_text(kind, format, msg_args(args...));
  }

 protected:
  // A call with the wrong number of values is a programming error, caught by
  // every test run of a debug build.
  static void check_values(Msg m, std::size_t count) {
#ifndef NDEBUG
    const MessageInfo* known = find_message_info(message_number(m));
    if (!known || known->values.size() != count) values_mismatch(m, count);
#else
    (void)m;
    (void)count;
#endif
  }
  [[noreturn]] static void values_mismatch(Msg m, std::size_t count);
};

}  // namespace tolvex
