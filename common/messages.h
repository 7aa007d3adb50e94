// The numbered messages the driver raises, by name. A message's words and
// its kind (fatal, error, warning of a level, advisory) come from the
// catalogue of the user's language; the code knows the number, the values
// it inserts and, for the messages that are the driver's own, the kind and
// English words they have when the catalogue lacks them (message_table).
#pragma once

#include <cstddef>
#include <string_view>

namespace tolvex {

enum class Msg : unsigned {
  // Built into the diagnostics themselves.
  TooManyErrors = 1,
  NoDescription = 2,
  MalformedCatalogueLine = 3,

  CannotOpenFile = 141,  // what the file is for, its name
  OutOfMemory = 157,
  MalformedMapLine = 162,
  UnknownOption = 168,
  CannotOpenMessageFile = 378,  // the -E file
  ChipArchRepeated = 816,
  AssemblerSourceSkipped = 878,  // -S with an assembler source
  NoArguments = 880,
  SetupCompleted = 881,
  SetupFailed = 883,
  CannotCreatePsectMap = 891,
  CannotCreateMemoryMap = 892,
  CannotCreateHexMap = 893,
  UnknownFileType = 894,
  GetoptionWithSetoption = 895,
  NoDataMemory = 896,
  NoProgramMemory = 897,
  CannotOpenOptionFile = 899,
  CannotRunPass = 900,
  NoChipSelected = 902,
  OptionFileWithoutPass = 904,
  NoSuchPass = 905,
  PassFailed = 908,
  StrictChecking = 913,
  CommandWordTooLong = 917,
  ChipFileEmpty = 920,
  ChipNotFound = 922,
  UnknownKeyword = 923,
  ArgumentMissing = 924,
  ArgumentNotTaken = 925,
  CommandFileNameMissing = 931,
  CommandLineWordsDropped = 932,  // the command file, the words of the command line left out
  NoInputFiles = 939,
  NoOutputName = 941,
  WouldOverwriteInput = 942,
  SourcesShareAnObject = 943,  // two sources, the object both would be compiled into
  GccOptimisationWord = 944,   // -O2, -Os: the word, the output name it gives
  GccMachineWord = 945,        // -mcpu=..., -MD: the word, the map file name it gives
  GccStandardWord = 946,       // -std=...: the word
  ChipNameHint = 947,          // the unknown chip name, the closest names in the chip file
  NotARegularFile = 948,       // an input that is a directory, a device or a pipe
  DependencyListUnreadable = 950,  // the source, the dependency file not written
  MalformedCompileDatabase = 951,  // the database (its place: where it stops being JSON)
  CannotWriteFile = 952,           // what the file is for, its name
  OutputMissingOrEmpty = 953,      // the pass, the output it left missing or empty
  NameMakeCannotRead = 954,        // a file name no make rule can hold (after 950)
  ClassOverflow = 960,           // class, its size, unit word, the excess, unit word
  CannotCreateJsonReport = 961,
  CannotCreateHtmlReport = 962,
  SizeLimitMalformed = 963,      // the --size-limit argument
  SizeLimitUnknown = 964,        // the name no class or space has
  SizeLimitExceeded = 965,       // name, used, available, unit word, percent used, the limit
  SizeReportUnreadable = 966,    // the --size-diff file
  SizeReportMalformed = 967,     // the file, line, column
  SizeReportNotAReport = 968,
  PsectOutsideClass = 969,       // psect, its link address, class, the excess, unit word
  MapNotWhole = 970,             // the map file the reports were to be built on
  SizeReportIncomplete = 971,    // the --size-diff file
  ChipRangeMissing = 1015,
  ChipValueMissing = 1016,
  ChipRangeCount = 1018,
  ChipKeyRepeated = 1019,
  ChipUnknownKey = 1020,
  ChipBadRange = 1022,
  ChipBadHeader = 1024,
  ChipUnknownArch = 1025,
  ChipArchMissing = 1026,
  ChipUnknownVectors = 1027,  // the VECTORS value, file, line
  ChipBadValue = 1028,        // the value, key, what to write, file, line
  ChipLayoutMisfit = 1029,    // the key, file, line
  UnknownMemoryModel = 1060,
  VectorsFilled = 1061,
  WordCut = 1145,
  SetupNotADirectory = 1180,
  StoreTooLarge = 1181,  // the store's path, the limit in bytes
  OutdirMissing = 1182,  // the --outdir value
  SetupNotAnInstallation = 1183,  // the --setup directory, what it lacks (bin, dat/eng_msgs.txt)
  VectorFillsBoth = 1194,
};

constexpr unsigned message_number(Msg m) { return static_cast<unsigned>(m); }

// How a message is shown and what it does: Fatal ends the run, Error counts
// against the error limit, Warning has a level and is left out below the
// warning threshold, Advisory is shown and not counted; None is a catalogue
// entry whose kind letter is not known (shown like a warning, not counted).
enum class MessageKind { Fatal, Error, Warning, Advisory, None };

// The kind and English words of a message that is the driver's own, given
// when the catalogue in use has no entry for its number: a catalogue older
// than the message (a real tool chain's), or none loaded yet. The messages
// every catalogue of the tool chain has go without one, and a number missing
// from the catalogue then is "no description available".
struct BuiltInText {
  MessageKind kind = MessageKind::None;
  int level = 0;  // Warning only
  std::string_view text;

