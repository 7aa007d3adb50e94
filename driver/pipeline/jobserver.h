// The GNU make jobserver a run takes part in: make names it in MAKEFLAGS
// (--jobserver-auth=PLACE, or the older --jobserver-fds=R,W), and every pass
// a run starts beside its first takes one of its tokens (JobTokens).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvex {

// The jobserver's place in a MAKEFLAGS value: the last one given among the
// options (the words after " -- " are make's variables); none without one.
std::optional<std::string> jobserver_place(std::string_view makeflags);

// The place of the jobserver of the MAKEFLAGS in the environment.
std::optional<std::string> environment_jobserver();

}  // namespace tolvex
