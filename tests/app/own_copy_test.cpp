#include "app/own_copy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "app/file_text.h"
#include "support/test_db.h"

namespace varlo::app {
namespace {

TEST(OwnCopyTest, PasswordTravelsOnlyThroughThePipe) {
  testing::TempDir dir;
  // A descriptor the new program must not inherit.
  const int kept_here = open("/dev/null", O_RDONLY);  // inheritable
  ASSERT_GE(kept_here, 0);
  const std::string password = "Zq#1 segredo";
  // sh -c SCRIPT NAME ARGS...: $0 is the program name.
  const std::string script =
      "if [ -e /proc/$$/fd/" + std::to_string(kept_here) +
      " ]; then echo leaked; else echo closed; fi > " +
      (dir.path() / "kept.txt").string() + " && cd " + dir.path().string() +
      " && for a in \"$@\"; do echo \"$a\"; done > args.txt"
      " && n=${5#--password-fd=} && cat <&$n > password.txt"
      " && tr '\\0' '\\n' < /proc/$$/environ > env.txt";
  const pid_t pid = StartWithPassword("/bin/sh", "sh",
                                      {"-c", script, "varlo", "/U:ADMIN",
                                       "/T:3", "--home", dir.path().string()},
                                      password);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  close(kept_here);

  EXPECT_EQ(testing::FileText(dir.path() / "password.txt"), password);
  EXPECT_EQ(
      testing::FileText(dir.path() / "args.txt"),
      "/U:ADMIN\n/T:3\n--home\n" + dir.path().string() + "\n--password-fd=3\n");
  EXPECT_EQ(testing::FileText(dir.path() / "env.txt").find("segredo"),
            std::string::npos);
  EXPECT_EQ(testing::FileText(dir.path() / "kept.txt"), "closed\n")
      << "a descriptor of this process reached the new program";
}

TEST(OwnCopyTest, ProgramThatCannotRunEndsWith127) {
  const pid_t pid = StartWithPassword("/nao/existe", "x", {}, "p");
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 127);
}

}  // namespace
}  // namespace varlo::app
