#include "app/command_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace varlo::app {
namespace {

constexpr std::string_view kPasswordFd = "--password-fd=";
constexpr std::size_t kPasswordLimit = 4096;

std::optional<AnswerPolicy> PolicyOf(std::string_view value) {
  if (value == "yes") return AnswerPolicy::kYes;
  if (value == "no") return AnswerPolicy::kNo;
  if (value == "ask") return AnswerPolicy::kAsk;
  return std::nullopt;
}

}  // namespace

CommandLine ParseCommandLine(std::vector<std::string> args) {
  CommandLine line;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--home") {
      if (i + 1 == args.size() || args[i + 1].empty())
        throw UsageError("--home: falta a pasta do programa");
      line.home = args[i + 1];
      line.args.push_back(arg);
      line.args.push_back(args[++i]);
      continue;
    }
    if (arg.starts_with("--home=")) {
      if (arg.size() == 7)
        throw UsageError("--home: falta a pasta do programa");
      line.home = arg.substr(7);
    } else if (arg.starts_with("--schema-update=")) {
      const auto policy = PolicyOf(std::string_view(arg).substr(16));
      if (!policy)
        throw UsageError("--schema-update: use yes, no ou ask (recebido \"" +
                         arg.substr(16) + "\")");
      line.schema_update = *policy;
      line.schema_update_given = true;
    } else if (arg.starts_with(kPasswordFd)) {
      int fd = -1;
      const std::string_view v =
          std::string_view(arg).substr(kPasswordFd.size());
      const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), fd);
      if (ec != std::errc() || end != v.data() + v.size() || fd < 0)
        throw UsageError("--password-fd: número de descritor inválido");
      line.password_fd = fd;
    } else if (arg == "--commands") {
      line.print_commands = true;
    }
    line.args.push_back(arg);
  }
  return line;
}

void ReadPasswordHandOver(CommandLine& line) {
  if (!line.password_fd) return;
  const int fd = *line.password_fd;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode))
    throw std::runtime_error("--password-fd=" + std::to_string(fd) +
                             ": não é um canal aberto");
  std::string password;
  char buffer[512];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const std::string why = std::strerror(errno);
      close(fd);
      throw std::runtime_error("--password-fd: " + why);
    }
    if (n == 0) break;
    password.append(buffer, static_cast<std::size_t>(n));
    if (password.size() > kPasswordLimit) {
      close(fd);
      throw std::runtime_error("--password-fd: senha longa demais");
    }
  }
  close(fd);
  line.password_fd.reset();
  for (std::string& arg : line.args) {
    if (arg.starts_with(kPasswordFd)) arg = "/P:" + password;
  }
}

}  // namespace varlo::app
