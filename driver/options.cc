#include "driver/options.h"

#include "driver/run.h"

namespace tolvex {

struct OptionTable::Impl {};

OptionTable::OptionTable() : impl_(std::make_unique<Impl>()) {}
OptionTable::~OptionTable() = default;

}  // namespace tolvex
