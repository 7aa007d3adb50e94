// Everything one run of the driver keeps, in one object: tests make a fresh
// one for every case.
#pragma once

#include "driver/diagnostics/diagnostics.h"
#include "driver/target/chip_file.h"
#include "driver/config/configuration.h"
#include "driver/options/option_table.h"
#include "driver/core/settings.h"
#include "driver/build/startup_module.h"
#include "driver/core/state.h"
#include "driver/target/target_layout.h"

namespace tolvex {

struct Run {
  DriverSettings settings;
  BuildState state;
  Diagnostics diag;
  Configuration conf;
  OptionTable options;
  TargetState target;
  StartupState startup;
  ChipRangeHook chip_range_hook;  // installed by initialise_run
};

}  // namespace tolvex
