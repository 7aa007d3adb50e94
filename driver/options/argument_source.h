// The argument words of a run when they do not come from the command line:
// from a command file named with "@file", or from standard input when the
// driver is started without arguments.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tolvex {

struct Run;

inline constexpr std::size_t max_word_length = 255;

// The words to process: the given ones, or those read by getargs. words[0]
// is the program name; words read by getargs have "" in its place. The
// first "@FILE" word takes the words of FILE in the place of the whole
// command line; the others are named in warning 932.
std::vector<std::string> settle_arguments(Run& run, std::vector<std::string> words, const char* program_name);

// Reads words from `in` with quoting. At a terminal the prompt
// "<program_name>> " goes to standard error and only one line is read
// (continued by a backslash at its end); otherwise the whole input.
std::vector<std::string> getargs(Run& run, std::FILE* in, bool terminal, const char* program_name);

}  // namespace tolvex
