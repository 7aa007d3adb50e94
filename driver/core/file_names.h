// Classification of file arguments and the names of derived files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvex {

// The names the build gives files of its own that the user sees, whatever
// the sources are called: the parser's raw cross-reference data (left for
// the user under --cr without a listing name) and the base of the start-up
// module's names under --runtime=+keep. Runs in one directory take turns
// with them under a lock file each (RunFiles::lock: xref.lock,
// startup.lock). Every other file the driver names itself is a temporary of
// the run.
inline constexpr const char* xref_data_name = "xref.tmp";
inline constexpr const char* xref_lock_name = "xref.lock";
inline constexpr const char* kept_startup_base = "startup";

struct Run;

// The file-argument handler of the option parser.
void classify_input(Run& run, const std::string& word);
// A ".c" source (any case), as opposed to an assembler source.
bool is_c_source(std::string_view name);
// The extension of the file-name part (from its last ".") is `ext`, in any
// case; a "." in a directory name is no extension.
bool has_extension(std::string_view name, std::string_view ext);
void add_object(Run& run, const std::string& name);
void add_hex(Run& run, const std::string& name);
void set_output_file(Run& run, const std::string& name);

// name up to and including its last "." followed by ext ("%s.%s" without a
// "."); an empty ext gives the stem, ending in ".".
std::string replace_ext(std::string_view name, std::string_view ext);
std::string base_with_ext(std::string_view path, std::string_view ext);
// base_with_ext placed in --outdir: every per-source output. A name that
// would begin with "-" gets the current directory in front, so that no pass
// takes it for an option (output_name_with_ext likewise).
std::string object_name(const Run& run, std::string_view path, std::string_view ext);
// base_with_ext of the output file placed in the output directory; none
// when the run has no output name.
std::optional<std::string> output_name_with_ext(const Run& run, std::string_view ext);
// The symbol file of the link: -G's name, else the output's with "sym";
// none without either.
std::optional<std::string> symbol_file_name(const Run& run);
// The directory of names derived from the output name: that of an -O name,
// else --outdir, else none (the current directory).
std::optional<std::string> output_dir(const Run& run);

}  // namespace tolvex
