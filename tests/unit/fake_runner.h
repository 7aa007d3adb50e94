// A runner that starts nothing: it records every command it is given and
// answers with the result the test chose for that pass.
#pragma once

#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "driver/pipeline/command.h"
#include "driver/pipeline/runner.h"

namespace tolvex::testing {

class FakeRunner : public CommandRunner {
 public:
  bool run(const Command& command) override {
    commands.push_back(command);
    auto fail = failures.find(command.pass);
    if (fail != failures.end() && fail->second > 0) {
      --fail->second;
      return false;
    }
    if (act) act(command);
    // A pass that succeeds leaves what it says it writes.
    if (write_outputs)
      for (const std::string& out : command.outputs) std::ofstream(out, std::ios::app).flush();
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
  // What a pass that succeeds does besides (a preprocessor's list, say).
  std::function<void(const Command&)> act;
};

}  // namespace tolvex::testing
