// The Debian package, as CPack builds it from this build: what it holds,
// its control data and maintainer scripts, its unit as systemd checks it,
// and an installation into a root of the test's own (dpkg --root, the
// maintainer scripts honouring DPKG_ROOT) from which the server starts on
// the test cluster under a notification socket; removing keeps the
// settings and the program folder, purging takes them.
#include <gtest/gtest.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "app/notify_listener.h"
#include "app/program_process.h"
#include "base/files.h"
#include "base/ini_file.h"
#include "console/loopback_http.h"
#include "database/pg.h"
#include "support/private_cluster.h"
#include "support/test_db.h"
#include "support/test_util.h"

namespace varlo::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using varlo::testing::EnvVar;
using varlo::testing::FreePort;
using varlo::testing::ReadAll;
using varlo::testing::RunToEnd;
using varlo::testing::TempDir;

constexpr char kDatabase[] = "t_app_package";

// Runs `args` (args[0] a path) and returns its standard output; the exit
// status goes to `status`.
std::string Output(std::vector<std::string> args, int* status,
                   const fs::path& cwd = {}) {
  TempDir dir;
  *status = RunToEnd(std::move(args), cwd, dir.path() / "err",
                     dir.path() / "out");
  return ReadAll(dir.path() / "out") + ReadAll(dir.path() / "err");
}

// The file lines of dpkg-deb -c: path (from ".") -> mode and owner.
std::map<std::string, std::string> Contents(const fs::path& deb) {
  int status = 0;
  std::istringstream listing(Output({"/usr/bin/dpkg-deb", "-c", deb}, &status));
  std::map<std::string, std::string> out;
  std::smatch m;
  const std::regex line("([-dlrwxs]{10}) (\\S+) .* \\./(\\S*)");
  for (std::string l; std::getline(listing, l);)
    if (std::regex_search(l, m, line)) out[m[3]] = m[1].str() + " " + m[2].str();
  return out;
}

// An account of a passwd or group file: name -> its numeric id.
std::optional<unsigned> AccountId(const fs::path& file, const std::string& name) {
  std::istringstream in(ReadAll(file));
  for (std::string l; std::getline(in, l);)
    if (l.rfind(name + ":", 0) == 0) {
      const auto first = l.find(':', name.size() + 1);
      return static_cast<unsigned>(std::stoul(l.substr(first + 1)));
    }
  return std::nullopt;
}

class PackageTest : public ::testing::Test {
 protected:
  // One package for the suite, made by CPack from this build folder.
  static void SetUpTestSuite() {
    packages_ = new TempDir;
    int status = RunToEnd({VARLO_CPACK, "-G", "DEB", "-B",
                           packages_->path().string()},
                          VARLO_BINARY_DIR, packages_->path() / "cpack.log",
                          packages_->path() / "cpack.out");
    ASSERT_EQ(status, 0) << ReadAll(packages_->path() / "cpack.out")
                         << ReadAll(packages_->path() / "cpack.log");
    for (const auto& e : fs::directory_iterator(packages_->path()))
      if (e.path().extension() == ".deb") deb_ = new fs::path(e.path());
    ASSERT_NE(deb_, nullptr) << "no package made";
  }
  static void TearDownTestSuite() {
    delete deb_;
    deb_ = nullptr;
    delete packages_;
    packages_ = nullptr;
  }

  // dpkg with the root `root` as its whole world: the maintainer scripts
  // run outside a chroot with DPKG_ROOT set; the libraries the package
  // depends on are the machine's, not the root's.
  static int Dpkg(const fs::path& root, std::vector<std::string> action,
                  const fs::path& log) {
    std::vector<std::string> args = {
        "/usr/bin/dpkg", "--root=" + root.string(),
        "--log=" + (root / "var/log/dpkg.log").string(),
        "--force-script-chrootless", "--force-depends"};
    args.insert(args.end(), action.begin(), action.end());
    return RunToEnd(args, {}, log, log);
  }

  static TempDir* packages_;
  static fs::path* deb_;
};

TempDir* PackageTest::packages_ = nullptr;
fs::path* PackageTest::deb_ = nullptr;

