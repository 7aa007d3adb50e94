// The command lines of the source lister, preprocessor, parser, code
// generator, assembler and the output passes. Each builder makes the
// pass's command from the run's state and changes nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "driver/core/output_formats.h"
#include "driver/core/plan.h"
#include "driver/pipeline/command.h"

namespace tolvex {

struct Run;

Command srclst_command(const Run& run, const std::string& stem, const std::string& source);
// The preprocessor, parser and code generator of a compile hand their text
// on in the temporary files of its slot.
Command prep_command(const Run& run, const std::string& stem, const std::string& source, const CompileSlot& slot);
// The source as the preprocessor is given it (absolute under --ide=mplab).
std::string prep_source_word(const Run& run, const std::string& source);
Command cfe_command(const Run& run, const std::string& stem, const CompileSlot& slot);
Command cgen_command(const Run& run, const std::string& stem, const CompileSlot& slot);

// Who wrote the assembler text: the user (their symbol output follows -G),
// or the compiler (the code generator, the start-up module generator).
enum class AssemblerSource { User, Compiler };
// `listing`: the assembler writes the stem's listing (--asmlist, or the
// kept start-up module).
Command asmb_command(const Run& run, const std::string& stem, const std::string& source, AssemblerSource from,
                     bool listing);
// The assembler's output: the stem with "as" under -S, else with "obj".
std::string assembler_output(const Run& run, const std::string& stem);

// The hex converter's format word for `bits` (one bit, or Intel hex for the
// main output); none for a bit written as plain Intel hex. Once the main
// output is a UBROF file every conversion is UBROF.
const char* hex_format_word(OutputFormats bits, bool ubrof_output);
// Writes `name` from the linked object in the format of `bits`; `binary`:
// as a binary file (binary_output).
Command hexconv_command(const Run& run, const std::string& name, OutputFormats bits, bool ubrof_output, bool binary);
// The format converter's run for a debug or object format bit; none for a
// bit that names no format.
std::optional<Command> fmtconv_command(const Run& run, const std::string& input, const std::string& symbols,
                                       std::uint32_t bit);
Command xref_command(const Run& run);
// Merges the user's hex files into `name`.
Command hexmrg_command(const Run& run, const std::string& name);

}  // namespace tolvex
