#include "app/own_copy.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace varlo::app {
namespace {

constexpr int kPasswordFd = 3;
constexpr std::size_t kPasswordLimit = 4096;

[[noreturn]] void ThrowErrno(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

void WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowErrno("write to the password pipe");
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

pid_t StartWithPassword(const std::filesystem::path& executable,
                        const std::string& program_name,
                        const std::vector<std::string>& args,
                        std::string_view password) {
  if (password.size() > kPasswordLimit)
    throw std::system_error(EMSGSIZE, std::generic_category(),
                            "password to hand over");
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) ThrowErrno("pipe2");
  Fd read_end{fds[0]};
  {
    // The whole password fits the pipe's buffer, so it is written before the
    // new program exists and the write end is closed: the reader sees its end.
    Fd write_end{fds[1]};
    WriteAll(write_end.fd, password);
  }

  // Everything the child needs is made before fork: after it, a process
  // with other threads may only make async-signal-safe calls.
  std::vector<std::string> arg_texts;
  arg_texts.push_back(program_name);
  arg_texts.insert(arg_texts.end(), args.begin(), args.end());
  arg_texts.push_back("--password-fd=" + std::to_string(kPasswordFd));
  std::vector<char*> argv;
  for (std::string& a : arg_texts) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string path = executable.string();
  sigset_t all_signals;
  sigemptyset(&all_signals);

  const pid_t pid = fork();
  if (pid < 0) ThrowErrno("fork");
  if (pid == 0) {
    if (read_end.fd == kPasswordFd) {
      fcntl(kPasswordFd, F_SETFD, 0);
    } else if (dup2(read_end.fd, kPasswordFd) < 0) {
      _exit(127);
    }
    // Sockets, locks and files of this process stay behind.
    close_range(kPasswordFd + 1, ~0U, 0);
    sigprocmask(SIG_SETMASK, &all_signals, nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

}  // namespace varlo::app
