#include "passlib.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <chrono>

namespace passes {
namespace {

// True when the variable is set to this pass's name or to "all".
bool names_pass(const char* var, const char* name) {
  const char* v = std::getenv(var);
  if (!v) return false;
  std::string list = v;
  std::string::size_type pos = 0;
  while (pos <= list.size()) {
    auto comma = list.find(',', pos);
    std::string item = list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    auto colon = item.find(':');
    std::string who = item.substr(0, colon);
    if (who == name || who == "all") return true;
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return false;
}

}  // namespace

std::vector<std::string> start(const char* name, int argc, char** argv) {
  std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (const char* log = std::getenv("TOLVEX_PASS_LOG")) {
    std::ofstream out(log, std::ios::app);
    out << name;
    for (const auto& w : words) out << ' ' << w;
    out << '\n';
  }
  if (names_pass("TOLVEX_PASS_SLEEP", name))
    std::this_thread::sleep_for(std::chrono::seconds(30));
  if (names_pass("TOLVEX_PASS_CRASH", name)) std::abort();
  if (names_pass("TOLVEX_PASS_FAIL", name)) {
    const char* status = std::getenv("TOLVEX_PASS_STATUS");
    std::exit(status ? std::atoi(status) : 1);
  }
  return words;
}

}  // namespace passes
