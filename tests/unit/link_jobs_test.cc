// The planning of the link's jobs.
#include "driver/pipeline/link_jobs.h"

#include <gtest/gtest.h>

#include "tests/unit/test_support.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "driver/core/run.h"
#include "driver/core/run_end.h"

namespace tolvex {
namespace {

namespace fs = std::filesystem;

using tolvex::testing::ScopedEnv;

// Without a temporary name for the start-up module the run ends, and the
// message names the temporary directory that failed, not a start-up file.
TEST(LinkProgram, NoTemporaryStartupNameNamesTheDirectory) {
  const fs::path missing = fs::path(TOLVEX_BINARY_DIR) / "app_test" / "no-such-dir";
  fs::remove_all(missing);
  ScopedEnv temp("TEMP", missing.c_str());
  tolvex::Run run;
  std::string lines;
  run.diag.set_message_output([&](std::string_view line) { lines.append(line); });
  ASSERT_TRUE(run.diag.open_catalogue(std::string(TOLVEX_SOURCE_DIR) + "/data/eng_msgs.txt"));
  try {
    JobGraph graph;
    const JobId compiled = graph.add_step({Step::Kind::Always, "sources compiled", {}, {}, {}});
    plan_link(run, graph, compiled);
    FAIL() << "the run went on";
  } catch (const RunEnd& end) {
    EXPECT_EQ(end.status, 1);
  }
  EXPECT_NE(lines.find("141"), std::string::npos) << lines;
  EXPECT_NE(lines.find(missing.string()), std::string::npos) << lines;
  EXPECT_EQ(lines.find("startup"), std::string::npos) << lines;
}

}  // namespace
}  // namespace tolvex
