#include "driver/diagnostics/sarif_log.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <new>
#include <optional>
#include <system_error>

#include "common/file_text.h"
#include "common/json.h"
#include "common/osdep.h"
#include "common/replacing_file.h"
#include "driver/core/input_guard.h"
#include "driver/core/run.h"
#include "driver/core/run_end.h"

namespace tolvex {
namespace {

constexpr const char* schema_uri =
    "https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/sarif-schema-2.1.0.json";
constexpr const char* root_base = "%SRCROOT%";

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// The bytes with each one but the unreserved characters as %XX.
std::string percent_encoded(std::string_view bytes) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (unreserved(c)) {
      out += ch;
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0xF];
    }
  }
  return out;
}

// The components of `path` after `skip` bytes, each encoded, joined by "/".
std::string encoded_components(std::string_view path, std::size_t skip, char separator) {
  std::string out;
  std::size_t start = skip;
  while (start <= path.size()) {
    std::size_t end = path.find(separator, start);
    if (end == std::string_view::npos) end = path.size();
    if (start != skip) out += '/';
    out += percent_encoded(path.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `path` lies under the directory `root`; Windows names match
// whatever the case of their letters.
bool lies_under(std::string_view path, std::string_view root, PathStyle style) {
  const char sep = path_separator(style);
  if (!root.empty() && root.back() == sep) root.remove_suffix(1);
  if (path.size() <= root.size() + 1 || path[root.size()] != sep) return false;
  for (std::size_t i = 0; i < root.size(); ++i) {
    const bool same = style == PathStyle::Windows ? lower_ascii(path[i]) == lower_ascii(root[i]) : path[i] == root[i];
    if (!same) return false;
  }
  return true;
}

const char* level_of(MessageKind kind) {
  switch (kind) {
    case MessageKind::Fatal:
    case MessageKind::Error:
      return "error";
    case MessageKind::Advisory:
      return "note";
    default:
      return "warning";
  }
}

std::string without_line_end(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

void message_object(JsonWriter& w, std::string_view text) {
  w.begin_object(true);
  w.key("text");
  w.value(sarif_message_text(text));
  w.end_object();
}

struct Rule {
  std::size_t index = 0;
  const LoggedMessage* first = nullptr;
  std::optional<std::string> text;
};

void write_location(JsonWriter& w, const LoggedMessage& m, const SarifRunFacts& facts) {
  const ArtifactUri where = artifact_uri(*m.file, facts.working_directory, facts.style);
  w.key("locations");
  w.begin_array();
  w.begin_object();
  w.key("physicalLocation");
  w.begin_object();
  w.key("artifactLocation");
  w.begin_object(true);
  w.key("uri");
  w.value(where.uri);
  if (where.under_root) {
    w.key("uriBaseId");
    w.value(root_base);
  }
  w.end_object();
  if (m.line && *m.line > 0) {
    w.key("region");
    w.begin_object(true);
    w.key("startLine");
    w.value(*m.line);
    if (m.column && *m.column > 0) {
      w.key("startColumn");
      w.value(*m.column);
    }
    w.end_object();
  }
  w.end_object();
  w.end_object();
  w.end_array();
}

// The text of the file, read once for all its messages; none for a file
// that is no regular file or cannot be read.
class SourceTexts {
 public:
  const std::string* text(const std::string& name) {
    auto [it, fresh] = texts_.try_emplace(name);
    if (fresh) {
      std::error_code ec;
      // A name that is a device or a pipe is never opened: it could block.
      if (std::filesystem::is_regular_file(name, ec) && std::filesystem::file_size(name, ec) <= max_size && !ec)
        it->second = read_file_text(name);
    }
    return it->second ? &*it->second : nullptr;
  }

 private:
  static constexpr std::uintmax_t max_size = 64u << 20;
  std::map<std::string, std::optional<std::string>> texts_;
};

// The line of a text, counted from 1, without its line end.
std::optional<std::string_view> line_of(std::string_view text, unsigned number) {
  std::size_t start = 0;
  for (unsigned line = 1; line < number; ++line) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) return std::nullopt;
    start = end + 1;
  }
  const std::size_t end = text.find('\n', start);
  return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// The passes and the driver count columns in bytes; the log counts them in
// characters, as SARIF does.
void columns_in_characters(std::vector<LoggedMessage>& messages) {
  SourceTexts sources;
  for (LoggedMessage& m : messages) {
    if (!m.file || !m.line || !m.column || *m.column <= 1) continue;
    const std::string* text = sources.text(*m.file);
    if (!text) continue;
    if (const auto line = line_of(*text, *m.line)) m.column = character_column(*line, *m.column);
  }
}

}  // namespace

unsigned character_column(std::string_view line, unsigned byte_column) {
  if (byte_column == 0 || byte_column - 1 > line.size()) return byte_column;
  const std::string_view before = line.substr(0, byte_column - 1);
  unsigned characters = 0;
  for (std::size_t i = 0; i < before.size();) {
    const auto c = static_cast<unsigned char>(before[i]);
    const std::size_t length = c < 0x80                 ? 1
                               : c >= 0xC2 && c <= 0xDF ? 2
                               : c >= 0xE0 && c <= 0xEF ? 3
                               : c >= 0xF0 && c <= 0xF4 ? 4
                                                        : 0;
    if (length == 0 || i + length > before.size()) return byte_column;  // no UTF-8: the bytes are the characters
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(before[i + k]) & 0xC0) != 0x80) return byte_column;
    i += length;
    ++characters;
  }
  return characters + 1;
}

