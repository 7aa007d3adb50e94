#include "driver/core/run_files.h"

#include <algorithm>
#include <cstdio>

#include "driver/core/run.h"

namespace tolvex {

void RunFiles::add_temporary(const std::string& name) {
  if (name.empty()) return;
  if (std::find(temporaries_.begin(), temporaries_.end(), name) == temporaries_.end())
    temporaries_.push_back(name);
}

std::optional<std::size_t> RunFiles::input_named(const std::vector<std::string>& arguments,
                                                 const std::string& name) {
  // A file that does not exist has no identity and can only be named by its
  // own spelling.
  if (identified_ > arguments.size()) {
    identified_ = 0;
    input_names_.clear();
    input_ids_.clear();
  }
  for (; identified_ < arguments.size(); ++identified_) {
    input_names_.emplace(arguments[identified_], identified_);
    if (auto id = file_id(arguments[identified_])) input_ids_.emplace(*id, identified_);
  }
  std::optional<std::size_t> found;
  if (auto it = input_names_.find(name); it != input_names_.end()) found = it->second;
  if (!input_ids_.empty()) {
    if (auto id = file_id(name)) {
      if (auto it = input_ids_.find(*id); it != input_ids_.end() && (!found || it->second < *found))
        found = it->second;
    }
  }
  return found;
}

void remove_file(const Run& run, const std::optional<std::string>& path) {
  if (run.settings.nodel || !path || path->empty()) return;
  // std::remove would also take an empty directory of that name.
  if (is_directory(*path)) return;
  std::remove(path->c_str());
}

bool same_file(const std::string& a, const std::string& b) {
  if (a == b) return true;
  const auto ida = file_id(a);
  return ida && ida == file_id(b);
}

bool names_input(Run& run, const std::string& name) {
  return run.files.input_named(run.state.file_arguments, name).has_value();
}

}  // namespace tolvex
