#include "driver/core/file_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/core/run.h"

namespace tolvex {
namespace {

// A fresh run whose message lines are collected.
struct NamesRun {
  Run run;
  std::string messages;
  NamesRun() {
    run.diag.set_message_output([this](std::string_view line) { messages.append(line); });
  }
  void classify(std::initializer_list<const char*> words) {
    for (const char* w : words) classify_input(run, w);
  }
};

enum class Kind { Source, Object, Hex, Unknown };

struct ClassifyCase {
  const char* word;
  Kind kind;
};

// Test names and failure reports show the word, not its bytes.
void PrintTo(const ClassifyCase& c, std::ostream* os) { *os << c.word; }

class Classify : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(Classify, SortsByLastExtensionIgnoringCase) {
  NamesRun r;
  const auto& c = GetParam();
  classify_input(r.run, c.word);
  const BuildState& st = r.run.state;
  EXPECT_EQ(st.input_count, 1);
  EXPECT_EQ(st.source_files.size(), c.kind == Kind::Source ? 1u : 0u);
  EXPECT_EQ(st.object_files.size(), c.kind == Kind::Source || c.kind == Kind::Object ? 1u : 0u);
  EXPECT_EQ(st.hex_files.size(), c.kind == Kind::Hex ? 1u : 0u);
  if (c.kind == Kind::Unknown) {
    EXPECT_NE(r.messages.find("894"), std::string::npos) << r.messages;
    EXPECT_FALSE(st.output_file);
  } else {
    EXPECT_EQ(r.messages, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Words, Classify,
                         ::testing::Values(ClassifyCase{"MAIN.C", Kind::Source},
                                           ClassifyCase{"start.As", Kind::Source},
                                           ClassifyCase{"isr.ASM", Kind::Source},
                                           ClassifyCase{"util.OBJ", Kind::Object},
                                           ClassifyCase{"libc.lib", Kind::Object},
                                           ClassifyCase{"boot.hex", Kind::Hex},
                                           ClassifyCase{"main.cc", Kind::Unknown},
                                           ClassifyCase{"a.b/main", Kind::Unknown},
                                           ClassifyCase{"Makefile", Kind::Unknown},
                                           ClassifyCase{"main.c.orig", Kind::Unknown}));

TEST(Names, TwoSourcesNameTheirObjectsAndTheOutputAfterTheFirst) {
  NamesRun r;
  r.classify({"a.c", "b.c"});
  EXPECT_EQ(r.run.state.source_files, (std::vector<std::string>{"a.c", "b.c"}));
  EXPECT_EQ(r.run.state.object_files, (std::vector<std::string>{"a.obj", "b.obj"}));
  EXPECT_EQ(r.run.state.output_file, "a.hex");
  EXPECT_EQ(r.run.state.last_object, "b.obj");
}

TEST(Names, SourceInADirectoryGivesItsObjectInTheCurrentOne) {
  NamesRun r;
  r.classify({"src/main.c"});
  EXPECT_EQ(r.run.state.object_files, (std::vector<std::string>{"main.obj"}));
  EXPECT_EQ(r.run.state.output_file, "main.hex");
}

TEST(Names, OutputFormatChoosesTheExtension) {
  NamesRun bin;
  bin.run.settings.output_formats = OutputFormats(OutputFormat::Binary) | OutputFormat::Cod;
  bin.classify({"a.c"});
  EXPECT_EQ(bin.run.state.output_file, "a.bin");

  NamesRun ubrof;
  ubrof.run.settings.output_formats = OutputFormats(OutputFormat::Ubrof) | OutputFormat::Binary;
  ubrof.classify({"a.c"});
  EXPECT_EQ(ubrof.run.state.output_file, "a.ubr");
}

TEST(Names, OutputNameFromO) {
  const std::pair<const char*, const char*> cases[] = {
      {"prog", "prog.hex"},        {"prog.obj", "prog.hex"}, {"prog.cfe", "prog.hex"},
      {"prog.OBJ", "prog.hex"},    {"prog.abs", "prog.abs"}, {"prog.lib", "prog.hex"},
      {"build.d/prog", "build.d/prog.hex"}, {"build.d/prog.obj", "build.d/prog.hex"},
      {"build.d/prog.abs", "build.d/prog.abs"},
  };
  for (const auto& [given, expected] : cases) {
    NamesRun r;
    set_output_file(r.run, given);
    r.run.state.output_named = true;
    r.classify({"main.c"});  // file arguments no longer change it
    EXPECT_EQ(r.run.state.output_file, expected) << given;
  }
}

TEST(Names, LibraryFirstDoesNotNameTheOutputAfterItself) {
  NamesRun r;
  r.classify({"lib1.lib", "a.c"});
  EXPECT_EQ(r.run.state.object_files, (std::vector<std::string>{"lib1.lib", "a.obj"}));
  EXPECT_EQ(r.run.state.output_file, "lib1.hex");
}

TEST(Names, OnlyHexFilesLeaveTheRunWithoutOutputName) {
  NamesRun r;
  r.classify({"a.hex", "b.HEX"});
  EXPECT_EQ(r.run.state.input_count, 2);
  EXPECT_EQ(r.run.state.hex_files, (std::vector<std::string>{"a.hex", "b.HEX"}));
  EXPECT_FALSE(r.run.state.output_file);
  EXPECT_FALSE(output_name_with_ext(r.run, "sym"));
  EXPECT_FALSE(output_name_with_ext(r.run, "map"));
}

TEST(Names, OutdirHoldsObjectsAndOutput) {
  NamesRun r;
  r.run.state.outdir = "build";
  r.classify({"main.c", "lib/util.obj"});
  EXPECT_EQ(r.run.state.object_files, (std::vector<std::string>{"build/main.obj", "lib/util.obj"}));
  EXPECT_EQ(r.run.state.output_file, "build/main.hex");
  r.run.plan.output_dir = output_dir(r.run);
  EXPECT_EQ(r.run.plan.output_dir, "build");
  EXPECT_EQ(output_name_with_ext(r.run, "sym"), "build/main.sym");
  EXPECT_EQ(output_name_with_ext(r.run, "hex"), "build/main.hex");
  EXPECT_EQ(object_name(r.run, "main.c", ""), "build/main.");
}

TEST(Names, OutputDirectoryOfAnONameWinsOverOutdir) {
  NamesRun r;
  r.run.state.outdir = "build";
  set_output_file(r.run, "bin/app.hex");
  r.run.state.output_named = true;
  r.classify({"main.c"});
  r.run.plan.output_dir = output_dir(r.run);
  EXPECT_EQ(r.run.plan.output_dir, "bin");
  EXPECT_EQ(output_name_with_ext(r.run, "sym"), "bin/app.sym");
  EXPECT_EQ(r.run.state.object_files, (std::vector<std::string>{"build/main.obj"}));
}

TEST(Names, OutputInTheRootDirectory) {
  NamesRun r;
  set_output_file(r.run, "/app.hex");
  r.run.state.output_named = true;
  r.run.plan.output_dir = output_dir(r.run);
  EXPECT_EQ(output_name_with_ext(r.run, "sym"), "/app.sym");
}

TEST(Names, NoOutputDirectoryWithoutOOrOutdir) {
  NamesRun r;
  r.classify({"src/main.c"});
  EXPECT_FALSE(output_dir(r.run));
  EXPECT_EQ(output_name_with_ext(r.run, "crf"), "main.crf");
}

TEST(Names, ReplaceExt) {
  EXPECT_EQ(replace_ext("prog.c", ""), "prog.");
  EXPECT_EQ(replace_ext("prog.c", "obj"), "prog.obj");
  EXPECT_EQ(replace_ext("prog", "obj"), "prog.obj");
  EXPECT_EQ(replace_ext("prog", ""), "prog.");
  EXPECT_EQ(replace_ext("a.b.c", "lst"), "a.b.lst");
  EXPECT_EQ(base_with_ext("dir.d/prog", "obj"), "prog.obj");
  // A "." in a directory name is not the extension: the name stays in its
  // directory.
  EXPECT_EQ(replace_ext("build.d/prog", "s19"), "build.d/prog.s19");
  EXPECT_EQ(replace_ext("build.d/prog.hex", "s19"), "build.d/prog.s19");
  EXPECT_EQ(replace_ext("build.d/prog", ""), "build.d/prog.");
  EXPECT_EQ(base_with_ext("dir/main.c", "as"), "main.as");
}

}  // namespace
}  // namespace tolvex
