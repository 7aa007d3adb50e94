#include "common/precondition.h"

#include <cstdio>
#include <cstdlib>

namespace tolvex {

void precondition_failed(const char* module, const char* condition, int line) {
  std::fprintf(stderr, "Assertion failed: %s, line %d: %s\n", module, line, condition);
  std::fflush(stderr);
  std::abort();
}

}  // namespace tolvex
