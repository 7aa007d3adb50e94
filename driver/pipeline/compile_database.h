// The compilation database (--compdb=FILE): the JSON file clangd and
// clang-tidy read, one entry per C source with the compile as clang
// understands it.
//
// Runs started at once (make -j) update one database in turn:
//  1. lock FILE.lock and wait for it: the lock file is never renamed or
//     removed, so every run locks the same file (a lock on the database
//     itself would stay on the old file once a run renames a new one over
//     it);
//  2. read FILE (none, or nothing but white space, is an empty database);
//     one that is not a JSON array of objects is warning 951 (at the line
//     and column where the text stops being JSON), and is left as it is;
//  3. add or replace the run's entries, keyed by directory and file;
//  4. write a new file beside FILE, created under a name of its own, and
//     rename it over FILE, so that a reader without the lock sees the old
//     database or the new one, never half of one, and no name planted beside
//     the database redirects the write;
//  5. unlock.
#pragma once

#include <string>
#include <vector>

#include "common/json.h"

namespace tolvex {

struct Run;
class Command;

struct CompileEntry {
  std::string directory;  // the current directory, absolute
  std::string file;       // the source as the preprocessor is given it
  std::vector<std::string> arguments;
  std::string output;  // the object (or -S assembler file)
};

// What makes clang parse dsPIC C as this compiler does: the 16-bit target
// of clang whose sizes and alignments are this compiler's (int and pointers
// 2 bytes, long 4, members of 2 bytes or more aligned to 2), with double of
// 4 bytes as here; no header of the host and no macro but the driver's own.
inline constexpr const char* clang_target_words[] = {"--target=msp430", "-Xclang", "-mdouble=32", "-nostdinc",
                                                     "-undef"};
// The header of the installation's include directory that tells clang the
// language extensions (bit, persistent, ydata, interrupt(N), ...); clang
// alone reads it.
inline constexpr const char* clang_extensions_header = "tolvex_clang.h";

// The entry of one C compile, taken from the preprocessor's planned words so
// that the two cannot differ: "clang" with the target words above, every -D
// and -U word in its order (the driver's fixed macros, the user's, the
// version, chip and memory model macros), the user's -I directories, the
// installation's include directory as -isystem and its extensions header
// with -include, then "-c" and the source.
CompileEntry compile_entry(const Run& run, const Command& prep, const std::string& output);

JsonValue entry_json(const CompileEntry& entry);

// Adds each entry to the database (an array), in the place of the entry of
// the same directory and file (both made absolute) when there is one, else
// at its end. Entries the driver did not write are kept as they are.
void merge_entries(JsonValue& database, const std::vector<CompileEntry>& entries);

// Whether the value is a database merge_entries can take: an array of
// objects.
bool is_compile_database(const JsonValue& value);

// The update of the file, as above; a dry run (--noexec) makes it too, so
// that a database can be had without building.
void update_compile_database(Run& run, const std::string& path, const std::vector<CompileEntry>& entries);

}  // namespace tolvex
