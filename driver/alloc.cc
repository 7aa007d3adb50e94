#include "driver/alloc.h"

#include <cstdlib>
#include <new>

namespace {
std::size_t last_failed_size = 0;
}

namespace tolvex {
std::size_t failed_allocation_size() { return last_failed_size; }
}  // namespace tolvex

void* operator new(std::size_t size) {
  // Never an empty block: a request for 0 bytes still gets a unique one.
  if (void* p = std::malloc(size ? size : 1)) return p;
  last_failed_size = size;
  throw std::bad_alloc();
}

void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
