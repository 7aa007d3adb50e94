#include "driver/core/run_files.h"

#include <algorithm>
#include <cstdio>

#include "common/osdep.h"
#include "common/temp_registry.h"
#include "driver/core/run.h"
#include "driver/core/run_end.h"

namespace tolvex {

FileState file_state(const std::string& name) {
  std::error_code ec;
  FileState state;
  if (!std::filesystem::is_regular_file(name, ec)) return state;
  state.size = std::filesystem::file_size(name, ec);
  if (ec) return state;
  state.written = std::filesystem::last_write_time(name, ec);
  if (ec) return state;
  state.exists = true;
  return state;
}

RunFiles::~RunFiles() {
  if (exit_path_taken_) return;
  for (const auto& name : temporaries_) std::remove(name.c_str());
}

void RunFiles::add_temporary(const std::string& name) {
  if (name.empty()) return;
  if (temporary_set_.insert(name).second) temporaries_.push_back(name);
}

void RunFiles::add_intermediate(const std::string& name) {
  if (!name.empty()) intermediates_.insert(name);
}

void RunFiles::made(const std::string& name) {
  if (intermediates_.erase(name) != 0) made_intermediates_.push_back(name);
}

void RunFiles::remove_output(const Run& run, const std::string& name) {
  if (!is_temporary(name)) remove_file(run, name);
}

void RunFiles::remove_now(const Run& run, const std::string& name) {
  remove_file(run, name);
  if (temporary_set_.erase(name) != 0) temporaries_.erase(std::find(temporaries_.begin(), temporaries_.end(), name));
  // Nor does process end: the free name may be another process's by then.
  if (!run.settings.nodel) forget_temp_names({name});
}

void RunFiles::remove_soon(const std::string& name) {
  if (is_temporary(name)) pending_removal_.push_back(name);
}

void RunFiles::remove_pending(const Run& run) {
  for (const auto& name : pending_removal_) remove_now(run, name);
  pending_removal_.clear();
}

void RunFiles::lock(Run& run, const std::string& name, const char* what) {
  FileLock lock = FileLock::acquire(name);
  if (!lock.held()) {
    if (interrupted()) end_run(2);
    run.diag.alert(Msg::CannotOpenFile, what, name);
    end_run(1);
  }
  locks_.push_back(std::move(lock));
}

void RunFiles::hold_failed_output(const std::string& name, std::optional<std::string> replaced) {
  held_failed_.emplace_back(name, std::move(replaced));
}

void RunFiles::keep_failed_output(const std::string& name) {
  for (auto it = held_failed_.begin(); it != held_failed_.end(); ++it) {
    if (it->first != name) continue;
    if (it->second) std::remove(it->second->c_str());
    held_failed_.erase(it);
    return;
  }
}

void RunFiles::remove_at_exit(const Run& run) {
  exit_path_taken_ = true;
  for (const auto& name : temporaries_) remove_file(run, name);
  // Removed once is enough; under --nodel process end still takes them.
  if (!run.settings.nodel) forget_temp_names(temporaries_);
  for (const auto& name : made_intermediates_) remove_file(run, name);
  for (const auto& [name, replaced] : held_failed_) {
    if (is_temporary(name)) continue;
    if (!replaced || !replace_file(*replaced, name)) remove_file(run, name);
  }
  held_failed_.clear();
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
  remove_file_only(*path);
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
