// Reads a generated linker map of 100 000 psect lines and prints the psect
// and memory usage maps, to show that neither step grows faster than the
// number of psects (recording must not rescan a class's earlier records).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "common/target_memory.h"
#include "common/map_reader.h"
#include "common/usage_reports.h"
#include "common/message_sink.h"

namespace {

using namespace tolvex;

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

class CountingSink : public MessageSink {
 public:
  unsigned count = 0;
  int report(unsigned, const MsgArgs&) override {
    ++count;
    return 1;
  }
  int report_text(std::string_view, std::string_view, const MsgArgs&) override {
    ++count;
    return 1;
  }
};

unsigned psect_lines = 100000;  // another count may be given, to compare growth

// Most psects go to one class, the worst case for recording; a few go to a
// class no space knows.
void write_map(std::FILE* map) {
  std::fputs("Linker command line:\n\n-z -Mmap.tmp -ol.obj\n\n", map);
  std::fputs("TOTAL           Name                               Link     Load   Length     Space\n", map);
  struct Block {
    const char* cls;
    unsigned count;
  };
  const unsigned unknown = psect_lines / 100, xdata = psect_lines / 100 * 9;
  const Block blocks[] = {{"CODE", psect_lines - xdata - unknown}, {"XDATA", xdata}, {"UNKNOWN", unknown}};
  unsigned n = 0;
  for (const Block& b : blocks) {
    std::fprintf(map, "        CLASS   %s\n", b.cls);
    for (unsigned i = 0; i < b.count; ++i, ++n)
      std::fprintf(map, "                psect_%06u                        %6X   %6X   %6X       0\n", n,
                   0x100 + 4 * i, 0x100 + 4 * i, 4u);
    std::fputs("\n", map);
  }
  std::fputs("\nSEGMENTS        Name                           Load    Length   Top    Selector   Space  Class\n",
             map);
  if (n != psect_lines) std::fprintf(stderr, "generated %u psect lines\n", n);
}

SpaceChain layout() {
  SpaceChain chain;
  MemorySpace& code = space_new(chain, "code", "Program space", 3);
  class_add_range(space_class(code, "CODE", 3), 0, 0x100, 0x57FFF, 0x10000);
  class_add_range(space_class(code, "NEARCODE", 3), 0, 0x100, 0xFFFF, 0);
  MemorySpace& data = space_new(chain, "data", "Data space", 2);
  class_add_range(space_class(data, "XDATA", 2), 0, 0x800, 0x27FFF, 0);
  class_add_range(space_class(data, "YDATA", 2), 0, 0x1800, 0x1FFF, 0);
  return chain;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) psect_lines = static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10));
  FilePtr map(std::tmpfile());
  if (!map) {
    std::perror("tmpfile");
    return 1;
  }
  write_map(map.get());
#ifdef _WIN32
  FilePtr sink_file(std::fopen("NUL", "w"));
#else
  FilePtr sink_file(std::fopen("/dev/null", "w"));
#endif
  if (!sink_file) {
    std::perror("null device");
    return 1;
  }

  SpaceChain chain = layout();
  CountingSink messages;
  using clock = std::chrono::steady_clock;
  const auto start = clock::now();
  std::rewind(map.get());
  read_map_file(map.get(), chain, messages);
  const auto read_done = clock::now();
  print_psect_map(sink_file.get(), chain);
  print_memory_map(sink_file.get(), chain);
  const auto end = clock::now();

  std::size_t records = 0;
  for (const MemorySpace& space : chain)
    for (const MemoryClass& cls : space.classes) records += cls.psects.size();
  auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
  std::printf("psect lines: %u, records: %zu, messages: %u\n", psect_lines, records, messages.count);
  std::printf("read: %.1f ms, reports: %.1f ms, total: %.1f ms\n", ms(read_done - start), ms(end - read_done),
              ms(end - start));
  return records == psect_lines && messages.count == 0 ? 0 : 1;
}
