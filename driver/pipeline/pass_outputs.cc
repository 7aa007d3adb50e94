#include "driver/pipeline/pass_outputs.h"

#include <filesystem>
#include <system_error>

#include "driver/core/run.h"
#include "driver/core/run_files.h"

namespace tolvex {

bool pass_left_output(Run& run, PassId pass, const std::string& file) {
  std::error_code ec;
  const bool regular = std::filesystem::is_regular_file(file, ec);
  const std::uintmax_t size = regular ? std::filesystem::file_size(file, ec) : 0;
  if (regular && !ec && size != 0) return true;
  run.diag.alert(Msg::OutputMissingOrEmpty, pass_name(pass), file);
  ++run.outcome.failed_passes;
  if (regular) remove_file(run, file);
  return false;
}

}  // namespace tolvex
