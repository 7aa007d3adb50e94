// Everything one run of the driver keeps, in one object: tests make a fresh
// one for every case.
#pragma once

#include "driver/alert.h"
#include "driver/chipinfo.h"
#include "driver/conf.h"
#include "driver/options.h"
#include "driver/settings.h"
#include "driver/startup.h"
#include "driver/state.h"
#include "driver/target.h"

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
