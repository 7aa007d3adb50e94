// The reader of what a pass printed with the framed message formats: any
// text, frames among it whole, cut short or forged. The first byte of the
// input chooses the sizes of the pieces the text is read in; the rest is the
// text. A frame built from the input's own bytes is read once more, put
// between two halves of the text.
#include <cstdint>
#include <string>
#include <vector>

#include "driver/diagnostics/pass_messages.h"
#include "tests/fuzz/fuzz_support.h"

using namespace tolvex;

namespace {

// The marker the seeds and the dictionary use.
const std::string marker = "[[tolvex:0123456789abcdef]]";

struct Read {
  std::string shown;
  std::vector<LoggedMessage> found;
};

Read read_in_pieces(std::string_view text, std::size_t piece) {
  Read r;
  PassOutputReader reader(marker, [&r](LoggedMessage m) { r.found.push_back(std::move(m)); });
  for (std::size_t i = 0; i < text.size(); i += piece) reader.read(text.substr(i, piece), r.shown);
  reader.finish(r.shown);
  return r;
}

bool same(const LoggedMessage& a, const LoggedMessage& b) {
  return a.number == b.number && a.kind == b.kind && a.words == b.words && a.file == b.file && a.line == b.line &&
         a.column == b.column;
}

bool same(const Read& a, const Read& b) {
  if (a.shown != b.shown || a.found.size() != b.found.size()) return false;
  for (std::size_t i = 0; i < a.found.size(); ++i)
    if (!same(a.found[i], b.found[i])) return false;
  return true;
}

// The text without the marker in it (a name or words can hold anything else).
std::string without_marker(std::string_view text) {
  std::string out(text);
  for (std::size_t at; (at = out.find(marker)) != std::string::npos;) out.erase(at, 1);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] % 64;
  const std::string_view text = fuzz::as_text(data + 1, size - 1);

  // Pieces of any size read as the whole text does.
  const Read whole = read_in_pieces(text, text.size() + 1);
  fuzz::require(same(whole, read_in_pieces(text, piece)), "the pieces read otherwise than the whole", text);
  // A frame only ever gives way to the line inside it.
  fuzz::require(whole.shown.size() <= text.size(), "the text grew");
  if (whole.found.empty()) fuzz::require(whole.shown == text, "text without a frame changed", text);
  if (text.find(marker) == std::string_view::npos)
    fuzz::require(whole.found.empty(), "a message without a marker", text);
  for (const LoggedMessage& m : whole.found) {
    fuzz::require(m.kind == MessageKind::Error || m.kind == MessageKind::Warning || m.kind == MessageKind::Advisory,
                  "a kind no frame has");
    fuzz::require(!m.line || *m.line > 0, "line 0");
    fuzz::require(!m.column || *m.column > 0, "column 0");
    fuzz::require(!m.file || !m.file->empty(), "an empty file name");
  }

  // A frame made of the input's bytes, between the two halves of a text
  // with no marker: read back whole, with its line in its place. (No part
  // of a field and part of a marker make a marker: none begins as it ends.)
  const std::string plain = without_marker(text);
  const std::size_t cut = plain.size() / 2;
  const std::string file = plain.substr(0, cut / 2), words = plain.substr(cut / 2, cut - cut / 2);
  const std::string line = "user line: " + words;
  const std::string before = plain.substr(0, cut) + "\n", after = "\n" + plain.substr(cut);
  const std::string framed = before + marker + "W" + marker + "1182" + marker + "7" + marker + marker + file +
                             marker + words + marker + line + marker + after;
  const Read r = read_in_pieces(framed, piece);
  fuzz::require(r.shown == before + line + after, "the built frame shown wrong", framed);
  fuzz::require(r.found.size() == 1, "the built frame was not read once", framed);
  const LoggedMessage& m = r.found.front();
  fuzz::require(m.number == 1182 && m.kind == MessageKind::Warning && m.words == words && m.line == 7u && !m.column,
                "the built frame read wrong", framed);
  fuzz::require(m.file == (file.empty() ? std::nullopt : std::optional<std::string>(file)), "the built frame's file",
                framed);
  return 0;
}
