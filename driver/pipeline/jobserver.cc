#include "driver/pipeline/jobserver.h"

#include <algorithm>
#include <cstdlib>

namespace tolvex {

std::optional<std::string> jobserver_place(std::string_view makeflags) {
  std::optional<std::string> place;
  std::size_t at = 0;
  while (at < makeflags.size()) {
    const std::size_t end = std::min(makeflags.find(' ', at), makeflags.size());
    const std::string_view word = makeflags.substr(at, end - at);
    at = end + 1;
    if (word == "--") break;
    for (std::string_view option : {"--jobserver-auth=", "--jobserver-fds="})
      if (word.substr(0, option.size()) == option) place = std::string(word.substr(option.size()));
  }
  return place;
}

std::optional<std::string> environment_jobserver() {
  const char* makeflags = std::getenv("MAKEFLAGS");
  return makeflags ? jobserver_place(makeflags) : std::nullopt;
}

}  // namespace tolvex
