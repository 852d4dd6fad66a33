// One run of the program's executable for the tests that drive it as a
// process: started with its own arguments, working folder and log file,
// killed and reaped if the test leaves it running.
#ifndef VARLO_TESTS_APP_PROGRAM_PROCESS_H_
#define VARLO_TESTS_APP_PROGRAM_PROCESS_H_

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/file_text.h"
#include "console/loopback_http.h"

extern char** environ;

namespace varlo::app {

// One run of the executable; killed and reaped if the test leaves it running.
class Process {
 public:
  // A whole command line: the executable file's path, then its arguments.
  struct Command {
    std::vector<std::string> argv;
  };

  // The program built here, with `args`.
  Process(std::vector<std::string> args, const std::filesystem::path& log,
          const std::filesystem::path& cwd)
      : Process(Command{WithExecutable(std::move(args))}, log, cwd) {}
  Process(Command command, const std::filesystem::path& log,
          const std::filesystem::path& cwd)
      : log_(log) {
    std::vector<std::string> all = std::move(command.argv);
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    const int err =
        posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) throw std::runtime_error("cannot start " + all[0]);
  }
  ~Process() {
    if (!status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  pid_t pid() const { return pid_; }
  // The exit status once the process has ended within the deadline.
  std::optional<int> Wait(
      std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    varlo::testing::WaitUntil(
        [&] {
          int status = 0;
          if (waitpid(pid_, &status, WNOHANG) == pid_)
            status_ = WIFEXITED(status) ? WEXITSTATUS(status)
                                        : 128 + WTERMSIG(status);
          return status_.has_value();
        },
        limit);
    return status_;
  }
  std::string Log() const { return testing::FileText(log_); }

 private:
  static std::vector<std::string> WithExecutable(
      std::vector<std::string> args) {
    args.insert(args.begin(), VARLO_WEBSERVER_EXE);
    return args;
  }

  std::filesystem::path log_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

}  // namespace varlo::app

#endif  // VARLO_TESTS_APP_PROGRAM_PROCESS_H_
