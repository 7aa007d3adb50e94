#include "driver/core/alloc.h"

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
// The non-throwing forms must come from the same heap as the deletes below.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  void* p = std::malloc(size ? size : 1);
  if (!p) last_failed_size = size;
  return p;
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
