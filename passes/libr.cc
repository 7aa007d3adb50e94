// Simulated librarian: joins objects into a library, the file of modules one
// after another that the linker reads as a .lib (it takes a member only when
// the program needs a symbol the member defines).
//
//   libr c LIBRARY OBJECT...   a new LIBRARY of the objects
//   libr q LIBRARY OBJECT...   the objects appended to LIBRARY (made when missing)
//   libr r LIBRARY OBJECT...   each object replaces the member of its name,
//                              or is appended when there is none
//   libr t LIBRARY             the names of the members, one a line
//
// A member is named by the object file it came from (its name without the
// directory), so that the linker's map shows hal.lib(uart.obj); the modules
// of a library given as an input keep their names. The library is written
// whole beside its final name and renamed over it, so a failed run leaves the
// old library as it was.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "objfile.h"
#include "passlib.h"

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

namespace {

// The file name without its directory, either separator.
std::string member_name(const std::string& path) {
  auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool is_library(const std::string& path) { return passes::ends_with(passes::lower(path), ".lib"); }

// The modules of a file, or nothing after a message.
std::optional<std::vector<passes::Module>> read_library(passes::Reporter& rep, const std::string& path) {
  auto text = passes::read_file(path);
  if (!text) {
    rep.error(301, "can't open \"%s\"", {path});
    return std::nullopt;
  }
  auto modules = passes::read_modules(*text);
  if (!modules) {
    rep.error(381, "\"%s\" is not an object file or library", {path});
    return std::nullopt;
  }
  return modules;
}

// The modules of an input: an object becomes one member named by its file.
std::optional<std::vector<passes::Module>> read_input(passes::Reporter& rep, const std::string& path) {
  auto modules = read_library(rep, path);
  if (modules && modules->size() == 1 && !is_library(path)) modules->front().name = member_name(path);
  return modules;
}

// Writes the library under a name of this process beside it, then renames it
// into place.
bool write_library(passes::Reporter& rep, const std::string& path, const std::vector<passes::Module>& members) {
  const std::string fresh = path + "." + std::to_string(getpid()) + ".tmp";
  if (!passes::write_file(fresh, passes::write_modules(members))) {
    std::remove(fresh.c_str());
    rep.error(302, "can't create \"%s\"", {path});
    return false;
  }
  std::error_code ec;
  std::filesystem::rename(fresh, path, ec);
  if (ec) {
    std::remove(fresh.c_str());
    rep.error(302, "can't create \"%s\"", {path});
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  auto words = passes::start("libr", argc, argv);
  passes::Reporter rep("libr", words);
  std::vector<std::string> files;
  for (const auto& w : words) files.push_back(passes::unquote(w));
  const std::string command = files.empty() ? "" : files[0];
  if (!files.empty() && command != "c" && command != "q" && command != "r" && command != "t") {
    rep.error(370, "unknown librarian command \"%s\": c creates, q appends, r replaces, t lists", {command});
    return 1;
  }
  if (files.size() < 2 || (command != "t" && files.size() < 3)) {
    rep.error(303, "missing file names: %s expected", {"a command (c, q, r or t), the library and its objects"});
    return 1;
  }
  const std::string library = files[1];
  const std::vector<std::string> objects(files.begin() + 2, files.end());

  std::vector<passes::Module> members;
  if (command != "c" && (command == "t" || std::filesystem::exists(library))) {
    auto old = read_library(rep, library);
    if (!old) return 1;
    members = std::move(*old);
  }
  if (command == "t") {
    for (const auto& m : members) std::cout << m.name << '\n';
    return 0;
  }

  for (const auto& path : objects) {
    auto modules = read_input(rep, path);
    if (!modules) continue;
    for (auto& m : *modules) {
      bool replaced = false;
      if (command == "r") {
        for (auto& old : members) {
          if (old.name != m.name) continue;
          old = m;
          replaced = true;
          break;
        }
      }
      if (!replaced) members.push_back(std::move(m));
    }
  }
  if (rep.errors() > 0) return 1;
  return write_library(rep, library, members) ? 0 : 1;
}