TEST_F(PackageTest, HoldsTheServerItsServiceSettingsAndScripts) {
  const auto contents = Contents(*deb_);
  const std::map<std::string, std::string> expected = {
      {"usr/sbin/varlo-webserver", "-rwxr-xr-x root/root"},
      {"lib/systemd/system/varlo-webserver.service", "-rw-r--r-- root/root"},
      // It names the database and the operator's login.
      {"etc/varlo-webserver/System.ini", "-rw-r----- root/root"},
      {"usr/lib/sysusers.d/varlo-webserver.conf", "-rw-r--r-- root/root"},
      {"usr/lib/tmpfiles.d/varlo-webserver.conf", "-rw-r--r-- root/root"},
      {"usr/share/doc/varlo-webserver/README.md", "-rw-r--r-- root/root"},
  };
  for (const auto& [path, mode] : expected) {
    ASSERT_TRUE(contents.count(path)) << path;
    EXPECT_EQ(contents.at(path), mode) << path;
  }
  // The schema script the server carries, and the roles' script when the
  // source holds one, as files for the database's administrator.
  std::vector<std::pair<fs::path, std::string>> scripts = {
      {varlo::testing::SourceDir() / "schema", "usr/share/varlo-webserver/schema/"},
      {varlo::testing::SourceDir() / "db/roles", "usr/share/varlo-webserver/roles/"}};
  int sql_files = 0;
  for (const auto& [folder, installed] : scripts) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
      if (e.path().extension() != ".sql") continue;
      ++sql_files;
      EXPECT_TRUE(contents.count(installed + e.path().filename().string()))
          << e.path();
    }
  }
  EXPECT_GE(sql_files, 5);

  int status = 0;
  const std::string info = Output({"/usr/bin/dpkg-deb", "-I", *deb_}, &status);
  ASSERT_EQ(status, 0) << info;
  EXPECT_NE(info.find(" Package: varlo-webserver\n"), std::string::npos) << info;
  // The maintainer scripts, executable.
  for (const char* script : {"postinst", "prerm", "postrm"})
    EXPECT_TRUE(std::regex_search(
        info, std::regex(std::string("lines +\\* +") + script + " +#!/bin/sh")))
        << script << "\n"
        << info;
  const std::string conffiles =
      Output({"/usr/bin/dpkg-deb", "-I", *deb_, "conffiles"}, &status);
  EXPECT_EQ(conffiles, "/etc/varlo-webserver/System.ini\n");
  // The dependencies dpkg-shlibdeps found in the server's libraries, and
  // the tools the maintainer scripts run.
  const std::string depends =
      Output({"/usr/bin/dpkg-deb", "-f", *deb_, "Depends"}, &status);
  for (const char* package :
       {"libc6 (>=", "libpq5 (>=", "libstdc++6 (>=", "libsystemd0", "systemd"})
    EXPECT_NE(depends.find(package), std::string::npos) << depends;
}

TEST_F(PackageTest, TheUnitPassesSystemdsChecks) {
  TempDir root;
  ASSERT_EQ(RunToEnd({"/usr/bin/dpkg-deb", "-x", *deb_, root.path()}), 0);
  // The unit as installed, but for the server's path, which is the
  // unpacked one here: systemd checks that it can run it.
  std::string unit =
      ReadAll(root.path() / "lib/systemd/system/varlo-webserver.service");
  const std::string installed = "ExecStart=/usr/sbin/varlo-webserver ";
  ASSERT_NE(unit.find(installed), std::string::npos) << unit;
  unit.replace(unit.find(installed), installed.size(),
               "ExecStart=" + (root.path() / "usr/sbin/varlo-webserver").string() +
                   " ");
  TempDir units;
  const fs::path file = units.path() / "varlo-webserver.service";
  varlo::testing::WriteAll(file, unit);

  int status = 0;
  const std::string verify =
      Output({"/usr/bin/systemd-analyze", "verify", file.string()}, &status);
  EXPECT_EQ(status, 0) << verify;
  EXPECT_EQ(verify, "");
  // The hardening stays where it is (an exposure of 1.1 of 10 today; the
  // checker counts in tenths).
  const std::string security = Output(
      {"/usr/bin/systemd-analyze", "security", "--offline=true",
       "--threshold=15", "--no-pager", file.string()},
      &status);
  EXPECT_EQ(status, 0) << security;
}

