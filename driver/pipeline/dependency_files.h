// Dependency files (--depfile): the preprocessor lists the files a source
// reads (-LF-FILE, one name a line) in the same run that writes its
// preprocessed text, and once the object is written the driver turns the
// list into the make rule gcc -MD -MP writes. A source whose compile fails,
// or whose list cannot be read, leaves no dependency file at all.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/path.h"

namespace tolvex {

struct Run;

// One object's rule: the object and what it was made from, the source first.
struct DependencyRule {
  std::string target;
  std::vector<std::string> files;
};

// The names of a preprocessor's list: the source first, each on a line of
// its own ended by a line end. None when the text is empty, does not end in
// a line end, holds an empty name or a NUL byte, or does not begin with
// `source`: a list cut short or written for another source must never pass
// for a whole one.
std::optional<std::vector<std::string>> parse_dependency_list(std::string_view text, std::string_view source);

// A file name quoted so that GNU make reads it back from a rule (as a
// target and as a prerequisite) as this very name, the way gcc quotes it
// where gcc's form reads back: "$" doubled; a blank, "#" and ":" after a
// backslash, with the backslashes right before them doubled. A drive's
// colon ("c:\dir") stays as it is on Windows, where make knows drives.
// None for a name make cannot read back however it is written: one that
// holds a tab, a line end or NUL, one of "=", ";", "%" and "|" (rule
// syntax), "*", "?" or "[" (make would take it for a wildcard), one that
// ends in a backslash (it would join the next line) or a blank (make
// takes the blanks off the end of a line, quoted or not), begins with "~" (a
// home directory), holds "(" after its start and ends in ")" (an archive
// member "lib(member)"), names a special target (".PHONY"), or is empty.
std::optional<std::string> make_quoted(std::string_view name, PathStyle style = native_path_style);

// The rules as gcc -MD -MP writes them: "TARGET: FILE..." broken into
// continuation lines before a name that would pass column 72, then an empty
// rule for every file after the first of each rule (each once), so that a
// header that is deleted breaks no build. None when a name of them has no
// form make reads back (make_quoted), or when a file with a "(" after its
// start comes before one that ends in ")" in a rule (make would read the
// two and what stands between them as a group of archive members).
std::optional<std::string> make_rules(const std::vector<DependencyRule>& rules,
                                      PathStyle style = native_path_style);
// The first name of the rules that make_rules refuses them for.
std::optional<std::string> name_make_cannot_read(const std::vector<DependencyRule>& rules,
                                                 PathStyle style = native_path_style);

// Whether this run writes dependency files: --depfile, and a chain that
// goes on to the object (not -S, --pre or --scandep).
bool records_dependencies(const Run& run);

// The dependency file of the object with this stem: the --depfile name, or
// the stem with "d" (beside the object).
std::string dependency_file_name(const Run& run, const std::string& stem);

// After a source's passes: with its object written, its rule goes into its
// dependency file (`listed`: the preprocessor read the source and wrote
// `list`; otherwise the source alone is the rule's file); without one, or
// when the list cannot be read or names a file make cannot read back
// (warning 950, with advisory 954 naming the file), its dependency file
// goes. The list is emptied for the next source, so that what one source's
// preprocessor left can never be taken for another's.
void finish_dependencies(Run& run, const std::string& source, const std::string& stem, bool object_written,
                         bool listed, const std::optional<std::string>& list);

}  // namespace tolvex
