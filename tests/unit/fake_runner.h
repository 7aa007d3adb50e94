// A runner that starts nothing: it records every command it is given and
// answers with the result the test chose for that pass.
#pragma once

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "driver/pipeline/command.h"
#include "driver/pipeline/runner.h"

namespace tolvex::testing {

// What a pass that succeeds leaves of what it says it writes, never empty:
// the linker a map that reads whole (the header line, no psect, the end of
// the psect section), any other pass a line of its own. A file already
// there is kept as it is.
inline void leave_outputs(const Command& command) {
  for (const std::string& out : command.outputs) {
    std::ofstream file(out, std::ios::app);
    if (file.tellp() != 0) continue;
    const auto texts = command.texts();
    const bool map =
        command.pass == PassId::Lnkr && std::find(texts.begin(), texts.end(), "-M" + out) != texts.end();
    file << (map ? "TOTAL Name Link Load Length\n\nSEGMENTS\n" : std::string(pass_name(command.pass)) + "\n");
  }
}

class FakeRunner : public ImmediateRunner {
 public:
  bool run(const Command& command, JobOutput&) override {
    commands.push_back(command);
    auto fail = failures.find(command.pass);
    if (fail != failures.end() && fail->second > 0) {
      --fail->second;
      return false;
    }
    if (act) act(command);
    if (write_outputs && !leave_empty.count(command.pass)) leave_outputs(command);
    return true;
  }

  // The next `times` runs of the pass fail.
  void fail(PassId pass, int times = 1) { failures[pass] = times; }

  std::vector<PassId> passes() const {
    std::vector<PassId> out;
    for (const Command& c : commands) out.push_back(c.pass);
    return out;
  }

  std::vector<Command> commands;
  std::map<PassId, int> failures;
  bool write_outputs = false;
  // Passes that succeed and write nothing (a broken pass program, a full
  // disk).
  std::set<PassId> leave_empty;
  // What a pass that succeeds does besides (a preprocessor's list, say).
  std::function<void(const Command&)> act;
};

// A runner with room for several passes at once that ends them in an order
// of its own (a seeded shuffle), as passes of different lengths would end.
// A pass leaves what it says it writes, or fails when the test says so.
class ShuffledRunner : public CommandRunner {
 public:
  ShuffledRunner(unsigned seed, std::size_t room) : random_(seed), room_(room) {}

  bool can_start() override { return running_.size() < room_; }
  void start(JobId job, const Command& command, JobOutput& out) override {
    // What a pass prints, on both streams.
    const std::string last = command.words.empty() ? "" : command.words.back().text;
    out.print(std::string(pass_name(command.pass)) + " starts " + last + "\n");
    out.print_error(std::string(pass_name(command.pass)) + " says " + last + "\n");
    commands.push_back(command);
    running_.push_back({job, command});
    most_at_once = std::max(most_at_once, running_.size());
  }
  std::optional<PassResult> wait() override {
    if (running_.empty()) return std::nullopt;
    std::uniform_int_distribution<std::size_t> pick(0, running_.size() - 1);
    const std::size_t i = pick(random_);
    const auto [job, command] = running_[i];
    running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(i));
    PassResult r;
    r.job = job;
    r.ran = true;
    r.ok = !(command.pass == failing && !failing_source.empty() && command_names(command, failing_source));
    if (r.ok) leave_outputs(command);
    r.status = r.ok ? 0 : 1;
    return r;
  }
  StepResult take(const Step& step, const StepContext& context) override { return {step.action(context), true}; }

  // The pass fails for the source whose name its words hold.
  PassId failing = PassId::Hexmrg;
  std::string failing_source;
  std::vector<Command> commands;
  std::size_t most_at_once = 0;

 private:
  static bool command_names(const Command& c, const std::string& name) {
    for (const std::string& w : c.texts())
      if (w.find(name) != std::string::npos) return true;
    return false;
  }
  std::mt19937 random_;
  std::size_t room_;
  std::vector<std::pair<JobId, Command>> running_;
};

}  // namespace tolvex::testing
