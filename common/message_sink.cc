#include "common/message_sink.h"

#include <cstdio>
#include <cstdlib>

namespace tolvex {

void MessageSink::values_mismatch(Msg m, std::size_t count) {
  std::fprintf(stderr, "Assertion failed: message %u raised with %zu values\n", message_number(m), count);
  std::fflush(stderr);
  std::abort();
}

}  // namespace tolvex
