#include "driver/pipeline/link_stages.h"

#include <cstdio>
#include <filesystem>

#include "common/osdep.h"
#include "common/path.h"
#include "driver/chip/linker_class_words.h"
#include "driver/chip/target_layout.h"
#include "driver/core/file_names.h"
#include "driver/core/run.h"
#include "driver/core/run_end.h"
#include "driver/pipeline/pass_commands.h"
#include "driver/pipeline/runner.h"
#include "driver/startup/startup_module.h"

namespace tolvex {
namespace {

bool starts_with_dash(const std::string& word) { return !word.empty() && word[0] == '-'; }

std::string lexical(const std::string& name) { return std::filesystem::path(name).lexically_normal().string(); }

// Under keep the start-up files carry fixed names next to the user's files;
// they must never take the place of an input or of an object the run made.
bool names_user_file(Run& run, const std::string& name) {
  if (names_input(run, name)) return true;
  const std::string target = lexical(name);
  for (const auto* list : {&run.state.source_files, &run.state.object_files})
    for (const auto& file : *list)
      if (lexical(file) == target) return true;
  return false;
}

void write_startup_file(Run& run, bool prelink, const std::string& asm_name) {
  FilePtr file(std::fopen(asm_name.c_str(), "w"));
  if (file) {
    write_startup_header(run, file.get(), prelink);
    write_startup_module(run, file.get());
    if (std::fflush(file.get()) == 0 && !std::ferror(file.get())) return;
  }
  run.diag.alert(Msg::CannotOpenFile, "runtime startup", asm_name);
  end_run(1);
}

}  // namespace

std::optional<std::string> library_file(const Run& run, const std::string& part) {
  if (!run.settings.runtime.has(RuntimeItem::Clib)) return std::nullopt;
  const Word name =
      format_word("tolvex-%c%s.lib", run.settings.memory_model == MemoryModel::Large ? 'l' : 's', part.c_str());
  if (!run.state.lib_dir) return std::nullopt;
  return path_join(*run.state.lib_dir, name.text);
}

Command link_command(const Run& run, bool prelink, const std::optional<Word>& startup_object) {
  const auto& st = run.state;
  const auto& plan = run.plan;
  Command cmd = new_command(run, PassId::Lnkr);
  if (plan.symbol_file) {
    cmd.add(format_word("-h+%s", plan.symbol_file->c_str()));
    cmd.writes(*plan.symbol_file);
  }
  cmd.add("-z");
  if (st.chip) cmd.add(format_word("-Q%s", st.chip->name.c_str()));
  if (!prelink) {
    cmd.add(format_word("-o%s", plan.linker_object.c_str()));
    cmd.writes(plan.linker_object);
  }
  cmd.add(format_word("-M%s", plan.map_file.c_str()));
  cmd.writes(plan.map_file);
  if (run.settings.tool_formats) cmd.add("-E");
  cmd.add(format_word("-ver=%s#V%s", "Tolvex", st.version_string.c_str()));

  for (const MemorySpace* space : {st.program_space, st.data_space})
    if (space)
      for (auto& option : space_linker_options(*space)) cmd.add_settable(std::move(option));
  layout_linker_options(run, cmd);

  // -L words that begin with "-" are options for the linker itself.
  for (const auto& word : st.linker_options)
    if (starts_with_dash(word)) cmd.add(word);
  if (startup_object) {
    cmd.add(*startup_object);
    cmd.reads(startup_object->text);
  }
  for (const auto& object : st.object_files) {
    cmd.add(object);
    cmd.reads(object);
  }
  for (const auto& word : st.linker_options)
    if (!starts_with_dash(word)) cmd.add(library_file(run, word));
  cmd.add(library_file(run, "c"));
  return cmd;
}

bool link_stage(Run& run, CommandRunner& runner, bool prelink, const std::string& base) {
  // The alternative vector table written for the previous stage keeps its
  // memory free of code from now on.
  reserve_altvectors(run);

  std::optional<Word> startup_object;
  if (!run.settings.runtime.has(RuntimeItem::NoStartup)) {
    const bool keep = run.settings.runtime.has(RuntimeItem::Keep);
    const Word asm_name = format_word("%sas", base.c_str());
    const Word obj_name = format_word("%sobj", base.c_str());
    // A cut name would be another file: nothing is written under it.
    if (asm_name.cut || obj_name.cut) {
      for (const Word* w : {&asm_name, &obj_name})
        if (w->cut) run.diag.alert(Msg::WordCut);
      end_run(1);
    }
    // Checked before the names join the files removed at exit.
    if (names_user_file(run, asm_name.text) || names_user_file(run, obj_name.text)) {
      run.diag.alert(Msg::CannotOpenFile, "runtime startup", asm_name.text);
      end_run(1);
    }
    // Builds in one directory take turns with the kept start-up files.
    if (keep && prelink && !run.settings.noexec) run.files.hold(FileLock::acquire(asm_name.text));
    if (!keep) run.files.add_temporary(asm_name.text);
    run.files.add_temporary(obj_name.text);
    if (!prelink) read_symbol_file(run, run.plan.symbol_file);
    write_startup_file(run, prelink, asm_name.text);
    const AssemblerSource from = keep ? AssemblerSource::User : AssemblerSource::Compiler;
    if (!run_command(run, runner, asmb_command(run, base, asm_name.text, from, keep))) end_run(1);
    // Under --noexec no assembler ran; the dry run still shows the line the
    // real link gets.
    if ((file_exists(obj_name.text) || run.settings.noexec) && run.settings.runtime.any())
      startup_object = obj_name;
  }
  return run_command(run, runner, link_command(run, prelink, startup_object));
}

}  // namespace tolvex