TEST_F(PackageTest, InstallsIntoAThrowAwayRootServesAndIsRemovedAndPurged) {
  if (geteuid() != 0) GTEST_SKIP() << "dpkg installs as root only";
  const std::string conninfo =
      varlo::testing::CreateTestDatabase(kDatabase, /*demo=*/true);
  std::string admin_password;
  {
    db::Connection c(conninfo);
    admin_password = std::string(
        c.Exec("SELECT \"Senha\" FROM dbo.\"Fornecedores\" WHERE "
               "upper(\"Nome\") = 'ADMIN'")
            .Text(0, 0));
  }

  TempDir root_dir;
  const fs::path root = root_dir.path();
  // The service's user must reach the program folder inside the root.
  fs::permissions(root, fs::perms::owner_all | fs::perms::group_read |
                            fs::perms::group_exec | fs::perms::others_read |
                            fs::perms::others_exec);
  for (const char* d : {"var/lib/dpkg/info", "var/lib/dpkg/updates", "var/log"})
    fs::create_directories(root / d);
  varlo::testing::WriteAll(root / "var/lib/dpkg/status", "");
  varlo::testing::WriteAll(root / "var/lib/dpkg/available", "");
  const fs::path log = packages_->path() / "dpkg.log";
  ASSERT_EQ(Dpkg(root, {"-i", deb_->string()}, log), 0) << ReadAll(log);

  // The maintainer scripts made the user, the program folder with its
  // link to the settings, and gave the settings to the user's group.
  const auto uid = AccountId(root / "etc/passwd", "varlo");
  const auto gid = AccountId(root / "etc/group", "varlo");
  ASSERT_TRUE(uid && gid) << ReadAll(root / "etc/passwd");
  const fs::path home = root / "var/lib/varlo-webserver";
  const fs::path settings = root / "etc/varlo-webserver/System.ini";
  struct stat st {};
  ASSERT_EQ(stat(home.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, *uid);
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  ASSERT_EQ(stat(settings.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_gid, *gid);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_TRUE(fs::is_symlink(home / "System.ini"));
  EXPECT_TRUE(fs::equivalent(home / "System.ini", settings));

  // The administrator's edits: the test cluster, free ports, announcements
  // to loopback only, the operator.
  base::IniFile ini = base::IniFile::Load(settings);
  const unsigned short port = FreePort(), console_port = FreePort();
  ini.Set("ADOConnection", "ConnectionString", conninfo);
  ini.Set("Servidor", "Porta", std::to_string(port));
  ini.Set("Servidor", "PortaConsole", std::to_string(console_port));
  ini.Set("ConfigAuto", "PortaUDP", std::to_string(FreePort()));
  ini.Set("ConfigAuto", "EnderecoLocal", "127.0.0.1");
  ini.Set("Operador", "Usuario", "ADMIN");
  ini.Set("Operador", "Senha", admin_password);
  ini.Save(settings);

  // The unit's command line, its paths taken inside the root, run as the
  // service's user in the program folder under a notification socket.
  std::string unit =
      ReadAll(root / "lib/systemd/system/varlo-webserver.service");
  std::smatch exec;
  ASSERT_TRUE(std::regex_search(unit, exec, std::regex("\nExecStart=([^\n]+)")));
  std::vector<std::string> command = {
      "/usr/bin/setpriv", "--reuid=" + std::to_string(*uid),
      "--regid=" + std::to_string(*gid), "--clear-groups", "--"};
  std::istringstream words(exec[1].str());
  for (std::string w; words >> w;)
    command.push_back(w.front() == '/' ? (root / w.substr(1)).string() : w);
  NotifyListener listener;
  EnvVar socket("NOTIFY_SOCKET", listener.path().string());
  {
    Process server(Process::Command{command}, packages_->path() / "server.log",
                   home);
    const auto ready = listener.WaitFor("READY=1", {}, 60s);
    ASSERT_TRUE(ready) << server.Log();
    EXPECT_EQ(varlo::testing::SendHttp(port, "GET", "/hello").body, "hello");
    // What the program writes goes to its folder, as its user.
    ASSERT_EQ(stat((home / "Imagens").c_str(), &st), 0) << server.Log();
    EXPECT_EQ(st.st_uid, *uid);
    kill(server.pid(), SIGTERM);
    EXPECT_EQ(server.Wait(), 0) << server.Log();
  }

  // Removed: the server goes, the settings (as edited) and the program
  // folder stay.
  ASSERT_EQ(Dpkg(root, {"-r", "varlo-webserver"}, log), 0) << ReadAll(log);
  EXPECT_FALSE(fs::exists(root / "usr/sbin/varlo-webserver"));
  EXPECT_FALSE(fs::exists(root / "lib/systemd/system/varlo-webserver.service"));
  EXPECT_NE(ReadAll(settings).find("Usuario=ADMIN"), std::string::npos);
  EXPECT_TRUE(fs::exists(home / "Imagens"));
  // Purged: they go too.
  ASSERT_EQ(Dpkg(root, {"-P", "varlo-webserver"}, log), 0) << ReadAll(log);
  EXPECT_FALSE(fs::exists(root / "etc/varlo-webserver"));
  EXPECT_FALSE(fs::exists(home));
}

}  // namespace
}  // namespace varlo::app
