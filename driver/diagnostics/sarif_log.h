// The SARIF 2.1.0 log of a run (--sarif): every message shown, the driver's
// and the passes', as a result with its level, its words and the place it
// names, and one rule per message number with the catalogue's text, for
// code scanning in CI and for editors.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/path.h"
#include "driver/diagnostics/message_log.h"

namespace tolvex {

struct Run;

// What the log says of the run besides its messages.
struct SarifRunFacts {
  std::string tool_name;
  std::string tool_full_name;
  std::string version;
  // The directory relative file names start from; the files under it are
  // named relative to the base %SRCROOT%, which stands for it.
  std::string working_directory;
  PathStyle style = native_path_style;
  int exit_status = 0;
};

// The whole log. Its bytes depend on nothing but the messages and the
// facts, and on the working directory only for the files outside it.
std::string sarif_log_text(const std::vector<LoggedMessage>& messages, const SarifRunFacts& facts);

// Where a file a message names is, as a URI: relative to %SRCROOT% for a
// file under the working directory, else an absolute file: URI. Every byte
// but the unreserved characters and the separators is percent-encoded, so
// names with blanks or in any encoding make valid URIs.
struct ArtifactUri {
  std::string uri;
  bool under_root = false;
};
ArtifactUri artifact_uri(std::string_view file, std::string_view working_directory,
                         PathStyle style = native_path_style);

// The column, counted in characters from 1, of the place `byte_column`
// counts in bytes on `line`; the byte column itself where the line up to
// there is no UTF-8 text.
unsigned character_column(std::string_view line, unsigned byte_column);

// Text for a SARIF message string, where "{" and "}" stand doubled.
std::string sarif_message_text(std::string_view text);

// Writes the run's log (--sarif) whole under its name, or leaves whatever
// was there: also after a failed run, never after an interrupted one, and
// never over a file the run read or updated. Returns the status the run
// ends with: 1 in place of 0 when the log could not be written (message
// 952).
int write_sarif_log(Run& run, int status);

}  // namespace tolvex
