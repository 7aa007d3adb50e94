#include "driver/core/file_names.h"

#include "common/path.h"
#include "common/text.h"
#include "driver/core/run.h"

namespace tolvex {
namespace {

// The last "." of the file-name part: a "." in a directory name is no
// extension, so that build.d/prog is extended to build.d/prog.hex instead of
// being cut to build.hex outside its directory.
std::size_t extension_dot(std::string_view name) {
  const std::string_view base = path_basename(name);
  const auto dot = base.rfind('.');
  if (dot == std::string_view::npos) return std::string_view::npos;
  return name.size() - base.size() + dot;
}

// The text from that "." to the end, or none.
std::optional<std::string_view> extension_of(std::string_view name) {
  auto dot = extension_dot(name);
  if (dot == std::string_view::npos) return std::nullopt;
  return name.substr(dot);
}

// A name that begins with "-" would be taken for an option by the pass that
// gets it: it keeps the current directory in front.
std::string off_options(std::string name) {
  if (name.empty() || name[0] != '-') return name;
  return path_join(".", name).value_or(name);
}

}  // namespace

bool has_extension(std::string_view name, std::string_view ext) {
  auto found = extension_of(name);
  return found && equal_ignoring_case(*found, ext);
}

void classify_input(Run& run, const std::string& word) {
  BuildState& st = run.state;
  ++st.input_count;
  auto ext = extension_of(word);
  if (!ext) {
    run.diag.alert(Msg::UnknownFileType, word);
    return;
  }
  if (equal_ignoring_case(*ext, ".c") || equal_ignoring_case(*ext, ".as") ||
      equal_ignoring_case(*ext, ".asm")) {
    st.source_files.push_back(word);
    // Every per-source name is the stem with an extension, the object too.
    st.source_stems.push_back(object_name(run, word, ""));
    st.last_object = st.source_stems.back() + "obj";
    add_object(run, *st.last_object);
  } else if (equal_ignoring_case(*ext, ".obj") || equal_ignoring_case(*ext, ".lib")) {
    add_object(run, word);
  } else if (equal_ignoring_case(*ext, ".hex")) {
    add_hex(run, word);
  } else {
    run.diag.alert(Msg::UnknownFileType, word);
  }
}

void add_object(Run& run, const std::string& name) {
  if (!run.state.output_file) set_output_file(run, name);
  run.state.object_files.push_back(name);
}

void add_hex(Run& run, const std::string& name) { run.state.hex_files.push_back(name); }

void set_output_file(Run& run, const std::string& name) {
  std::string result = name;
  // An object, a parser output or a library never names the output itself:
  // the hex converter would write into an input.
  if (!extension_of(result) || has_extension(result, ".obj") || has_extension(result, ".cfe") ||
      has_extension(result, ".lib")) {
    auto dot = extension_dot(result);
    if (dot != std::string::npos) result.erase(dot);
    result += '.';
    result += main_output_extension(run.settings.output_formats);
  }
  run.state.output_file = std::move(result);
}

std::string replace_ext(std::string_view name, std::string_view ext) {
  auto dot = extension_dot(name);
  std::string result;
  if (dot == std::string_view::npos) {
    result.reserve(name.size() + 1 + ext.size());
    result.append(name).append(".");
  } else {
    result.assign(name.substr(0, dot + 1));
  }
  result.append(ext);
  return result;
}

std::string base_with_ext(std::string_view path, std::string_view ext) {
  return replace_ext(path_basename(path), ext);
}

std::string object_name(const Run& run, std::string_view path, std::string_view ext) {
  std::string base = base_with_ext(path, ext);
  if (run.state.outdir) {
    if (auto joined = path_join(*run.state.outdir, base)) return off_options(*joined);
  }
  return off_options(base);
}

std::optional<std::string> output_name_with_ext(const Run& run, std::string_view ext) {
  if (!run.state.output_file) return std::nullopt;
  std::string base = base_with_ext(*run.state.output_file, ext);
  if (run.plan.output_dir) {
    if (auto joined = path_join(*run.plan.output_dir, base)) return off_options(*joined);
  }
  return off_options(base);
}

std::optional<std::string> symbol_file_name(const Run& run) {
  return run.state.symbol_file ? run.state.symbol_file : output_name_with_ext(run, "sym");
}

std::optional<std::string> output_dir(const Run& run) {
  const BuildState& st = run.state;
  if (st.output_named && st.output_file) {
    auto dir = path_dirname(*st.output_file);
    // "/app.hex" lies in the root directory, whose name the split leaves empty.
    if (dir && dir->empty() && path_is_absolute(*st.output_file)) return std::string(1, path_separator());
    return dir;
  }
  if (st.outdir) return st.outdir;
  return std::nullopt;
}

bool is_c_source(std::string_view name) { return has_extension(name, ".c"); }

}  // namespace tolvex
