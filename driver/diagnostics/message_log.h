// The messages of a run as they were shown, the driver's own and those the
// passes printed, kept for the SARIF log (--sarif).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/messages.h"

namespace tolvex {

struct LoggedMessage {
  unsigned number = 0;
  MessageKind kind = MessageKind::Error;
  // The words as shown, without the number, the kind or the place.
  std::string words;
  // The catalogue text of the number (its conversions not filled in), when
  // a catalogue or the driver knows it.
  std::optional<std::string> rule_text;
  // The place the message names, when it names one; the column counts from 1.
  std::optional<std::string> file;
  std::optional<unsigned> line;
  std::optional<unsigned> column;
};

class MessageLog {
 public:
  // Recording is on from the start of a run, so that the messages shown
  // before the option that asks for the log has been read are in it too;
  // a run that wants no log stops it once its options are known.
  void record(LoggedMessage message) {
    if (recording_) messages_.push_back(std::move(message));
  }
  void stop() {
    recording_ = false;
    messages_ = {};
  }
  bool recording() const { return recording_; }
  const std::vector<LoggedMessage>& messages() const { return messages_; }

 private:
  bool recording_ = true;
  std::vector<LoggedMessage> messages_;
};

}  // namespace tolvex
