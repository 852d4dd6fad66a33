// The protocol reference the program prints, and its committed copy.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/test_util.h"

namespace varlo::app {
namespace {

struct ProgramRun {
  int status = -1;
  std::string out;
};

// The executable with `args`, its standard output and exit status.
ProgramRun RunProgram(const std::string& args) {
  ProgramRun run;
  FILE* pipe =
      popen((std::string(VARLO_WEBSERVER_EXE) + " " + args).c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    run.out.append(buffer, n);
  }
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// No program folder, settings or database: the reference comes from the
// command table alone.
TEST(CommandsDocTest, TheProgramPrintsTheReferenceAndEnds) {
  const ProgramRun run = RunProgram("--commands --home /nonexistent-folder");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.rfind("# Commands\n", 0), 0u);
  EXPECT_NE(run.out.find("\n## 73. `/reservas/listarcanceladas`"),
            std::string::npos);
}

TEST(CommandsDocTest, TheCommittedReferenceIsWhatTheProgramPrints) {
  const char* source = std::getenv("VARLO_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const std::filesystem::path doc =
      std::filesystem::path(source) / "docs" / "commands.md";
  ASSERT_TRUE(std::filesystem::exists(doc)) << doc;
  EXPECT_TRUE(varlo::testing::ReadAll(doc) == RunProgram("--commands").out)
      << "docs/commands.md differs from what `varlo-webserver --commands` "
         "prints now: run scripts/commands-doc.sh and commit the result";
}

}  // namespace
}  // namespace varlo::app
