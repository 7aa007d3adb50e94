// A pass program that does nothing but what the driver checks of a pass
// that succeeded: the assembler's object (its -oFILE word) and the hex
// converter's hex file (its last word) must not be missing or empty
// (message 953), so those get one byte, and the linker's map (its -MFILE
// word) must be one the map reader can read whole (message 970), so it gets
// the header line and the end of an empty psect section. It stands in for
// each of the ten passes when the driver's own cost is measured. Linked
// statically, so that its start is only the kernel's exec and exit.
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// The word after `prefix` of the last argument that begins with it.
const char* last_with(int argc, char** argv, const char* prefix) {
  const std::size_t n = std::strlen(prefix);
  const char* found = nullptr;
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], prefix, n) == 0 && argv[i][n] != '\0') found = argv[i] + n;
  return found;
}

void write(const char* path, const char* text) {
  if (std::FILE* f = std::fopen(path, "w")) {
    std::fputs(text, f);
    std::fclose(f);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 1) return 0;
  // The driver names the pass as on Windows ("asmb.exe").
  std::string_view program = argv[0];
  program = program.substr(program.rfind('/') + 1);  // the whole word when it has no "/"
  if (program.ends_with(".exe")) program.remove_suffix(4);
  if (program == "asmb") {
    if (const char* object = last_with(argc, argv, "-o")) write(object, "\n");
  } else if (program == "hexconv" && argc > 1) {
    write(argv[argc - 1], "\n");
  } else if (program == "lnkr") {
    if (const char* map = last_with(argc, argv, "-M"))
      write(map, "TOTAL           Name         Link     Load   Length     Space\n"
                 "SEGMENTS        Name         Load    Length   Top    Selector   Space  Class\n");
  }
  return 0;
}
