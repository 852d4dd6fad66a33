#include "app/own_copy.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <system_error>

#include "base/integer_text.h"

namespace varlo::app {
namespace {

constexpr std::size_t kPasswordLimit = 4096;

[[noreturn]] void ThrowErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

void WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowErrno("Cópia nova: gravação da senha no canal");
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

// For systems without close_range's close-on-exec flag: every descriptor
// the process holds is listed in /proc/self/fd.
void MarkListedDescriptors() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) ThrowErrno("/proc/self/fd");
  const int own = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    const std::optional<int> fd = base::ParseInt(entry->d_name);
    if (!fd || *fd < 3 || *fd == own) continue;
    const int flags = fcntl(*fd, F_GETFD);
    if (flags >= 0) fcntl(*fd, F_SETFD, flags | FD_CLOEXEC);
  }
  closedir(dir);
}

}  // namespace

void MarkDescriptorsCloseOnExec() {
  if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) MarkListedDescriptors();
}

void ExecWithPassword(const std::filesystem::path& executable,
                      const std::string& program_name,
                      const std::vector<std::string>& args,
                      std::string_view password) {
  if (password.size() > kPasswordLimit)
    throw std::system_error(EMSGSIZE, std::generic_category(),
                            "Cópia nova: senha a entregar");
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) ThrowErrno("pipe2");
  Fd read_end{fds[0]};
  {
    // The whole password fits the pipe's buffer, so it is written and the
    // write end closed before the exec: the new image reads it to its end.
    Fd write_end{fds[1]};
    WriteAll(write_end.fd, password);
  }

  std::vector<std::string> arg_texts;
  arg_texts.push_back(program_name);
  arg_texts.insert(arg_texts.end(), args.begin(), args.end());
  arg_texts.push_back("--password-fd=" + std::to_string(read_end.fd));
  std::vector<char*> argv;
  for (std::string& a : arg_texts) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string path = executable.string();

  std::fflush(nullptr);
  // Marked at the last moment: a descriptor opened without close-on-exec
  // (the HTTP library opens its sockets so) would otherwise reach the new
  // image, listening sockets included.
  MarkDescriptorsCloseOnExec();
  if (fcntl(read_end.fd, F_SETFD, 0) != 0) ThrowErrno("fcntl");
  // The signal mask survives the exec: the new image starts with none
  // blocked, as a freshly started program does.
  sigset_t none, old;
  sigemptyset(&none);
  pthread_sigmask(SIG_SETMASK, &none, &old);
  execv(path.c_str(), argv.data());
  const int error = errno;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  throw std::system_error(error, std::generic_category(), "execv " + path);
}

}  // namespace varlo::app
