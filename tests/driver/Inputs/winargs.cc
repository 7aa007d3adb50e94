// Test stand-in for a pass of the Windows build: appends one line to the
// file named by ARGS_OUT with every word after the program name in angle
// brackets, as the C run-time split the command line.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const char* out = std::getenv("ARGS_OUT");
  if (!out) return 2;
  std::FILE* f = std::fopen(out, "a");
  if (!f) return 2;
  for (int i = 1; i < argc; ++i) std::fprintf(f, "<%s>", argv[i]);
  std::fputc('\n', f);
  return std::fclose(f) == 0 ? 0 : 2;
}
