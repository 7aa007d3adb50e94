// The words of each pass that depend on the dsPIC target, the chip and the
// memory model.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "driver/core/output_formats.h"

namespace tolvex {

struct Run;
class Command;

// The name of the selected chip, "" without one.
std::string selected_chip_name(const Run& run);

void prep_target_words(const Run& run, Command& cmd);
// The parser's words; a chip whose vector layout is not the dsPIC30F one
// adds -QV,<first>-<last>,... : the slots an interrupt function may take.
void parser_target_words(const Run& run, Command& cmd);
void codegen_target_words(const Run& run, Command& cmd);
void asm_target_words(const Run& run, Command& cmd);
// The words of a binary file, when the conversion writes one.
void hexconv_target_words(Command& cmd, bool binary);
void fmtconv_target_words(Command& cmd, OutputFormat format);

// Whether a conversion of `formats` writes a binary file: the binary bit,
// or a main output (`output`, as it is named by then) named with "bin".
bool binary_output(const std::optional<std::string>& output, OutputFormats formats);

}  // namespace tolvex
