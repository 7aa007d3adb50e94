// The static option table: every option the driver understands, its
// keyword tables and its help record.
#include <array>
#include <cstdint>

#include "driver/options/handlers.h"
#include "driver/options/help.h"
#include "driver/options/option_table.h"

namespace tolvex {
namespace {

using K = OptionKind;
using S = DriverSettings;

constexpr std::uint32_t Req = ArgRequired;
constexpr std::uint32_t Opt = ArgOptional;
constexpr std::uint32_t Stop = StopsRun;

constexpr std::uint32_t level(int n) { return static_cast<std::uint32_t>(n); }

template <class E>
constexpr std::uint32_t bits(E value) {
  return static_cast<std::uint32_t>(value);
}
constexpr std::uint32_t c_level(int n) { return c_level_bit(n).bits(); }

// The keywords and descriptions of --lang are kept in UTF-8, the native
// text of this platform; keyword_equal also accepts them in Latin-1.
constexpr ChoiceEntry languages[] = {
    {bits(Language::English), "En;English", "Use the English language", false},
    {bits(Language::French), "Fr;Fran\xC3\xA7" "ais;French", "Employez la langue Fran\xC3\xA7" "aise", false},
    {bits(Language::German), "De;Deutsch;German", "Deutsch verwenden", false},
};

constexpr ChoiceEntry ides[] = {
    {bits(Ide::Korvide), "korvide", "Korvane Software KORVIDE", false},
    {bits(Ide::Mplab), "mplab", "Microchip MPLAB", false},
    {bits(Ide::Gcc), "gcc", "GCC-style messages for make, Ninja, CMake and editors", false},
};

constexpr ChoiceEntry debuggers[] = {
    {bits(Debugger::Icd2), "icd2", "Microchip ICD2", false},
};

constexpr ChoiceEntry summary_items[] = {
    {bits(SummaryItem::Psect), "psect", "Displays psect usage", false},
    {bits(SummaryItem::Memory), "mem", "Displays memory usage", false},
    {bits(SummaryItem::Hex), "hex", "Displays HEX file usage", false},
    {bits(SummaryItem::File), "file", "Summary information is put into a file as well as on screen", false},
    {bits(SummaryItem::Json), "json", "Memory report as JSON, on screen or with file into a .json file", false, true},
    {bits(SummaryItem::Html), "html", "Memory picture written into a .html file", false, true},
};

constexpr ChoiceEntry warning_levels[] = {
    {level(-9), "-9", "Level -9", false}, {level(-8), "-8", "Level -8", false},
    {level(-7), "-7", "Level -7", false}, {level(-6), "-6", "Level -6", false},
    {level(-5), "-5", "Level -5", false}, {level(-4), "-4", "Level -4", false},
    {level(-3), "-3", "Level -3", false}, {level(-2), "-2", "Level -2", false},
    {level(-1), "-1", "Level -1", false}, {level(0), "0", "Level 0", false},
    {level(1), "1", "Level 1", false},    {level(2), "2", "Level 2", false},
    {level(3), "3", "Level 3", false},    {level(4), "4", "Level 4", false},
    {level(5), "5", "Level 5", false},    {level(6), "6", "Level 6", false},
    {level(7), "7", "Level 7", false},    {level(8), "8", "Level 8", false},
    {level(9), "9", "Level 9", false},
};

// --copt uses the level rows, the last nine of this table.
constexpr std::size_t copt_first_row = 4;
constexpr ChoiceEntry optimisations[] = {
    {bits(Optimisation::CLevel9), "glob;debug;c_all", "Global C optimizations suitable when debugging", false},
    {bits(Optimisation::Assembler), "as_all", "Enable Assembler optimizations", false},
    {bits(Optimisation::All), "all", "Enable all compiler optimizations", false},
    {0, "none", "Do not use any compiler optimizations", false},
    {c_level(1), "1", "level 1", false},
    {c_level(2), "2", "level 2", false},
    {c_level(3), "3", "level 3", false},
    {c_level(4), "4", "level 4", false},
    {c_level(5), "5", "level 5", false},
    {c_level(6), "6", "level 6", false},
    {c_level(7), "7", "level 7", false},
    {c_level(8), "8", "level 8", false},
    {c_level(9), "9", "level 9", false},
};
static_assert(std::size(optimisations) - copt_first_row == 9);

// The keyword rows of the output format table, in its order.
constexpr std::size_t output_keyword_count = [] {
  std::size_t n = 0;
  for (const OutputFormatRow& row : output_format_table)
    if (row.keywords) ++n;
  return n;
}();
constexpr auto output_formats = [] {
  std::array<ChoiceEntry, output_keyword_count> rows{};
  std::size_t n = 0;
  for (const OutputFormatRow& row : output_format_table)
    if (row.keywords) rows[n++] = {bits(row.bit), row.keywords, row.description, false};
  return rows;
}();

constexpr ChoiceEntry char_types[] = {
    {bits(CharType::Unsigned), "unsigned", "char type is unsigned", false},
    {bits(CharType::Signed), "signed", "char type is signed", false},
};

constexpr ChoiceEntry runtime_items[] = {
    {bits(RuntimeItem::Init), "init", "Initialization of data psects", false},
    {bits(RuntimeItem::Clear), "clear", "Clearing of bss psects", false},
    {bits(RuntimeItem::Clib), "clib", "Link in C Libraries", false},
    {bits(RuntimeItem::Stack), "stack", "Initialize stack pointer", false},
    {bits(RuntimeItem::Keep), "keep", "Keep generated runtime startup code", false},
    {bits(RuntimeItem::NoStartup), "no_startup", "Do not link in default startup module", false},
    {bits(RuntimeItem::VecInit), "vec_init", "Initialize unused interrupts to vector to address 0x0", false},
    {bits(RuntimeItem::VecReset), "vec_reset", "Initialize unused interrupt vectors to perform a RESET instruction", false},
};

// Help records. Texts end with a newline, so a blank line parts them from
// what follows on the page; lines shown as examples are indented by a tab.
constexpr OptionHelp help_setup{"Setup the product",
                                "Set up the compiler after it has been installed:\n"
                                "\t--setup=DIR\n"
                                "where DIR is the installation location of the compiler.\n"};
constexpr OptionHelp help_ide{"Set development environment",
                              "For use with integrated development environments: error formats\n"
                              "and associated behaviour follow the IDE in use.\n"};
constexpr OptionHelp help_debugger{"Set debugger environment",
                                   "For compatibility with debuggers: debugging formats follow\n"
                                   "the requested debugger.\n"};
constexpr OptionHelp help_error_file{"Redirect compile errors",
                                     "Compile errors are written to the given file. If the first\n"
                                     "character of the file name is \"+\", the errors are appended to\n"
                                     "the file instead of overwriting it.\n"};
constexpr OptionHelp help_quiet{"Quiet mode", "Suppresses the banner and the summary information.\n"};
constexpr OptionHelp help_errformat{"Error format",
                                    "Custom formatting of compile errors with a printf-style format\n"
                                    "string. The following specifiers may be used:\n"
                                    "\t%f  Filename\n"
                                    "\t%l  Line number\n"
                                    "\t%c  Column number\n"
                                    "\t%s  Error string\n"
                                    "\t%n  Message number\n"
                                    "A group %{...%} is left out when a %f, %l or %c directly inside\n"
                                    "it has no value (--ide=gcc uses \"%{%f:%{%l:%{%c:%}%} %}\").\n"};
constexpr OptionHelp help_warnformat{"Warning format",
                                     "Custom formatting of warnings with a printf-style format\n"
                                     "string. The following specifiers may be used:\n"
                                     "\t%f  Filename\n"
                                     "\t%l  Line number\n"
                                     "\t%c  Column number\n"
                                     "\t%s  Warning string\n"
                                    "\t%n  Message number\n"
                                    "A group %{...%} is left out when a %f, %l or %c directly inside\n"
                                    "it has no value (--ide=gcc uses \"%{%f:%{%l:%{%c:%}%} %}\").\n"};
constexpr OptionHelp help_msgformat{"Message format",
                                    "Custom formatting of messages that are neither errors nor\n"
                                    "warnings, if appropriate, with a printf-style format string.\n"
                                    "The following specifiers may be used:\n"
                                    "\t%f  Filename\n"
                                    "\t%l  Line number\n"
                                    "\t%c  Column number\n"
                                    "\t%s  Message string\n"
                                    "\t%n  Message number\n"
                                    "A group %{...%} is left out when a %f, %l or %c directly inside\n"
                                    "it has no value (--ide=gcc uses \"%{%f:%{%l:%{%c:%}%} %}\").\n"};
constexpr OptionHelp help_errors{"Maximum number of errors",
                                 "Sets how many errors are displayed before compilation stops.\n"};
constexpr OptionHelp help_help{"Help",
                               "Shows the list of options. With an argument, shows the help\n"
                               "for that option.\n"};
constexpr OptionHelp help_chipinfo{"Chip information",
                                   "Prints the supported chips with auxiliary information for each.\n"};
constexpr OptionHelp help_ver{"Version information", "Prints the version banner.\n"};
constexpr OptionHelp help_memmap{"Display memory map",
                                 "Prints a memory usage map from the given linker map file,\n"
                                 "e.g --memmap=xx.map\n"
                                 "With --chip the map is reported against the chip's memory.\n"};
constexpr OptionHelp help_getoption{"Get advanced options",
                                    "Retrieves the configurable option set of a pass for the\n"
                                    "current options:\n"
                                    "\t--getoption=APP,filename\n"
                                    "APP is the application (e.g. lnkr) and filename the file\n"
                                    "the options are written to.\n"};
constexpr OptionHelp help_setoption{"Set advanced options",
                                    "Overrides the configurable option set of a pass:\n"
                                    "\t--setoption=APP,filename\n"
                                    "APP is the application (e.g. lnkr) and filename the file\n"
                                    "the options are read from.\n"};
constexpr OptionHelp help_chip{"Select processor",
                               "Selects the target processor. The list of supported processors\n"
                               "is printed by --chipinfo.\n"};
constexpr OptionHelp help_cr{"Generate cross reference file",
                             "Without a file name the raw cross-reference data is left in a\n"
                             "temporary file for the user to run the \"xref\" utility. With a\n"
                             "file name the utility is run and a listing is produced. All\n"
                             "sources must be compiled and linked in one command.\n"};
constexpr OptionHelp help_compile_to_object{"Compile to object file",
                                            "Stops after the object file: one .obj file per source.\n"
                                            "Used with make.\n"};
constexpr OptionHelp help_symbols{"Generate symbolic debug information",
                                  "Writes a source-level symbol file. Without a name the base\n"
                                  "name of the first source or object file is used with the\n"
                                  "extension .SYM.\n"};
constexpr OptionHelp help_pre{"Preprocess only",
                              "Writes the preprocessed sources with the extension .PRE.\n"};
constexpr OptionHelp help_define{"Define preprocessor symbol",
                                 "Defines a macro as by #define:\n"
                                 "\t-Dmacro\n"
                                 "\t-Dmacro=text\n"};
constexpr OptionHelp help_include{"Specify include path",
                                  "Adds a directory searched for #include files. May be repeated.\n"};
constexpr OptionHelp help_linker{"Set linker option",
                                 "Passes an extra \"-\" option directly to the linker; useful for\n"
                                 "extra psects.\n"};
constexpr OptionHelp help_map{"Generate map file",
                              "Requests a map file. Without a name the base name of the first\n"
                              "source or object file is used with the extension .MAP.\n"};
constexpr OptionHelp help_noexec{"Do not execute", "Runs none of the passes; useful with -V.\n"};
constexpr OptionHelp help_nodel{"Do not remove temporary files", "Keeps the temporary files.\n"};
constexpr OptionHelp help_asmlist{"Generate assembler listing",
                                  "Writes one .LST file per compilation with the C source and\n"
                                  "the generated code.\n"};
constexpr OptionHelp help_proto{"Generate function prototypes",
                                "Writes .PRO files with ANSI and K&R declarations of all\n"
                                "functions.\n"};
constexpr OptionHelp help_scandep{"Scan for dependencies",
                                  "Writes a .DEP file with the files the source depends on.\n"};
constexpr OptionHelp help_depfile{"Write dependency files",
                                  "Every source compiled to its object also gets a make rule\n"
                                  "\"OBJECT: SOURCE HEADER...\" with an empty rule for each header,\n"
                                  "as gcc -MD -MP writes it, for make and for Ninja's deps = gcc.\n"
                                  "Without a name the rule goes beside the object, with the\n"
                                  "extension .d; with one, the rules of the run go into that file.\n"
                                  "A source whose compile fails leaves none.\n"};
constexpr OptionHelp help_compdb{"Write a compilation database",
                                 "Every C source compiled adds or replaces its entry in the JSON\n"
                                 "compilation database of that name (compile_commands.json for\n"
                                 "clangd and clang-tidy), with the chip's macros and the\n"
                                 "include directories as clang reads them:\n"
                                 "\t--compdb=compile_commands.json\n"
                                 "Runs at the same time take turns with the file.\n"};
constexpr OptionHelp help_sarif{"Write a SARIF log",
                                "Writes every message of the run, the driver's and the passes',\n"
                                "as a SARIF 2.1.0 log for code scanning in CI and for editors:\n"
                                "\t--sarif=build.sarif\n"
                                "Files under the current directory are named relative to\n"
                                "%SRCROOT%. The messages on screen stay as they are. A run that\n"
                                "fails writes its log too; an interrupted one leaves none.\n"};
constexpr OptionHelp help_ident_length{"Identifier length",
                                       "Raises the identifier length from the default 31.\n"
                                       "Valid sizes are 32 to 255.\n"};
constexpr OptionHelp help_output_file{"Output file",
                                      "Names the output file. The default is named after the first\n"
                                      "source or object file.\n"};
constexpr OptionHelp help_outdir{"Output directory",
                                 "Directory for the output files. The default is the current\n"
                                 "directory.\n"};
constexpr OptionHelp help_preprocess_asm{"Preprocess assembler",
                                         "Preprocesses assembler files before assembling them.\n"};
constexpr OptionHelp help_strict{"Strict ANSI keywords",
                                 "Special keywords get a double underscore prefix.\n"};
constexpr OptionHelp help_compile_to_asm{"Compile to assembler",
                                         "Stops after the assembler file: one .as file per source.\n"};
constexpr OptionHelp help_undefine{"Undefine preprocessor symbol",
                                   "Undefines predefined macros:\n"
                                   "\t-Umacro\n"};
constexpr OptionHelp help_verbose{"Verbose mode", "Shows the command line of each pass.\n"};
constexpr OptionHelp help_strip_locals{"Strip local symbols",
                                       "Only global symbols remain in the object and symbol files.\n"};
constexpr OptionHelp help_warn{"Warning level",
                               "Sets how picky the compiler is. The default level is 0; lower\n"
                               "levels (for example -1) give more warnings.\n"};
constexpr OptionHelp help_opt{"Optimization options", "Selects the optimizations used.\n"};
constexpr OptionHelp help_copt{"C optimziations",
                               "Advanced control of the global C optimizations when --opt is\n"
                               "not enough.\n"};
constexpr OptionHelp help_asopt{"Assembler optimziations",
                                "Advanced control of the assembler optimizations when --opt is\n"
                                "not enough.\n"};
constexpr OptionHelp help_runtime{"Run-time options", "Configures the run-time requirements.\n"};
constexpr OptionHelp help_output{"Output formats", "Configures the output formats.\n"};
constexpr OptionHelp help_summary{"Summary options",
                                  "Configures the summary information printed. The keywords json\n"
                                  "and html are not part of all or default: json writes the memory\n"
                                  "report as JSON after the maps (into a .json file with file), html\n"
                                  "a page with a picture of each memory space (a .html file).\n"};
constexpr OptionHelp help_size_limit{"Limit memory use",
                                     "Fails a successful build whose use of a memory class passes a\n"
                                     "percentage of the class, as the memory usage map shows it:\n"
                                     "\t--size-limit=XDATA=75\n"
                                     "A memory space's description stands for the whole space\n"
                                     "(--size-limit=\"Program space=90\"). May be repeated.\n"};
constexpr OptionHelp help_size_diff{"Compare memory use",
                                    "Prints, after the maps, every memory class whose use differs from\n"
                                    "an earlier JSON memory report (--summary=json,file):\n"
                                    "\t--size-diff=old.json\n"};
constexpr OptionHelp help_jobs{"Run passes in parallel",
                                "Runs the passes of several sources at once, at most N of them\n"
                                "(without N, as many as the machine has processors). The output,\n"
                                "the files left and the exit status are those of a run of one pass\n"
                                "at a time. Under GNU make each pass beyond the first takes a token\n"
                                "of make's jobserver, so that make -jN never runs more than N:\n"
                                "\t--jobs=8\n"};
constexpr OptionHelp help_char{"Default character type", "Sets the default type of \"char\".\n"};
constexpr OptionHelp help_rom{"Specify ROM ranges", ""};
constexpr OptionHelp help_ram{"Specify RAM ranges", ""};
constexpr OptionHelp help_lang{"Specify Language", "Specify which language the compiler should use.\n"};
constexpr OptionHelp help_memory_model{"Memory model",
                                       "The arguments \"s\" and \"l\" select the small and large\n"
                                       "memory models. The large model is only needed on processors\n"
                                       "with more than 0xFFFF of program memory when function\n"
                                       "pointers are used.\n"};

using id = OptionId;
using C = ChoiceTable;

// clang-format off
constexpr OptionSpec option_table[] = {
  {id::lang,       "lang",       0xFFFFFFFEu, Opt,        K::SingleChoice, field<&S::language>,     nullptr, C::Languages,    &help_lang},
  {id::catalogue_hook, nullptr,  0xFFFFFFFDu, 0,          K::Handler,      {}, reload_catalogue_hook, C::None,        nullptr},
  {id::help,       "help",       0xFFFFFFFCu, Opt | Stop, K::Handler,      {}, help_option_handler,   C::None,        &help_help},
  {id::setup,      "setup",      0xFFFFFFFBu, Req | Stop, K::Handler,      {}, setup_handler,         C::None,        &help_setup},
  {id::configure_hook, nullptr,  0xFFFFFFF5u, 0,          K::Handler,      {}, configure_hook,        C::None,        nullptr},
  {id::ide,        "ide",        9995,        Req,        K::NamedValue,   field<&S::ide>,          nullptr, C::Ides,         &help_ide},
  {id::debugger,   "debugger",   9995,        Req,        K::NamedValue,   field<&S::debugger>,     nullptr, C::Debuggers,    &help_debugger},
  {id::ide_formats_hook, nullptr, 9993,        0,          K::Handler,      {}, ide_formats_hook,      C::None,        nullptr},
  {id::error_file, "E",          9990,        Req,        K::Handler,      {}, driver_option_handler, C::None,        &help_error_file},
  {id::quiet,      "Q",          9980,        0,          K::Flag,         field<&S::quiet>,        nullptr, C::None,         &help_quiet},
  {id::banner_hook, nullptr,     9975,        0,          K::Handler,      {}, banner_hook,           C::None,        nullptr},
  {id::errformat,  "errformat",  9970,        Opt,        K::Handler,      {}, driver_option_handler, C::None,        &help_errformat},
  {id::warnformat, "warnformat", 9960,        Opt,        K::Handler,      {}, driver_option_handler, C::None,        &help_warnformat},
  {id::msgformat,  "msgformat",  9960,        Opt,        K::Handler,      {}, driver_option_handler, C::None,        &help_msgformat},
  {id::chipinfo,   "chipinfo",   2000,        Stop,       K::Handler,      {}, driver_option_handler, C::None,        &help_chipinfo},
  {id::ver,        "ver",        2000,        Stop,       K::Handler,      {}, driver_option_handler, C::None,        &help_ver},
  {id::summary,    "summary",    2005,        Opt,        K::ChoiceSet,    field<&S::summary>,      nullptr, C::SummaryKeywords, &help_summary},
  {id::size_limit, "size-limit", 2005,        Req,        K::Handler,      {}, driver_option_handler, C::None,        &help_size_limit},
  {id::size_diff,  "size-diff",  2005,        Req,        K::Handler,      {}, driver_option_handler, C::None,        &help_size_diff},
  {id::memmap,     "memmap",     2000,        Req | Stop, K::Handler,      {}, driver_option_handler, C::None,        &help_memmap},
  {id::getoption,  "getoption",  2000,        Req,        K::Handler,      {}, driver_option_handler, C::None,        &help_getoption},
  {id::setoption,  "setoption",  2000,        Req,        K::Handler,      {}, driver_option_handler, C::None,        &help_setoption},
  {id::chip,       "chip",       1990,        Req,        K::Handler,      {}, driver_option_handler, C::None,        &help_chip},
  {id::chip_required_hook, nullptr, 1985,        0,          K::Handler,      {}, chip_required_hook,    C::None,        nullptr},
  {id::cr,         "cr",         1000,        Opt,        K::Handler,      {}, driver_option_handler, C::None,        &help_cr},
  {id::compile_to_object, "C",   1010,        0,          K::Flag,         field<&S::compile_to_object>, nullptr, C::None,  &help_compile_to_object},
  {id::symbols,    "G",          1010,        Opt,        K::Handler,      {}, driver_option_handler, C::None,        &help_symbols},
  {id::noexec,     "noexec",     1000,        0,          K::Flag,         field<&S::noexec>,       nullptr, C::None,         &help_noexec},
  {id::nodel,      "nodel",      1000,        0,          K::Flag,         field<&S::nodel>,        nullptr, C::None,         &help_nodel},
  {id::asmlist,    "asmlist",    1000,        0,          K::Flag,         field<&S::asmlist>,      nullptr, C::None,         &help_asmlist},
  {id::proto,      "proto",      1000,        0,          K::Flag,         field<&S::proto>,        nullptr, C::None,         &help_proto},
  {id::scandep,    "scandep",    1000,        0,          K::Flag,         field<&S::scandep>,      nullptr, C::None,         &help_scandep},
  {id::depfile,    "depfile",    1000,        Opt,        K::Handler,      {}, driver_option_handler, C::None,        &help_depfile},
  {id::compdb,     "compdb",     1000,        Req,        K::Handler,      {}, driver_option_handler, C::None,        &help_compdb},
  {id::jobs,       "jobs",       1000,        Opt,        K::Handler,      {}, driver_option_handler, C::None,        &help_jobs},
  // First of all, so that the log knows where it goes whatever ends the run.
  {id::sarif,      "sarif",      0xFFFFFFFFu, Req,        K::Handler,      {}, driver_option_handler, C::None,        &help_sarif},
  {id::ident_length, "N",        1000,        Req,        K::Number,       field<&S::ident_length>, nullptr, C::None,         &help_ident_length},
  {id::output_file, "O",         1000,        Req,        K::Handler,      {}, driver_option_handler, C::None,        &help_output_file},
  {id::outdir,     "outdir",     1000,        Req,        K::Handler,      {}, driver_option_handler, C::None,        &help_outdir},
  {id::preprocess_asm, "P",      1000,        0,          K::Flag,         field<&S::preprocess_asm>, nullptr, C::None,       &help_preprocess_asm},
  {id::strict,     "strict",     1000,        0,          K::Handler,      {}, driver_option_handler, C::None,        &help_strict},
  {id::strip_locals, "X",        1000,        0,          K::Flag,         field<&S::strip_locals>, nullptr, C::None,         &help_strip_locals},
  {id::warn,       "warn",       2010,        Opt,        K::SingleChoice, field<&S::warn_level>,   nullptr, C::WarningLevels, &help_warn},
  {id::warning_threshold_hook, nullptr, 2009,        0,          K::Handler,      {}, warning_threshold_hook, C::None,       nullptr},
  {id::opt,        "opt",        1000,        Opt,        K::SingleChoice, field<&S::opt>,          nullptr, C::OptimisationKeywords, &help_opt},
  {id::copt,       "copt",       1000,        Opt,        K::SingleChoice, field<&S::copt>,         nullptr, C::COptimisations, &help_copt},
  {id::asopt,      "asopt",      1000,        0,          K::Flag,         field<&S::asopt>,        nullptr, C::None,         &help_asopt},
  {id::output,     "output",     1000,        Opt,        K::ChoiceSet,    field<&S::output_formats>, nullptr, C::OutputKeywords, &help_output},
  {id::char_type,  "char",       1000,        Opt,        K::SingleChoice, field<&S::char_type>,    nullptr, C::CharTypes,    &help_char},
  {id::mapfile,    "mapfile",    1000,        Opt,        K::Handler,      {}, driver_option_handler, C::None,        &help_map},
  {id::errors,     "errors",     1980,        Req,        K::Number,       field<&S::max_errors>,   nullptr, C::None,         &help_errors},
  {id::error_limit_hook, nullptr, 1975,        0,          K::Handler,      {}, error_limit_hook,      C::None,        nullptr},
  {id::linker,     "L",          1000,        Opt,        K::Handler,      {}, driver_option_handler, C::None,        &help_linker},
  {id::compile_to_asm, "S",      1010,        0,          K::Flag,         field<&S::compile_to_asm>, nullptr, C::None,       &help_compile_to_asm},
  {id::verbose,    "V",          1000,        0,          K::Flag,         field<&S::verbose>,      nullptr, C::None,         &help_verbose},
  {id::runtime,    "runtime",    1000,        Opt,        K::ChoiceSet,    field<&S::runtime>,      nullptr, C::RuntimeKeywords, &help_runtime},
  {id::pre,        "pre",        1010,        0,          K::Handler,      {}, driver_option_handler, C::None,        &help_pre},
  {id::define,     "D",          1000,        Req,        K::Handler,      {}, driver_option_handler, C::None,        &help_define},
  {id::include,    "I",          1000,        Req,        K::Handler,      {}, driver_option_handler, C::None,        &help_include},
  {id::map,        "M",          1000,        Opt,        K::Handler,      {}, driver_option_handler, C::None,        &help_map},
  {id::undefine,   "U",          1000,        Req,        K::Handler,      {}, driver_option_handler, C::None,        &help_undefine},
  {id::rom,        "rom",        1980,        Req,        K::Handler,      {}, memory_range_handler,  C::None,        &help_rom},
  {id::ram,        "ram",        1980,        Req,        K::Handler,      {}, memory_range_handler,  C::None,        &help_ram},
  {id::memory_model, "B",        1001,        Opt,        K::Handler,      {}, memory_model_handler,  C::None,        &help_memory_model},
  // After every option: a --memmap that waited for --chip.
  {id::memmap_report_hook, nullptr, 999,         0,          K::Handler,      {}, memmap_report_hook,    C::None,        nullptr},
};
// clang-format on
static_assert(std::size(option_table) == 65);

}  // namespace

std::span<const OptionSpec> static_option_table() { return option_table; }

std::span<const ChoiceEntry> static_choice_table(ChoiceTable table) {
  switch (table) {
    case ChoiceTable::None: return {};
    case ChoiceTable::Languages: return languages;
    case ChoiceTable::Ides: return ides;
    case ChoiceTable::Debuggers: return debuggers;
    case ChoiceTable::SummaryKeywords: return summary_items;
    case ChoiceTable::WarningLevels: return warning_levels;
    case ChoiceTable::OptimisationKeywords: return optimisations;
    case ChoiceTable::COptimisations: return std::span<const ChoiceEntry>(optimisations).subspan(copt_first_row);
    case ChoiceTable::OutputKeywords: return output_formats;
    case ChoiceTable::CharTypes: return char_types;
    case ChoiceTable::RuntimeKeywords: return runtime_items;
  }
  return {};
}

}  // namespace tolvex
