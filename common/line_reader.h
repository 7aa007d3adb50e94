// Reading a text file line by line.
#pragma once

#include <cstdio>
#include <string>

namespace tolvex {

// One whole line with its line end. Lines of any length are read whole, so
// a long line can never be taken for several lines. False at the end.
bool read_line(std::FILE* file, std::string& line);

}  // namespace tolvex
