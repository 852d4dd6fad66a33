#include "support/private_cluster.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <stdexcept>

#include "console/loopback_http.h"
#include "support/test_util.h"

extern char** environ;

namespace varlo::testing {
namespace {

namespace fs = std::filesystem;

// A folder of its own below the system's temporary folder: the server runs
// as another user, who must reach it (a test folder is private to root).
fs::path NewDataFolder() {
  std::string name =
      (fs::temp_directory_path() / "varlo-pgprivate.XXXXXX").string();
  if (mkdtemp(name.data()) == nullptr)
    throw std::runtime_error("mkdtemp failed for " + name);
  return name;
}

}  // namespace

int RunToEnd(std::vector<std::string> args, const fs::path& cwd,
             const fs::path& log, const fs::path& out) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (!log.empty())
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (!out.empty())
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = 0;
  const int err =
      posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::vector<pid_t> ProgramCopies(const fs::path& executable,
                                 const fs::path& home) {
  std::vector<pid_t> pids;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string cmdline = ReadAll(entry.path() / "cmdline");
    for (char& c : cmdline)
      if (c == '\0') c = ' ';
    // A restarted copy's argv[0] is the program's name: its executable file
    // tells it apart.
    std::error_code link_ec;
    if (fs::read_symlink(entry.path() / "exe", link_ec) == executable &&
        cmdline.find(home.string()) != std::string::npos &&
        ReadAll(entry.path() / "stat").find(") Z ") == std::string::npos)
      pids.push_back(std::stoi(name));
  }
  return pids;
}

void EndProgramCopies(const fs::path& executable, const fs::path& home) {
  for (pid_t pid : ProgramCopies(executable, home)) kill(pid, SIGTERM);
  WaitUntil([&] { return ProgramCopies(executable, home).empty(); },
            std::chrono::seconds(20));
  for (pid_t pid : ProgramCopies(executable, home)) kill(pid, SIGKILL);
}

PrivateCluster::PrivateCluster(unsigned short port)
    : data_(NewDataFolder()), port_(port) {
  if (Script({"init", data_.string()}) != 0 || !Start())
    Fail("cannot start the private cluster: ");
}

PrivateCluster::PrivateCluster(StandbyTag, const PrivateCluster& primary,
                               unsigned short port)
    : data_(NewDataFolder()), port_(port) {
  if (Script({"standby", std::to_string(primary.port_), data_.string()}) != 0 ||
      !Start())
    Fail("cannot start the standby: ");
}

std::unique_ptr<PrivateCluster> PrivateCluster::StandbyOf(
    const PrivateCluster& primary, unsigned short port) {
  return std::unique_ptr<PrivateCluster>(
      new PrivateCluster(StandbyTag{}, primary, port));
}

void PrivateCluster::Fail(const std::string& what) {
  std::error_code ec;
  fs::remove_all(data_, ec);
  throw std::runtime_error(what + ReadAll(dir_.path() / "pg.log"));
}

PrivateCluster::~PrivateCluster() {
  Stop();
  std::error_code ec;
  fs::remove_all(data_, ec);
}

bool PrivateCluster::Start() {
  return Script({"start", data_.string(), std::to_string(port_)}) == 0;
}

bool PrivateCluster::Stop() { return Script({"stop", data_.string()}) == 0; }

bool PrivateCluster::Crash() {
  return Script({"stop", data_.string(), "immediate"}) == 0;
}

bool PrivateCluster::Promote() {
  return Script({"promote", data_.string()}) == 0;
}

std::string PrivateCluster::Load(const std::string& name) {
  if (Script({"load", std::to_string(port_), name}) != 0)
    throw std::runtime_error("cannot load " + name);
  return "host=127.0.0.1 port=" + std::to_string(port_) +
         " user=varlo_servidor dbname=" + name;
}

std::string PrivateCluster::AdminConninfo(const std::string& name) const {
  return "host=127.0.0.1 port=" + std::to_string(port_) +
         " user=postgres dbname=" + name;
}

int PrivateCluster::Script(std::vector<std::string> args) {
  args.insert(args.begin(), (SourceDir() / "scripts" / "pg.sh").string());
  return RunToEnd(args, {}, dir_.path() / "pg.log");
}

}  // namespace varlo::testing
