// Preconditions of the support modules are programming errors, never input
// errors: they stop the program with the module, the line and the failed
// condition, in every build.
#pragma once

namespace tolvex {

[[noreturn]] void precondition_failed(const char* module, const char* condition, int line);

}  // namespace tolvex

#define TOLVEX_REQUIRE(module, cond, text)                                     \
  do {                                                                         \
    if (!(cond)) ::tolvex::precondition_failed(module, text, __LINE__);        \
  } while (false)
