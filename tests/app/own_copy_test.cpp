#include "app/own_copy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/file_text.h"
#include "support/test_db.h"

namespace varlo::app {
namespace {

// Runs `body` in a child process; returns its exit status (-1 when it did
// not exit normally).
template <typename Body>
int InChild(pid_t& pid, Body body) {
  pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    body();
    std::_Exit(0);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(OwnCopyTest, TheNewImageKeepsTheProcessAndGetsOnlyThePipe) {
  testing::TempDir dir;
  const std::string password = "Zq#1 segredo";
  // sh -c SCRIPT NAME ARGS...: $0 is the program name, the pipe's option is
  // the last argument.
  const std::string script =
      "cd " + dir.path().string() +
      " && echo $$ > pid.txt"
      " && for a in \"$@\"; do echo \"$a\"; done > args.txt"
      " && n=${3#--password-fd=} && cat <&$n > password.txt"
      // Listed without a pipeline, whose pipes the shell itself would
      // hold while ls reads its descriptors.
      " && ls /proc/$$/fd > fds.list"
      " && sort -n fds.list | tr '\\n' ' ' > fds.txt"
      " && tr '\\0' '\\n' < /proc/$$/environ > env.txt";
  pid_t pid = -1;
  const int status = InChild(pid, [&] {
    // Descriptors the new image must not inherit, one of them inheritable.
    const int plain = open("/dev/null", O_RDONLY);
    const int cloexec = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (plain < 0 || cloexec < 0) std::_Exit(90);
    try {
      ExecWithPassword("/bin/sh", "sh",
                       {"-c", script, "varlo", "/U:ADMIN", "/T:3"}, password);
    } catch (const std::exception&) {
      std::_Exit(91);
    }
  });
  ASSERT_EQ(status, 0);

  EXPECT_EQ(testing::FileText(dir.path() / "pid.txt"),
            std::to_string(pid) + "\n");
  EXPECT_EQ(testing::FileText(dir.path() / "password.txt"), password);
  const std::string args = testing::FileText(dir.path() / "args.txt");
  ASSERT_EQ(args.rfind("/U:ADMIN\n/T:3\n--password-fd=", 0), 0u) << args;
  const std::string fd =
      args.substr(args.find('=') + 1, args.size() - args.find('=') - 2);
  EXPECT_EQ(testing::FileText(dir.path() / "env.txt").find("segredo"),
            std::string::npos);
  // The shell's own listing adds the descriptor it reads through (3 or the
  // next free one); nothing of the old image is there but the pipe.
  const std::string fds = testing::FileText(dir.path() / "fds.txt");
  EXPECT_EQ(fds.rfind("0 1 2 ", 0), 0u) << fds;
  EXPECT_NE(fds.find(" " + fd + " "), std::string::npos) << fds;
  EXPECT_LE(fds.size(), std::string("0 1 2 3 4 ").size() + fd.size()) << fds;
}

TEST(OwnCopyTest, AFailedExecLeavesTheProcessGoingOn) {
  pid_t pid = -1;
  const int status = InChild(pid, [] {
    try {
      ExecWithPassword("/nao/existe", "x", {}, "p");
    } catch (const std::system_error& e) {
      std::_Exit(e.code().value() == ENOENT ? 0 : 92);
    }
    std::_Exit(93);
  });
  EXPECT_EQ(status, 0);
  EXPECT_THROW(ExecWithPassword("/bin/true", "x", {}, std::string(5000, 'p')),
               std::system_error)
      << "a password longer than the pipe holds is refused before the exec";
}

TEST(OwnCopyTest, EveryDescriptorAboveTheStandardOnesIsMarked) {
  pid_t pid = -1;
  const int status = InChild(pid, [] {
    const int plain = open("/dev/null", O_RDONLY);
    const int high = fcntl(plain, F_DUPFD, 200);
    MarkDescriptorsCloseOnExec();
    const bool marked = (fcntl(plain, F_GETFD) & FD_CLOEXEC) &&
                        (fcntl(high, F_GETFD) & FD_CLOEXEC);
    const bool standard_kept = (fcntl(1, F_GETFD) & FD_CLOEXEC) == 0;
    std::_Exit(marked && standard_kept ? 0 : 94);
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace varlo::app
