// Prototype files (--proto): the parser's raw list of declarations
// rewritten into its final, sorted, two-form layout.
#pragma once

#include <string>

namespace tolvex {

// Rewrites `file` in place; `stem` names the source in the headings.
void make_prototypes(const std::string& file, const std::string& stem);

}  // namespace tolvex