std::string sarif_message_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    out += c;
    if (c == '{' || c == '}') out += c;
  }
  return out;
}

ArtifactUri artifact_uri(std::string_view file, std::string_view working_directory, PathStyle style) {
  std::string name(file);
  std::string root(working_directory);
  if (style == PathStyle::Windows) {
    std::replace(name.begin(), name.end(), '/', '\\');
    std::replace(root.begin(), root.end(), '/', '\\');
  }
  const char sep = path_separator(style);
  std::string absolute;
  if (style == PathStyle::Windows && !name.empty() && name[0] == '\\' && (name.size() < 2 || name[1] != '\\') &&
      root.size() >= 2 && root[1] == ':') {
    // The root of the working directory's drive.
    absolute = root.substr(0, 2) + name;
    path_normalise(absolute, style);
  } else {
    absolute = path_absolute(name, root, style);
  }
  path_normalise(root, style);
  if (lies_under(absolute, root, style)) {
    std::size_t skip = root.size();
    if (root.back() != sep) ++skip;
    return {encoded_components(absolute, skip, sep), true};
  }
  if (style == PathStyle::Posix) return {"file://" + encoded_components(absolute, 0, sep), false};
  if (absolute.size() >= 2 && absolute[0] == '\\' && absolute[1] == '\\') {
    // \\server\share\...: the server is the URI's host.
    return {"file://" + encoded_components(absolute, 2, sep), false};
  }
  if (absolute.size() >= 2 && absolute[1] == ':') {
    std::string uri = "file:///";
    uri += absolute[0];
    uri += ':';
    if (absolute.size() > 2) uri += encoded_components(absolute, 2, sep);
    return {uri, false};
  }
  return {"file:///" + encoded_components(absolute, 0, sep), false};
}

