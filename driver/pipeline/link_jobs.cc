#include "driver/pipeline/link_jobs.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "common/file_text.h"
#include "common/osdep.h"
#include "common/path.h"
#include "common/replacing_file.h"
#include "driver/chip/linker_class_words.h"
#include "driver/chip/target_layout.h"
#include "driver/config/configuration.h"
#include "driver/core/file_names.h"
#include "driver/core/run.h"
#include "driver/core/run_end.h"
#include "driver/pipeline/pass_commands.h"
#include "driver/reports/link_overflow.h"
#include "driver/reports/report_options.h"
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

bool write_startup_text(Run& run, bool prelink, std::FILE* file) {
  write_startup_header(run, file, prelink);
  write_startup_module(run, file);
  return std::ferror(file) == 0;
}

// The kept module is written whole under a new name and put in the place
// of the source: a kept startup.as is never half written, and no name
// planted there redirects the write. The temporary one is the run's own
// file, made new for it when the link was planned, and is written over in
// place (each link stage writes it once).
void write_startup_file(Run& run, bool prelink, const std::string& asm_name, bool keep) {
  if (keep) {
    if (std::optional<ReplacingFile> file = ReplacingFile::create(asm_name, FileMode::Text)) {
      if (write_startup_text(run, prelink, file->file()) && file->commit()) return;
    }
  } else if (std::FILE* file = open_to_rewrite(asm_name, FileMode::Text)) {
    const bool written = write_startup_text(run, prelink, file) && end_file_here(file);
    if (std::fclose(file) == 0 && written) return;
  }
  run.diag.alert(Msg::CannotOpenFile, "runtime startup", asm_name);
  end_run(1);
}

// The final stage's assembler writes the start-up object again. Cut to
// nothing by the pass, the prelink's object would have its disk blocks freed
// inside it (ext4 wrote it out at its close, see open_to_rewrite): it is set
// aside instead, to go while the pass runs, and a new empty file, made under
// a fresh name, is renamed into its place. Whatever takes the name between
// the two is replaced, never written through.
void renew_startup_object(Run& run, const std::string& object) {
  std::optional<ReplacingFile> fresh = ReplacingFile::create(object);
  const std::string aside = name_beside(object);
  if (!fresh || !set_aside(object, aside)) return;  // the pass writes over the old one
  run.files.add_temporary(aside);
  if (fresh->commit()) {
    run.files.remove_soon(aside);
  } else if (!replace_file(aside, object)) {
    run.diag.alert(Msg::CannotOpenFile, "temporary", object);
    end_run(1);
  }
}

// The base of the start-up files of a run without keep, in the temporary
// directory: the temporary name cut after its ".", with the module's source
// and object made at once as new files, so that no file planted under
// either name is ever written.
std::string startup_temp_base(Run& run) {
  for (;;) {
    const std::string base = replace_ext(new_temp_name(run), "");
    bool fresh = true;
    for (const char* ext : {"as", "obj"}) {
      std::FILE* made = create_new_file(base + ext);
      if (!made) {
        fresh = false;
        break;
      }
      std::fclose(made);
      run.files.add_temporary(base + ext);
    }
    if (fresh) return base;
    // A name in the way, planted or left by chance: another one. One that
    // cannot be made at all is the temporary directory's fault.
    if (!file_exists(base + "as") && !file_exists(base + "obj")) {
      run.diag.alert(Msg::CannotOpenFile, "temporary", temp_directory());
      end_run(1);
    }
  }
}

}  // namespace

std::optional<std::string> library_file(const Run& run, const std::string& part) {
  if (!run.settings.runtime.has(RuntimeItem::Clib)) return std::nullopt;
  const Word name =
      format_word("tolvex-%c%s.lib", run.settings.memory_model == MemoryModel::Large ? 'l' : 's', part.c_str());
  if (!run.state.lib_dir) return std::nullopt;
  return path_join(*run.state.lib_dir, name.text);
}

