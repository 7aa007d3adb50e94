// Placeholders for functions whose modules are still being written. Each is
// weak, so the module's own definition replaces it as soon as it exists; a
// placeholder that is reached stops the program with its name.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "common/mapinfo.h"
#include "common/osdep.h"
#include "common/path.h"
#include "driver/app.h"
#include "driver/arglist.h"
#include "driver/lifecycle.h"
#include "driver/names.h"
#include "driver/run.h"
#include "driver/summaries.h"
#include "driver/util.h"

#define PENDING(sig)                                                   \
  __attribute__((weak)) sig {                                          \
    std::fprintf(stderr, "tolvex: not built yet: %s\n", #sig);         \
    std::abort();                                                      \
  }

namespace tolvex {

PENDING(char path_separator(PathStyle))
PENDING(std::optional<std::string> path_join(std::string_view, std::string_view, PathStyle))
PENDING(void path_normalise(std::string&, PathStyle))
PENDING(bool path_is_absolute(std::string_view, PathStyle))
PENDING(std::string path_absolute(std::string_view, std::string_view, PathStyle))
PENDING(std::string_view path_basename(std::string_view, PathStyle))
PENDING(std::optional<std::string> path_dirname(std::string_view, PathStyle))
PENDING(std::string quote_windows_arg(std::string_view))

PENDING(std::optional<std::string> make_temp_name())
PENDING(void remove_temp_names())
PENDING(int set_env(const char*, const std::string&))
PENDING(std::optional<std::string> get_env(const char*))
PENDING(SpawnResult spawn_wait(const std::string&, const std::vector<std::string>&))
PENDING(std::string quote_if_spaces(const std::string&))
PENDING(bool is_directory(const std::string&))
PENDING(bool file_exists(const std::string&))
PENDING(std::string current_directory())
PENDING(bool stdin_is_terminal())
PENDING(void install_interrupt_handler())
PENDING(bool interrupted())
PENDING(void redirect_stderr(std::FILE*))
PENDING(void line_buffer_std_streams())

PENDING(void range_add(RangeList&, std::uint32_t, std::uint32_t, std::uint32_t, bool))
PENDING(bool range_contains(std::uint32_t, const RangeList&))
PENDING(RangeList range_subtract(const RangeList&, const RangeList&))
PENDING(RangeList range_intersect(const RangeList&, const RangeList&))
PENDING(std::uint64_t range_count(const RangeList&))
PENDING(MemorySpace& space_new(SpaceChain&, std::string_view, std::string_view, int))
PENDING(MemorySpace* find_space(SpaceChain&, std::string_view, const MemorySpace*))
PENDING(MemoryClass& space_class(MemorySpace&, std::string_view, int))
PENDING(MemoryClass* find_class(SpaceChain&, std::string_view, const MemorySpace*))
PENDING(void class_add_range(MemoryClass&, int, std::uint32_t, std::uint32_t, std::uint32_t))
PENDING(void class_clear_ranges(MemoryClass&))
PENDING(void class_restrict(MemoryClass&, MemoryClass&, bool))
PENDING(RangeList class_ranges(const MemoryClass&))
PENDING(std::uint32_t class_base(const MemoryClass&))
PENDING(std::uint32_t class_top(const MemoryClass&))
PENDING(std::uint64_t class_available(const MemoryClass&))
PENDING(std::uint64_t space_available(const MemorySpace&))
PENDING(void class_record_psect(MemoryClass*, std::optional<std::string_view>, int,
                                std::optional<std::string_view>, std::uint32_t, std::uint32_t,
                                std::uint32_t))
PENDING(std::optional<std::string> psect_contents_for(const MemoryClass&, std::string_view))
PENDING(std::uint64_t class_used(const MemoryClass&))
PENDING(void class_sort_psects(MemoryClass&, int))
PENDING(double percent_of(double, double))
PENDING(bool parse_range(std::optional<std::string_view>&, std::optional<AddressRange>&))
PENDING(bool parse_range_list(std::string_view, const std::function<void(std::uint32_t, std::uint32_t)>&,
                              const std::function<void(std::uint32_t, std::uint32_t)>&))
PENDING(std::optional<std::string> class_linker_option(const MemoryClass&))
PENDING(std::vector<std::string> space_linker_options(const MemorySpace&))

PENDING(std::string unit_name(int, unsigned long))
PENDING(void read_map_file(std::FILE*, SpaceChain&, MessageSink&))
PENDING(void print_psect_map(std::FILE*, SpaceChain&))
PENDING(void print_memory_map(std::FILE*, SpaceChain&))
PENDING(void print_hex_map(std::FILE*, std::FILE*))

PENDING(int Diagnostics::report(unsigned, const MsgArgs&))
PENDING(int Diagnostics::report_text(std::string_view, std::string_view, const MsgArgs&))
PENDING(int Diagnostics::alert_text_numbered(unsigned, std::string_view, std::string_view, const MsgArgs&))
PENDING(void Diagnostics::print_line(std::string_view))
PENDING(void Diagnostics::set_message_formats(const char*, const char*, const char*))
PENDING(int Diagnostics::set_error_limit(int))
PENDING(int Diagnostics::set_warning_threshold(int))
PENDING(bool Diagnostics::open_catalogue(const std::optional<std::string>&))
PENDING(const MessageEntry* Diagnostics::lookup(unsigned))
PENDING(void choose_catalogue(Run&, bool))

PENDING(void ChipKeyTable::add(std::string_view, std::optional<std::string_view>))
PENDING(const std::vector<std::string>* ChipKeyTable::find(std::string_view) const)
PENDING(std::optional<ChipRecord> chip_lookup(Run&, const std::string&, std::string_view))
PENDING(void chip_list(Run&, const std::string&, const std::function<int(const ChipRecord&)>&))
PENDING(std::optional<std::string> chip_arch_name(int))
PENDING(void print_chip_list_header())
PENDING(int print_chip_line(const ChipRecord&))

__attribute__((weak)) Configuration::Configuration() = default;
__attribute__((weak)) Configuration::~Configuration() = default;
PENDING(bool Configuration::open())
PENDING(void Configuration::close())
PENDING(std::optional<std::string> Configuration::installation_path(int))
PENDING(std::string Configuration::configured_language())
PENDING(bool Configuration::write(const std::string&, const std::string&))
PENDING(std::string configuration_store_path())
PENDING(void read_language(Run&))
PENDING(void require_configuration(Run&))
PENDING(void initialise_run(Run&))
PENDING(std::optional<std::string> installed_file(Run&, int, const std::string&))

PENDING(const char* pass_name(PassId))
PENDING(std::string format_string(Run&, const char*, ...))
PENDING(bool run_pass(Run&, ArgList))

PENDING(void config_space_init(Run&))
PENDING(void chip_range_to_layout(Run&, ChipRecord&, MemoryKey, std::uint32_t, std::uint32_t))
PENDING(void target_layout(Run&))
PENDING(void reserve_altvectors(Run&))
PENDING(void layout_linker_options(Run&, ArgList&))
PENDING(void describe_psects(Run&))
PENDING(void memory_range_option(Run&, int, const std::string&))

PENDING(bool link_stage(Run&, bool, const std::string&))
PENDING(bool read_symbol_file(Run&, const std::optional<std::string>&))
PENDING(void write_startup_header(Run&, std::FILE*, bool))
PENDING(void write_startup_module(Run&, std::FILE*))
PENDING(void write_vector_table(Run&, std::FILE*))
PENDING(std::optional<std::string> library_file(Run&, const std::string&))

PENDING(void start_run(Run&, int, char**))
PENDING(void check_settings(Run&))
PENDING(int driver_exit(Run&, int))
PENDING(void show_banner(Run&))

PENDING(void classify_input(Run&, const std::string&))
PENDING(void add_object(Run&, const std::string&))
PENDING(void add_hex(Run&, const std::string&))
PENDING(void set_output_file(Run&, const std::string&))
PENDING(std::string replace_ext(std::string_view, std::string_view))
PENDING(std::string base_with_ext(std::string_view, std::string_view))
PENDING(std::string object_name(const Run&, std::string_view, std::string_view))
PENDING(std::optional<std::string> output_name_with_ext(const Run&, std::string_view))

PENDING(void build_all(Run&))
PENDING(void compile_c_file(Run&, const std::string&))
PENDING(void assemble_file(Run&, const std::string&))
PENDING(bool link_program(Run&))
PENDING(void convert_outputs(Run&))
PENDING(bool run_srclst(Run&, const std::string&, const std::string&))
PENDING(bool run_prep(Run&, const std::string&, const std::string&))
PENDING(bool run_cfe(Run&, const std::string&))
PENDING(bool run_cgen(Run&, const std::string&, const std::vector<std::string>&))
PENDING(bool run_asmb(Run&, const std::string&, const std::string&, bool))
PENDING(bool run_hexconv(Run&, const std::string&, unsigned))
PENDING(bool run_fmtconv(Run&, const std::string&, const std::string&, unsigned))
PENDING(bool run_xref(Run&))
PENDING(bool run_hexmrg(Run&, const std::string&))
PENDING(void prep_target_options(Run&, ArgList&))
PENDING(void parser_target_options(Run&, ArgList&))
PENDING(void codegen_target_options(Run&, ArgList&))
PENDING(void asm_target_options(Run&, ArgList&))
PENDING(void hexconv_target_options(Run&, ArgList&, unsigned))
PENDING(void fmtconv_target_options(Run&, ArgList&, unsigned))
PENDING(void make_prototypes(const std::string&, const std::string&))

PENDING(void print_summaries(Run&, bool))

PENDING(bool parse_options(Run&, std::vector<std::string>,
                           const std::function<void(const std::string&)>&, const char*))
PENDING(void apply_start_defaults(Run&))

}  // namespace tolvex
