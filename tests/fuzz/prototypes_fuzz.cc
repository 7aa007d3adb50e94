// The prototype rewriter: the first line of the input is the source stem
// ("main." for main.c), the rest the parser's prototype file, rewritten in
// place into its final form.
//
// Properties: the file starts with its heading, and every declaration of
// the parser's file is in it as written.
#include <cstdint>
#include <string>

#include "driver/pipeline/prototypes.h"
#include "tests/fuzz/fuzz_support.h"

using namespace tolvex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [stem_line, body] = fuzz::first_line(fuzz::as_text(data, size));
  const std::string stem(stem_line);
  const fuzz::ScratchFile file("main.pro", body);
  make_prototypes(file.path(), stem);

  const std::optional<std::string> result = fuzz::read_whole_file(file.path());
  fuzz::require(result.has_value(), "the prototype file is gone");
  fuzz::require(result->starts_with("/* Prototypes from "), "no heading", *result);
  // Lines are written as C strings: one holding a NUL cannot come through
  // whole, and a parser never writes one.
  if (body.find('\0') != std::string_view::npos || stem.find('\0') != std::string::npos) return 0;
  for (std::string_view line : fuzz::lines_of(body)) {
    const std::string declaration = std::string(line) + "\n";
    fuzz::require(result->find(declaration) != std::string::npos, "a declaration was lost", declaration);
  }
  return 0;
}