Command link_command(const Run& run, const LinkOutputs& outputs, const std::optional<Word>& startup_object) {
  const auto& st = run.state;
  Command cmd = new_command(run, PassId::Lnkr);
  if (outputs.symbols) {
    cmd.add(format_word("-h+%s", outputs.symbols->c_str()));
    cmd.writes(*outputs.symbols);
  }
  cmd.add("-z");
  if (st.chip) cmd.add(format_word("-Q%s", st.chip->name.c_str()));
  if (outputs.object) {
    cmd.add(format_word("-o%s", outputs.object->c_str()));
    cmd.writes(*outputs.object);
  }
  cmd.add(format_word("-M%s", outputs.map.c_str()));
  cmd.writes(outputs.map);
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

namespace {

// The start-up module's files, named from one base ("base" + "as", "obj").
struct StartupFiles {
  Word source;
  Word object;
};

// The names are checked when the run comes to them (a dry run too): a cut
// name would be another file, and under keep the fixed names must never
// take the place of an input or of an object the run made.
void plan_startup_check(Run& run, JobGraph& graph, const StartupFiles& files, JobId compiled) {
  const bool cut = files.source.cut || files.object.cut;
  const bool clash = names_user_file(run, files.source.text) || names_user_file(run, files.object.text);
  if (!cut && !clash) return;
  Step step{Step::Kind::Always, "start-up names", {}, {}, [&run, files, cut](const StepContext&) -> bool {
              if (cut) {
                for (const Word* w : {&files.source, &files.object})
                  if (w->cut) run.diag.alert(Msg::WordCut);
                end_run(1);
              }
              run.diag.alert(Msg::CannotOpenFile, "runtime startup", files.source.text);
              end_run(1);
            }};
  graph.add_step(std::move(step), {{compiled, Needs::Success}});
}

// One stage: the start-up module written and assembled (unless
// --runtime=no_startup), then the link.
JobId plan_stage(Run& run, JobGraph& graph, const LinkOutputs& outputs, const std::string& base,
                 const std::optional<StartupFiles>& files, const std::optional<std::string>& prelink_symbols,
                 std::vector<Dependency> after) {
  // The final stage writes the linked object; the prelink stage only the
  // symbol file the final stage's module is made from.
  const bool prelink = !outputs.object;
  // The alternative vector table written for the previous stage keeps its
  // memory free of code from now on.
  reserve_altvectors(run);

  std::optional<Word> startup_object;
  if (files) {
    const bool keep = run.settings.runtime.has(RuntimeItem::Keep);
    const std::string source = files->source.text;
    // Builds in one directory take turns with the kept start-up files. The
    // lock is a file of its own: the source is replaced by a new file at
    // every write, and a lock on it would stay with the old one.
    const std::string lock = base + "lock";
    const std::string object = files->object.text;
    Step write{Step::Kind::Build, "start-up module", {}, {source},
               [&run, prelink, keep, source, object, lock, prelink_symbols](const StepContext&) {
                 if (keep && prelink) run.files.lock(run, lock, "runtime startup lock");
                 if (!prelink) read_symbol_file(run, prelink_symbols);
                 write_startup_file(run, prelink, source, keep);
                 if (!prelink && !keep) renew_startup_object(run, object);
                 return true;
               }};
    if (!prelink && prelink_symbols) write.reads.push_back(*prelink_symbols);
    if (!prelink && !keep) write.writes.push_back(object);
    Job write_job;
    write_job.step = std::move(write);
    write_job.after = after;
    write_job.outputs_checked_apart = true;
    graph.add(std::move(write_job));

    Job assemble;
    assemble.outputs_checked_apart = true;
    const AssemblerSource from = keep ? AssemblerSource::User : AssemblerSource::Compiler;
    assemble.command = asmb_command(run, base, source, from, keep);
    assemble.after = after;
    // Nothing sound can be linked without it.
    assemble.failure_ends_run = 1;
    graph.add(std::move(assemble));
    if (run.settings.runtime.any()) startup_object = files->object;
    // Writing the module's vector table places the alternative table, whose
    // memory the links after it keep free of code.
    run.target.altvectors_used = true;
  }
  Job link;
  link.command = link_command(run, outputs, startup_object);
  link.after = std::move(after);
  // The map of a link that failed tells the user why.
  link.kept_on_failure.push_back(outputs.map);
  return graph.add(std::move(link));
}

}  // namespace

JobId plan_link(Run& run, JobGraph& graph, JobId compiled) {
  const RuntimeItems runtime = run.settings.runtime;
  const bool keep = runtime.has(RuntimeItem::Keep);
  const std::string base = keep ? object_name(run, kept_startup_base, "") : startup_temp_base(run);
  run.plan.linker_object = new_temp_name(run);

  std::optional<StartupFiles> files;
  if (!runtime.has(RuntimeItem::NoStartup)) {
    files = StartupFiles{format_word("%sas", base.c_str()), format_word("%sobj", base.c_str())};
    plan_startup_check(run, graph, *files, compiled);
    // The kept source stays; the object goes once the run has made it.
    if (keep) run.files.add_intermediate(files->object.text);
  }

  const LinkOutputs final_outputs{run.plan.symbol_file, run.plan.map_file, run.plan.linker_object};
  std::optional<LinkOutputs> prelink_outputs;
  if (files) {
    prelink_outputs = LinkOutputs{std::nullopt, new_temp_name(run), std::nullopt};
    if (final_outputs.symbols) prelink_outputs->symbols = new_temp_name(run);
  }

  // What the maps were before the link, so that a map an earlier build left
  // is never taken for this link's.
  struct MapsBefore {
    FileState prelink, final;
  };
  auto before = std::make_shared<MapsBefore>();
  const std::string prelink_map = prelink_outputs ? prelink_outputs->map : "";
  const std::string final_map = final_outputs.map;
  graph.add_step({Step::Kind::Build, "maps before the link", {}, {},
                  [before, prelink_map, final_map](const StepContext&) {
                    before->prelink = file_state(prelink_map);
                    before->final = file_state(final_map);
                    return true;
                  }},
                 {{compiled, Needs::Success}});

  std::optional<JobId> prelink;
  if (prelink_outputs)
    prelink = plan_stage(run, graph, *prelink_outputs, base, files, std::nullopt, {{compiled, Needs::Success}});
  std::vector<Dependency> after{{compiled, Needs::Success}};
  if (prelink) after.push_back({*prelink, Needs::Success});
  const std::optional<std::string> prelink_symbols = prelink_outputs ? prelink_outputs->symbols : std::nullopt;
  const JobId final_link = plan_stage(run, graph, final_outputs, base, files, prelink_symbols, std::move(after));
  // Once the program is linked, only the link stages had use for these.
  std::vector<std::string>& done_with = graph[final_link].done_with;
  if (files) done_with = {files->source.text, files->object.text};
  if (prelink_outputs) done_with.push_back(prelink_outputs->map);
  if (prelink_symbols) done_with.push_back(*prelink_symbols);
  // The usage maps read the temporary map's text, taken now, and the file
  // goes as well.
  if (const std::optional<std::string> map = run.plan.temp_map_file) {
    graph[final_link].on_success = [&run, map = *map] {
      run.plan.map_text = read_file_text(map);
      if (run.plan.map_text) run.files.remove_soon(map);
    };
  }

  // Psects that did not fit: the map the failed stage still wrote tells by
  // how much.
  std::vector<Dependency> failed{{final_link, Needs::Failure}};
  if (prelink) failed.push_back({*prelink, Needs::Failure});
  graph.add_step({Step::Kind::Build, "link overflow", {final_map}, {},
                  [&run, before, prelink, prelink_map, final_map](const StepContext& done) {
                    // The map of a link that failed stays only when it tells
                    // why; any other goes at the end and the old one is back.
                    const ReportOptions options = report_options(run, MapOf::Build);
                    SpaceChain& spaces = run.state.memory_spaces;
                    if (prelink && !done.succeeded(*prelink))
                      report_link_overflow(options, spaces, run.diag, prelink_map, before->prelink);
                    else if (report_link_overflow(options, spaces, run.diag, final_map, before->final))
                      run.files.keep_failed_output(final_map);
                    return true;
                  }},
                 std::move(failed));
  return final_link;
}

}  // namespace tolvex