  bool present() const { return !text.empty(); }
};

constexpr BuiltInText fatal_text(std::string_view text) { return {MessageKind::Fatal, 0, text}; }
constexpr BuiltInText error_text(std::string_view text) { return {MessageKind::Error, 0, text}; }
constexpr BuiltInText warning_text(int level, std::string_view text) { return {MessageKind::Warning, level, text}; }
constexpr BuiltInText advisory_text(std::string_view text) { return {MessageKind::Advisory, 0, text}; }

// The values of a message about a line of a data file (the chip file, a
// message catalogue, an old size report) that name the place: the index of
// the file's name, of its line and of the column (-1: none). A line format
// that writes a position (the gcc and IDE modes) takes the place from them,
// "FILE:LINE: error: ...", so that an editor can go there.
struct DataFilePlace {
  int file = -1;
  int line = -1;
  int column = -1;
  constexpr bool present() const { return file >= 0 && line >= 0; }
};
constexpr DataFilePlace place_in_values(int file, int line, int column = -1) { return {file, line, column}; }

// One message the driver raises: what its callers insert, one letter per
// value ('s' text, 'n' a number, 'c' one character given as text), which
// the catalogue texts must take exactly; for the driver's own, its
// built-in kind and words (the English catalogue's, word for word); and
// the values that name a place in a data file.
struct MessageInfo {
  Msg id;
  std::string_view values;
  BuiltInText built_in{};
  DataFilePlace place{};
};

inline constexpr MessageInfo message_table[] = {
    {Msg::TooManyErrors, "n"},
    {Msg::NoDescription, "n"},
    {Msg::MalformedCatalogueLine, "ns", {}, place_in_values(1, 0)},
    {Msg::CannotOpenFile, "ss"},
    {Msg::OutOfMemory, "n"},
    {Msg::MalformedMapLine, "s"},
    {Msg::UnknownOption, "s"},
    {Msg::CannotOpenMessageFile, "ss"},
    {Msg::ChipArchRepeated, "sn", {}, place_in_values(0, 1)},
    {Msg::AssemblerSourceSkipped, "s"},
    {Msg::NoArguments, "s"},
    {Msg::SetupCompleted, ""},
    {Msg::SetupFailed, ""},
    {Msg::CannotCreatePsectMap, "s"},
    {Msg::CannotCreateMemoryMap, "s"},
    {Msg::CannotCreateHexMap, "s"},
    {Msg::UnknownFileType, "s"},
    {Msg::GetoptionWithSetoption, ""},
    {Msg::NoDataMemory, ""},
    {Msg::NoProgramMemory, ""},
    {Msg::CannotOpenOptionFile, "ss"},
    {Msg::CannotRunPass, "ss"},
    {Msg::NoChipSelected, "s"},
    {Msg::OptionFileWithoutPass, "s"},
    {Msg::NoSuchPass, "s"},
    {Msg::PassFailed, "n"},
    {Msg::StrictChecking, "s"},
    {Msg::CommandWordTooLong, "n"},
    {Msg::ChipFileEmpty, ""},
    {Msg::ChipNotFound, "ss"},
    {Msg::UnknownKeyword, "s"},
    {Msg::ArgumentMissing, "s"},
    {Msg::ArgumentNotTaken, "s"},
    {Msg::CommandFileNameMissing, ""},
    {Msg::CommandLineWordsDropped, "ss",
     warning_text(1, "only the words of the command file %s are used; these words of the command line are left "
                     "out: %s")},
    {Msg::NoInputFiles, ""},
    {Msg::NoOutputName, "",
     error_text("no output file name: nothing to link")},
    {Msg::WouldOverwriteInput, "ss",
     error_text("%s would overwrite the input file %s: choose another name; nothing was built")},
    {Msg::SourcesShareAnObject, "sss",
     error_text("%s and %s would both be compiled into %s: rename one of them or compile them in separate "
                "runs; nothing was built")},
    {Msg::GccOptimisationWord, "ss",
     warning_text(1, "\"%s\" names the output file %s here (-O is the output name); optimisations are chosen "
                     "with --opt")},
    {Msg::GccMachineWord, "ss",
     warning_text(1, "\"%s\" asks for a map file named %s here (-M is the map file); the chip is chosen with "
                     "--chip and dependency files with --depfile")},
    {Msg::GccStandardWord, "s",
     warning_text(1, "\"%s\" is -S here: the build stops at the assembler file; the C dialect is not chosen by "
                     "an option")},
    {Msg::ChipNameHint, "ss",
     advisory_text("chip \"%s\": did you mean %s?")},
    {Msg::NotARegularFile, "s",
     error_text("\"%s\" is not a regular file (it is a directory, a device or a pipe) and is not read; nothing was "
                "built")},
    {Msg::DependencyListUnreadable, "ss",
     warning_text(1, "the preprocessor's list of the files %s reads cannot be read, or names a file make cannot "
                     "read back from a rule; %s is not written, so that no wrong dependencies are used")},
    {Msg::MalformedCompileDatabase, "s",
     warning_text(1, "%s is not a compilation database (a JSON array of objects); it is left as it is and gets "
                     "no entries from this run")},
    {Msg::CannotWriteFile, "ss",
     error_text("can't write %s file \"%s\"")},
    {Msg::OutputMissingOrEmpty, "ss",
     error_text("pass %s ended with success but left \"%s\" missing or empty; it counts as a failed pass")},
    {Msg::NameMakeCannotRead, "s",
     advisory_text("\"%s\" cannot stand in a make rule: make would read another name (a tab, a line end, a "
                   "percent sign, one of = ; | * ? [, a \"(\" that opens an archive member, a \"\\\" or a blank at "
                   "the end or \"~\" at the start)")},
    {Msg::ClassOverflow, "snsns",
     error_text("class \"%s\" is too small for its psects: its %u %s are exceeded by %u %s")},
    {Msg::CannotCreateJsonReport, "s",
     error_text("can't create the JSON memory report file \"%s\"")},
    {Msg::CannotCreateHtmlReport, "s",
     error_text("can't create the HTML memory report file \"%s\"")},
    {Msg::SizeLimitMalformed, "s",
     error_text("--size-limit=%s: write CLASS=PERCENT, a memory class or space and a percentage from 0 to 100 "
                "(at most six decimals)")},
    {Msg::SizeLimitUnknown, "s",
     error_text("--size-limit: no memory class or space is named \"%s\"")},
    {Msg::SizeLimitExceeded, "snnsss",
     error_text("%s uses %u of %u %s (%s percent), more than the %s percent that --size-limit allows")},
    {Msg::SizeReportUnreadable, "s",
     warning_text(2, "can't read the size report \"%s\"; no size changes are shown")},
    {Msg::SizeReportMalformed, "snn",
     warning_text(2, "the size report \"%s\" is not valid JSON (line %u, column %u); no size changes are shown"),
     place_in_values(0, 1, 2)},
    {Msg::SizeReportNotAReport, "s",
     warning_text(2, "\"%s\" is not a JSON memory report of this compiler (format version 1); no size changes "
                     "are shown")},
    {Msg::PsectOutsideClass, "sssns",
     error_text("psect \"%s\" placed at %sh does not fit in class \"%s\": %u %s of it lie outside the class's "
                "memory")},
    {Msg::MapNotWhole, "s",
     error_text("the linker's map file \"%s\" could not be read whole (it is empty, cut short or malformed): the "
                "usage maps may show too little, and no size limit, size change or JSON or HTML figure is built on "
                "it")},
    {Msg::SizeReportIncomplete, "s",
     warning_text(2, "\"%s\" is the report of a build whose map could not be read whole; no size changes are "
                     "shown")},
    {Msg::ChipRangeMissing, "ssn", {}, place_in_values(1, 2)},
    {Msg::ChipValueMissing, "sssn", {}, place_in_values(2, 3)},
    {Msg::ChipRangeCount, "ssnnsn", {}, place_in_values(4, 5)},
    {Msg::ChipKeyRepeated, "ssn", {}, place_in_values(1, 2)},
    {Msg::ChipUnknownKey, "ssn", {}, place_in_values(1, 2)},
    {Msg::ChipBadRange, "ssn", {}, place_in_values(1, 2)},
    {Msg::ChipBadHeader, "sn", {}, place_in_values(0, 1)},
    {Msg::ChipUnknownArch, "sn", {}, place_in_values(0, 1)},
    {Msg::ChipArchMissing, "sn", {}, place_in_values(0, 1)},
    {Msg::ChipUnknownVectors, "ssn",
     error_text("chip information: unknown interrupt vector layout \"%s\" in VECTORS (30F, 33F or the table "
                "LOW-HIGH, LOW even and at least 4, HIGH odd and at most FFFF) (%s, line %u)"),
     place_in_values(1, 2)},
    {Msg::ChipBadValue, "ssssn",
     error_text("chip information: bad value \"%s\" for %s; write %s, in hexadecimal, ranges of whole vector "
                "slots (LOW even, HIGH odd), addresses even (%s, line %u)"),
     place_in_values(3, 4)},
    {Msg::ChipLayoutMisfit, "ssn",
     error_text("chip information: %s does not fit the other family keys of this chip (the tables, reserved "
                "words, traps, start of code and page registers must agree) (%s, line %u)"),
     place_in_values(1, 2)},
    {Msg::UnknownMemoryModel, "c"},
    {Msg::VectorsFilled, "n"},
    {Msg::WordCut, ""},
    {Msg::SetupNotADirectory, "s"},
    {Msg::StoreTooLarge, "sn",
     error_text("the configuration store \"%s\" is larger than %u bytes and is not read; tolvex --setup=DIR "
                "writes a new one")},
    {Msg::OutdirMissing, "s",
     warning_text(2, "--outdir: \"%s\" is not an existing directory; the output files are written to the "
                     "current directory")},
    {Msg::SetupNotAnInstallation, "ss",
     error_text("setup: \"%s\" is not an installation of the compiler (it has no %s); give the directory that "
                "holds bin and dat")},
    {Msg::VectorFillsBoth, ""},
};

// The row of a number; none for a number outside the table.
constexpr const MessageInfo* find_message_info(unsigned number) {
  for (const MessageInfo& entry : message_table)
    if (message_number(entry.id) == number) return &entry;
  return nullptr;
}

}  // namespace tolvex
