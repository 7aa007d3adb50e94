// Exhausted memory ends the run with message 157 and the size that could
// not be had. Every allocation goes through the global operator new; its
// replacement remembers the size before it throws std::bad_alloc, which the
// entry turns into the message.
#pragma once

#include <cstddef>

namespace tolvex {

std::size_t failed_allocation_size();

}  // namespace tolvex
