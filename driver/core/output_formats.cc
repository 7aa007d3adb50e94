#include "driver/core/output_formats.h"

namespace tolvex {
namespace {

using F = OutputFormat;

}  // namespace

const OutputFormatRow* find_output_format(std::uint32_t bit) {
  for (const OutputFormatRow& row : output_format_table)
    if (static_cast<std::uint32_t>(row.bit) == bit) return &row;
  return nullptr;
}

std::string_view main_output_extension(OutputFormats formats) {
  for (OutputFormat f : {F::Ubrof, F::Binary})
    if (formats.has(f)) return find_output_format(static_cast<std::uint32_t>(f))->extension;
  return "hex";
}

}  // namespace tolvex
