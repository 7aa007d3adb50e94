// The numbered messages the driver raises, by name. A message's words and
// its kind (fatal, error, warning of a level, advisory) come from the
// catalogue of the user's language; the code knows only the number and the
// values it inserts.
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
  NoInputFiles = 939,
  NoOutputName = 941,
  WouldOverwriteInput = 942,
  SourcesShareAnObject = 943,  // two sources, the object both would be compiled into
  GccOptimisationWord = 944,   // -O2, -Os: the word, the output name it gives
  GccMachineWord = 945,        // -mcpu=..., -MD: the word, the map file name it gives
  GccStandardWord = 946,       // -std=...: the word
  DependencyListUnreadable = 950,  // the source, the dependency file not written
  MalformedCompileDatabase = 951,  // the database (its place: where it stops being JSON)
  CannotWriteFile = 952,           // what the file is for, its name
  ClassOverflow = 960,           // class, its size, unit word, the excess, unit word
  CannotCreateJsonReport = 961,
  CannotCreateHtmlReport = 962,
  SizeLimitMalformed = 963,      // the --size-limit argument
  SizeLimitUnknown = 964,        // the name no class or space has
  SizeLimitExceeded = 965,       // name, used, available, unit word, percent used, the limit
  SizeReportUnreadable = 966,    // the --size-diff file
  SizeReportMalformed = 967,     // the file, line, column
  SizeReportNotAReport = 968,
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
  UnknownMemoryModel = 1060,
  VectorsFilled = 1061,
  WordCut = 1145,
  SetupNotADirectory = 1180,
  StoreTooLarge = 1181,  // the store's path, the limit in bytes
  OutdirMissing = 1182,  // the --outdir value
  VectorFillsBoth = 1194,
};

constexpr unsigned message_number(Msg m) { return static_cast<unsigned>(m); }

// What the callers of each message insert, one letter per value: 's' text,
// 'n' a number, 'c' one character given as text. The catalogue texts must
// take exactly these.
struct MessageValues {
  Msg id;
  std::string_view values;
};

inline constexpr MessageValues message_values_table[] = {
    {Msg::TooManyErrors, "n"},
    {Msg::NoDescription, "n"},
    {Msg::MalformedCatalogueLine, "ns"},
    {Msg::CannotOpenFile, "ss"},
    {Msg::OutOfMemory, "n"},
    {Msg::MalformedMapLine, "s"},
    {Msg::UnknownOption, "s"},
    {Msg::CannotOpenMessageFile, "ss"},
    {Msg::ChipArchRepeated, "sn"},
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
    {Msg::NoInputFiles, ""},
    {Msg::NoOutputName, ""},
    {Msg::WouldOverwriteInput, "ss"},
    {Msg::SourcesShareAnObject, "sss"},
    {Msg::GccOptimisationWord, "ss"},
    {Msg::GccMachineWord, "ss"},
    {Msg::GccStandardWord, "s"},
    {Msg::DependencyListUnreadable, "ss"},
    {Msg::MalformedCompileDatabase, "s"},
    {Msg::CannotWriteFile, "ss"},
    {Msg::ClassOverflow, "snsns"},
    {Msg::CannotCreateJsonReport, "s"},
    {Msg::CannotCreateHtmlReport, "s"},
    {Msg::SizeLimitMalformed, "s"},
    {Msg::SizeLimitUnknown, "s"},
    {Msg::SizeLimitExceeded, "snnsss"},
    {Msg::SizeReportUnreadable, "s"},
    {Msg::SizeReportMalformed, "snn"},
    {Msg::SizeReportNotAReport, "s"},
    {Msg::ChipRangeMissing, "ssn"},
    {Msg::ChipValueMissing, "sssn"},
    {Msg::ChipRangeCount, "ssnnsn"},
    {Msg::ChipKeyRepeated, "ssn"},
    {Msg::ChipUnknownKey, "ssn"},
    {Msg::ChipBadRange, "ssn"},
    {Msg::ChipBadHeader, "sn"},
    {Msg::ChipUnknownArch, "sn"},
    {Msg::ChipArchMissing, "sn"},
    {Msg::ChipUnknownVectors, "ssn"},
    {Msg::UnknownMemoryModel, "c"},
    {Msg::VectorsFilled, "n"},
    {Msg::WordCut, ""},
    {Msg::SetupNotADirectory, "s"},
    {Msg::StoreTooLarge, "sn"},
    {Msg::OutdirMissing, "s"},
    {Msg::VectorFillsBoth, ""},
};

// The values a message takes; none for a number outside the table.
constexpr const MessageValues* find_message_values(unsigned number) {
  for (const MessageValues& entry : message_values_table)
    if (message_number(entry.id) == number) return &entry;
  return nullptr;
}

}  // namespace tolvex
