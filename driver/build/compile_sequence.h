// The compile sequence and the command lines of the passes.
#pragma once

#include <string>
#include <vector>

#include "driver/core/output_formats.h"

namespace tolvex {

struct Run;
class ArgList;

void build_all(Run& run);
void compile_c_file(Run& run, const std::string& source);
void assemble_file(Run& run, const std::string& source);
bool link_program(Run& run);
void convert_outputs(Run& run);

bool run_srclst(Run& run, const std::string& stem, const std::string& source);
bool run_prep(Run& run, const std::string& stem, const std::string& source);
bool run_cfe(Run& run, const std::string& stem);
bool run_cgen(Run& run, const std::string& stem, const std::vector<std::string>& inputs);
bool run_asmb(Run& run, const std::string& stem, const std::string& source, bool user_source);
bool run_hexconv(Run& run, const std::string& name, OutputFormats bits);
bool run_fmtconv(Run& run, const std::string& input, const std::string& symbols, unsigned bit);
bool run_xref(Run& run);
bool run_hexmrg(Run& run, const std::string& name);

void prep_target_options(Run& run, ArgList& args);
void parser_target_options(Run& run, ArgList& args);
void codegen_target_options(Run& run, ArgList& args);
void asm_target_options(Run& run, ArgList& args);
void hexconv_target_options(Run& run, ArgList& args, OutputFormats formats);
void fmtconv_target_options(Run& run, ArgList& args, unsigned format);

// Rewrites a prototype file into its sorted, two-form final layout.
void make_prototypes(const std::string& file, const std::string& stem);

}  // namespace tolvex
