// Test support: a PostgreSQL cluster of a test's own, for tests that stop
// the database under a running program or cut its link, which the shared
// test cluster must never see. Also: running a program to its end.
#ifndef VARLO_TESTS_SUPPORT_PRIVATE_CLUSTER_H_
#define VARLO_TESTS_SUPPORT_PRIVATE_CLUSTER_H_

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/test_db.h"

namespace varlo::testing {

// Runs args[0] with `args` to its end, standard input from /dev/null,
// standard error appended to `log` when given, standard output to `out`
// when given (replacing it), in `cwd` when given. Returns its exit status
// (128 + the signal when one ended it; -1 when it could not be started).
int RunToEnd(std::vector<std::string> args,
             const std::filesystem::path& cwd = {},
             const std::filesystem::path& log = {},
             const std::filesystem::path& out = {});

// The live processes running `executable` with `home` on their command
// line: the first copy of a program and the images its restarts executed.
std::vector<pid_t> ProgramCopies(const std::filesystem::path& executable,
                                 const std::filesystem::path& home);

// Ends every copy of ProgramCopies: SIGTERM, up to 20 s for them to end,
// then SIGKILL for what is left.
void EndProgramCopies(const std::filesystem::path& executable,
                      const std::filesystem::path& home);

// A cluster made with scripts/pg.sh, listening on 127.0.0.1:`port` (of the
// network namespace the constructing process is in), every user trusted.
// Stopped and removed with its folder at the end. Throws std::runtime_error
// with pg.sh's output when it cannot be made or started.
class PrivateCluster {
 public:
  explicit PrivateCluster(unsigned short port);
  // A streaming standby of `primary`, copied from it (pg_basebackup -R) and
  // started on 127.0.0.1:`port`: it replays what the primary writes and
  // takes no writes until Promote(). Throws as the constructor does.
  static std::unique_ptr<PrivateCluster> StandbyOf(
      const PrivateCluster& primary, unsigned short port);
  ~PrivateCluster();
  PrivateCluster(const PrivateCluster&) = delete;
  PrivateCluster& operator=(const PrivateCluster&) = delete;

  // Start and stop it again; true on success.
  bool Start();
  bool Stop();
  // Stops it at once, as a crash of its host would; true on success.
  bool Crash();
  // Makes a standby a primary that takes writes; true on success.
  bool Promote();
  // Creates `name` with the stand-in point-of-sale schema and the server's
  // roles (scripts/pg.sh load) and returns the connection string naming it
  // as varlo_servidor.
  std::string Load(const std::string& name);
  // The connection string of the database `name` as the superuser.
  std::string AdminConninfo(const std::string& name = "postgres") const;
  unsigned short port() const { return port_; }
  // Its data folder (pg_hba.conf and the other settings files).
  const std::filesystem::path& data_folder() const { return data_; }

 private:
  struct StandbyTag {};
  PrivateCluster(StandbyTag, const PrivateCluster& primary,
                 unsigned short port);
  // Throws with pg.sh's output after removing the data folder.
  [[noreturn]] void Fail(const std::string& what);
  int Script(std::vector<std::string> args);

  TempDir dir_;
  std::filesystem::path data_;
  unsigned short port_;
};

}  // namespace varlo::testing

#endif  // VARLO_TESTS_SUPPORT_PRIVATE_CLUSTER_H_
