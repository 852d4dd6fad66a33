#include "base/desktop.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "base/files.h"
#include "base/log.h"
#include "base/text.h"

extern char** environ;

namespace varlo::base {
namespace {

namespace fs = std::filesystem;

// Texts of the desktop opener's failures, as the operator knows them.
constexpr char kFileNotFound[] = "O arquivo especificado não foi encontrado.";
constexpr char kPathNotFound[] = "O caminho especificado não foi encontrado.";
constexpr char kAccessDenied[] =
    "O sistema operacional não permitiu o acesso ao arquivo.";
constexpr char kOutOfMemory[] =
    "Não foi possivel reservar memória para a conclusão do processo..";
constexpr char kNoAssociation[] =
    "A associação com o tipo de arquivo é incompleta ou inválida.";

bool IsAddress(const std::string& target) {
  return target.find("://") != std::string::npos ||
         target.rfind("mailto:", 0) == 0;
}

bool GraphicalSession() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

const char* SpawnErrorText(int err) {
  switch (err) {
    case EACCES:
    case EPERM:
      return kAccessDenied;
    case ENOMEM:
    case EAGAIN:
      return kOutOfMemory;
    default:
      return kNoAssociation;
  }
}

// xdg-open's exit status: 2 the file does not exist, 3 no program found,
// 4 the program failed.
void ReportOpenerExit(pid_t pid, std::string target) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
  const bool missing = WIFEXITED(status) && WEXITSTATUS(status) == 2;
  LogLine("Abrir: " + target + ": " +
          (missing ? kFileNotFound : kNoAssociation));
}

}  // namespace

ShellOpenResult OpenWithShell(const std::string& target) {
  ShellOpenResult result{false, target};
  std::string argument = target;
  if (!IsAddress(target)) {
    std::error_code ec;
    const fs::path path = fs::absolute(target, ec);
    if (ec || !fs::exists(path, ec)) {
      const fs::path parent = path.parent_path();
      LogLine("Abrir: " + target + ": " +
              (!parent.empty() && fs::is_directory(parent, ec)
                   ? kFileNotFound
                   : kPathNotFound));
      return result;
    }
    // Absolute, so the opener never reads a name that starts with "-" as an
    // option of its own.
    argument = path.string();
    result.target = argument;
  }
  if (!GraphicalSession()) {
    LogLine("Abrir: " + result.target);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  char opener[] = "xdg-open";
  char* argv[] = {opener, argument.data(), nullptr};
  pid_t pid = 0;
  const int err = posix_spawnp(&pid, opener, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) {
    LogLine("Abrir: " + argument + ": " + SpawnErrorText(err));
    return result;
  }
  result.launched = true;
  // The opener may take its time; its outcome is reported when it ends.
  std::thread(ReportOpenerExit, pid, argument).detach();
  return result;
}

ShellOpenResult ShowTextFile(std::string_view text) {
  std::error_code ec;
  const fs::path file = fs::current_path(ec) / "texto.txt";
  // A text that ends with a line break keeps an empty last line.
  const bool ends_with_break =
      !text.empty() && (text.back() == '\n' || text.back() == '\r');
  SaveTextToFile(ends_with_break ? std::string(text) + "\r\n"
                                 : std::string(text),
                 file);
  return OpenWithShell(file.string());
}

}  // namespace varlo::base
