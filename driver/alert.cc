#include "driver/alert.h"

#include "driver/run.h"

namespace tolvex {

struct Diagnostics::Impl {};

Diagnostics::Diagnostics() : impl_(std::make_unique<Impl>()) {}
Diagnostics::~Diagnostics() = default;

}  // namespace tolvex
