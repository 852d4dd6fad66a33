// The restart after a lost database, end to end: the program runs against a
// PostgreSQL cluster of this test's own, the cluster stops under it, the
// program writes its restart notice and hands over to new copies, and once
// the cluster is back a new copy serves again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "base/files.h"
#include "base/scramble.h"
#include "console/loopback_http.h"
#include "database/pg.h"
#include "database/query_helpers.h"
#include "support/test_db.h"

extern char** environ;

namespace varlo::app {
namespace {

namespace fs = std::filesystem;
using varlo::testing::CanConnect;
using varlo::testing::FreePort;
using varlo::testing::SendHttp;
using varlo::testing::TempDir;
using varlo::testing::WaitUntil;

constexpr char kActivePage[] = "O servidor est&aacute; ativo";
constexpr char kLostPage[] = "perdeu a conex&atilde;o com o banco";

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs a program to its end; returns its exit status.
int RunProgram(std::vector<std::string> args, const fs::path& cwd = {},
               const fs::path& log = {}) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (!log.empty())
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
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

// A PostgreSQL cluster that only this test uses, so that stopping it
// disturbs no other suite. Removed with its folder at the end.
class PrivateCluster {
 public:
  PrivateCluster() : data_(NewDataFolder()), port_(FreePort()) {
    if (Script({"init", data_.string()}) != 0 || !Start())
      throw std::runtime_error("cannot start the private cluster: " +
                               ReadAll(dir_.path() / "pg.log"));
  }
  ~PrivateCluster() {
    Stop();
    fs::remove_all(data_);
  }
  bool Start() { return Script({"start", data_.string(), Port()}) == 0; }
  bool Stop() { return Script({"stop", data_.string()}) == 0; }
  // Creates `name` with the stand-in point-of-sale schema.
  std::string Load(const std::string& name) {
    if (Script({"load", Port(), name}) != 0)
      throw std::runtime_error("cannot load " + name);
    return "host=127.0.0.1 port=" + Port() + " user=postgres dbname=" + name;
  }

 private:
  // A folder of its own below the system's temporary folder: the server runs
  // as another user, who must reach it (a test folder is private to root).
  static fs::path NewDataFolder() {
    std::string name =
        (fs::temp_directory_path() / "varlo-pgrestart.XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr)
      throw std::runtime_error("mkdtemp failed for " + name);
    return name;
  }
  std::string Port() const { return std::to_string(port_); }
  int Script(std::vector<std::string> args) {
    args.insert(args.begin(),
                (varlo::testing::SourceDir() / "scripts" / "pg.sh").string());
    return RunProgram(args, {}, dir_.path() / "pg.log");
  }
  TempDir dir_;
  fs::path data_;
  unsigned short port_;
};

// The processes running the executable with `home` on their command line:
// the first copy and the copies the restarts started.
std::vector<pid_t> CopiesOf(const fs::path& home) {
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
    if (fs::read_symlink(entry.path() / "exe", link_ec) ==
            fs::path(VARLO_WEBSERVER_EXE) &&
        cmdline.find(home.string()) != std::string::npos &&
        ReadAll(entry.path() / "stat").find(") Z ") == std::string::npos)
      pids.push_back(std::stoi(name));
  }
  return pids;
}

std::vector<fs::path> Notices(const fs::path& folder) {
  std::vector<fs::path> out;
  for (const std::string& f :
       base::FindFiles(folder, "Log_ErroDeConexao*.TXT", false))
    out.emplace_back(f);
  return out;
}

std::string Page(unsigned short port) {
  try {
    return SendHttp(port, "GET", "/").body;
  } catch (const std::runtime_error&) {
    return "";  // nothing listens between two copies
  }
}

TEST(RestartEndToEnd, ANewCopyServesOnceTheDatabaseIsBack) {
  PrivateCluster cluster;
  const std::string conninfo = cluster.Load("t_app_restart");
  {
    db::Connection c(conninfo);
    c.Exec(
        "INSERT INTO \"Fornecedores\" (\"Código\", \"Nome\", \"Senha\", "
        "\"Ativo\", \"Usuário\") VALUES (10, 'MARIA', $1, true, true)",
        {db::P(base::ScrambleTwice("segredo", ""))});
  }
  TempDir home;
  const unsigned short port = FreePort(), console_port = FreePort();
  std::ofstream(home.path() / "System.ini")
      << "[Servidor]\r\nPorta=" << port << "\r\nPortaConsole=" << console_port
      << "\r\n[ConfigAuto]\r\nEnderecoLocal=127.0.0.1\r\n[ADOConnection]\r\n"
      << "ConnectionString=" << conninfo
      << "\r\n[Operador]\r\nUsuario=MARIA\r\n"
      << "Senha=" << base::ScrambleTwice("segredo", "") << "\r\n";

  // Every copy logs to the same file: the restarts hand their standard
  // error down.
  const fs::path log = home.path() / "log";
  std::thread first([&] {
    RunProgram({VARLO_WEBSERVER_EXE, "--home", home.path().string(),
                "--schema-update=no"},
               home.path(), log);
  });
  struct Cleanup {
    fs::path home;
    std::thread* first;
    ~Cleanup() {
      for (pid_t pid : CopiesOf(home)) kill(pid, SIGTERM);
      WaitUntil([&] { return CopiesOf(home).empty(); },
                std::chrono::seconds(20));
      for (pid_t pid : CopiesOf(home)) kill(pid, SIGKILL);
      if (first->joinable()) first->join();
    }
  } cleanup{home.path(), &first};

  ASSERT_TRUE(WaitUntil(
      [&] { return Page(port).find(kActivePage) != std::string::npos; },
      std::chrono::seconds(30)))
      << ReadAll(log);
  const std::vector<pid_t> before = CopiesOf(home.path());
  ASSERT_EQ(before.size(), 1u);

  ASSERT_TRUE(cluster.Stop());
  // Until the watch notices, requests still reach the old copy; once it has
  // closed the connection they get the lost-connection page, until the
  // server is deactivated for the restart.
  bool lost_page_seen = false;
  ASSERT_TRUE(WaitUntil(
      [&] {
        if (Page(port).find(kLostPage) != std::string::npos)
          lost_page_seen = true;
        return !Notices(home.path()).empty();
      },
      std::chrono::seconds(20)))
      << ReadAll(log);
  const std::string notice = ReadAll(Notices(home.path()).front());
  EXPECT_NE(notice.find("VarloWebServer Android\r\n"), std::string::npos)
      << notice;
  EXPECT_TRUE(
      std::regex_search(notice, std::regex("TENTATIVA [0-9]+ DE 10\\.")))
      << notice;
  if (!lost_page_seen)
    std::cerr << "the lost-connection page fell between two polls\n";

  // The copies started meanwhile fail to connect and restart again, up to
  // the limit; the database returns well before it.
  ASSERT_TRUE(cluster.Start());
  ASSERT_TRUE(WaitUntil(
      [&] { return Page(port).find(kActivePage) != std::string::npos; },
      std::chrono::seconds(60)))
      << ReadAll(log);
  const std::vector<pid_t> after = CopiesOf(home.path());
  ASSERT_EQ(after.size(), 1u) << ReadAll(log);
  EXPECT_NE(after[0], before[0]);
  for (const fs::path& n : Notices(home.path()))
    EXPECT_EQ(ReadAll(n).find("EXCEDEU"), std::string::npos) << ReadAll(n);
  EXPECT_TRUE(CanConnect(console_port));
}

}  // namespace
}  // namespace varlo::app