std::string sarif_log_text(const std::vector<LoggedMessage>& messages, const SarifRunFacts& facts) {
  // One rule per number, in the order of the numbers; 0 is no number of
  // the catalogue (a reader's note on the message before it).
  std::map<unsigned, Rule> rules;
  for (const LoggedMessage& m : messages) {
    if (m.number == 0) continue;
    Rule& rule = rules[m.number];
    if (!rule.first) rule.first = &m;
    if (!rule.text && m.rule_text) rule.text = without_line_end(*m.rule_text);
  }
  std::size_t index = 0;
  for (auto& [number, rule] : rules) rule.index = index++;

  std::string out;
  JsonWriter w(out);
  w.begin_object();
  w.key("$schema");
  w.value(schema_uri);
  w.key("version");
  w.value("2.1.0");
  w.key("runs");
  w.begin_array();
  w.begin_object();

  w.key("tool");
  w.begin_object();
  w.key("driver");
  w.begin_object();
  w.key("name");
  w.value(facts.tool_name);
  w.key("fullName");
  w.value(facts.tool_full_name);
  w.key("version");
  w.value(facts.version);
  w.key("rules");
  w.begin_array();
  for (const auto& [number, rule] : rules) {
    w.begin_object();
    w.key("id");
    w.value(std::to_string(number));
    if (rule.text) {
      w.key("shortDescription");
      message_object(w, *rule.text);
    }
    w.key("defaultConfiguration");
    w.begin_object(true);
    w.key("level");
    w.value(level_of(rule.first->kind));
    w.end_object();
    w.end_object();
  }
  w.end_array();
  w.end_object();
  w.end_object();

  w.key("invocations");
  w.begin_array();
  w.begin_object(true);
  w.key("executionSuccessful");
  w.value(facts.exit_status == 0);
  w.key("exitCode");
  w.value(facts.exit_status);
  w.end_object();
  w.end_array();

  // The base is described, not given: the log's bytes do not depend on
  // where the build ran.
  w.key("originalUriBaseIds");
  w.begin_object();
  w.key(root_base);
  w.begin_object();
  w.key("description");
  message_object(w, "The working directory of the run: files under it are named relative to it.");
  w.end_object();
  w.end_object();

  w.key("columnKind");
  w.value("unicodeCodePoints");

  w.key("results");
  w.begin_array();
  for (const LoggedMessage& m : messages) {
    w.begin_object();
    if (m.number != 0) {
      w.key("ruleId");
      w.value(std::to_string(m.number));
      w.key("ruleIndex");
      w.value(static_cast<std::uint64_t>(rules.at(m.number).index));
    }
    w.key("level");
    w.value(level_of(m.kind));
    w.key("message");
    message_object(w, m.words);
    if (m.file && !m.file->empty()) write_location(w, m, facts);
    w.end_object();
  }
  w.end_array();

  w.end_object();
  w.end_array();
  w.end_object();
  return out;
}

namespace {

// The log's text as a new file put in the place of `path`; false when that
// could not be done (the file at `path` is then as it was).
bool write_log_file(const std::string& path, const std::string& text) {
  std::optional<ReplacingFile> out = ReplacingFile::create(path);
  if (!out) return false;
  if (std::fwrite(text.data(), 1, text.size(), out->file()) != text.size()) return false;
  // An interrupt while the log was written leaves no log of half a run.
  if (interrupted()) return false;
  return out->commit();
}

}  // namespace

int write_sarif_log(Run& run, int status) {
  const std::optional<std::string>& name = run.state.sarif_file;
  if (!name || interrupted()) return status;
  try {
    SarifRunFacts facts;
    facts.tool_name = "tolvex";
    facts.tool_full_name = "KORVANE Tolvex COMPILER (Microchip dsPIC)";
    facts.version = run.state.version_string;
    facts.working_directory = file_name_utf8(current_directory());
    facts.exit_status = status;
    std::vector<LoggedMessage> messages = run.diag.message_log().messages();
    columns_in_characters(messages);
    // URIs name files by the UTF-8 bytes of their names.
    for (LoggedMessage& m : messages)
      if (m.file) m.file = file_name_utf8(*m.file);
    // Nor is a file the run read or updated replaced (the file arguments
    // were refused with the option), as -E refuses them.
    if (!names_a_file_the_run_reads(run, *name)) {
      if (write_log_file(*name, sarif_log_text(messages, facts)) || interrupted()) return status;
    }
    run.diag.alert(Msg::CannotWriteFile, "SARIF log", *name);
  } catch (const RunEnd&) {
    // The message passed the error limit: the run ends as it was ending.
  } catch (const std::bad_alloc&) {
    // No memory for the log: none is written.
  }
  return status == 0 ? 1 : status;
}

}  // namespace tolvex
