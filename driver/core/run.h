// Everything one run of the driver keeps, in one object: tests make a fresh
// one for every case. The parts are cut by who writes them.
#pragma once

#include "driver/chip/chip_file.h"
#include "driver/chip/target_layout.h"
#include "driver/config/configuration.h"
#include "driver/core/plan.h"
#include "driver/core/run_files.h"
#include "driver/core/settings.h"
#include "driver/core/state.h"
#include "driver/diagnostics/diagnostics.h"
#include "driver/options/option_parser.h"
#include "driver/startup/startup_module.h"

namespace tolvex {

struct Run {
  DriverSettings settings;  // the option table's stores
  BuildState state;         // the option handlers, file classification, run initialisation
  BuildPlan plan;           // the run initialisation and the post-option checks
  RunFiles files;           // every file the driver names itself
  BuildOutcome outcome;     // the build
  Diagnostics diag;
  Configuration conf;
  OptionTable options;
  TargetState target;
  StartupState startup;  // the start-up module's symbols, read by the final link stage
  ChipRangeHook chip_range_hook;  // installed by initialise_run
};

}  // namespace tolvex
