#include "driver/diagnostics/pass_formats.h"

#include "common/osdep.h"
#include "driver/core/run.h"

namespace tolvex {

void export_pass_formats(Run& run, const std::string& error, const std::string& warning,
                         const std::string& advisory) {
  auto& st = run.state;
  st.err_format = error;
  st.warn_format = warning;
  st.msg_format = advisory;
  set_env("KVC_ERR_FORMAT", error);
  set_env("KVC_WARN_FORMAT", warning);
  set_env("KVC_MSG_FORMAT", advisory);
}

void export_korvide_formats(Run& run) {
  export_pass_formats(run, "Error #%n: %f; %l: %s", "Warning #%n: %f; %l: %s", "Advisory #%n: %f; %l: %s");
}

void export_gcc_formats(Run& run) {
  // Each position with its colon only when it is known, and the blank after
  // the last one only when there is a file.
  export_pass_formats(run, "%{%f:%{%l:%{%c:%}%} %}error: %s [%n]", "%{%f:%{%l:%{%c:%}%} %}warning: %s [%n]",
                      "%{%f:%{%l:%{%c:%}%} %}note: %s [%n]");
}

}  // namespace tolvex
