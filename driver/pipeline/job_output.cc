#include "driver/pipeline/job_output.h"

#include <array>

namespace tolvex {

JobOutput::KeptFile::~KeptFile() {
  if (file) std::fclose(file);
  std::remove(name.c_str());
}

std::unique_ptr<JobOutput::KeptFile> JobOutput::open_kept() {
  const std::optional<std::string> name = make_temp_name();
  if (!name) return nullptr;
  auto kept = std::make_unique<KeptFile>();
  kept->name = *name;
  kept->file = std::fopen(name->c_str(), "w+b");
  if (!kept->file) return nullptr;
  return kept;
}

std::optional<JobOutput> JobOutput::kept(bool one_stream) {
  JobOutput output;
  output.out_ = open_kept();
  if (!output.out_) return std::nullopt;
  if (!one_stream) {
    output.err_ = open_kept();
    if (!output.err_) return std::nullopt;
  }
  return output;
}

void JobOutput::print(std::string_view text) {
  std::FILE* to = out_ ? out_->file : stdout;
  std::fwrite(text.data(), 1, text.size(), to);
  std::fflush(to);
}

void JobOutput::print_error(std::string_view text) {
  std::FILE* to = err_ ? err_->file : out_ ? out_->file : stderr;
  std::fwrite(text.data(), 1, text.size(), to);
  std::fflush(to);
}

ChildStreams JobOutput::streams() const {
  if (!out_) return {};
  return {out_->file, err_ ? err_->file : out_->file};
}

void JobOutput::write_out(KeptFile& kept, std::FILE* to, PassOutputReader* reader) {
  std::fclose(kept.file);
  // Read back as text: on Windows the passes wrote their line ends as the
  // text stream it goes to writes them, so they are taken back to one.
  if (std::FILE* in = std::fopen(kept.name.c_str(), "r")) {
    std::array<char, 8192> buffer;
    std::size_t n;
    std::string shown;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) {
      if (!reader) {
        std::fwrite(buffer.data(), 1, n, to);
        continue;
      }
      shown.clear();
      reader->read(std::string_view(buffer.data(), n), shown);
      std::fwrite(shown.data(), 1, shown.size(), to);
    }
    if (reader) {
      shown.clear();
      reader->finish(shown);
      std::fwrite(shown.data(), 1, shown.size(), to);
    }
    std::fclose(in);
  }
  std::fflush(to);
  // Opened afresh: empty, and at its start, for the next job.
  kept.file = std::fopen(kept.name.c_str(), "w+b");
}

void JobOutput::replay(PassOutputReader* reader) {
  if (!out_) return;
  write_out(*out_, stdout, reader);
  if (err_) write_out(*err_, stderr, reader);
  // A file that could not be opened again cannot be kept in any longer.
  if (!out_->file || (err_ && !err_->file)) {
    out_.reset();
    err_.reset();
  }
}

}  // namespace tolvex
