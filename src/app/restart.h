// Restart after a lost database connection: the routine writes a notice
// file for the operator and starts a fresh copy of the program with a
// restart count on its command line, up to a fixed number of attempts, and
// ends the process.
//
// The restart count it reads is the process-wide one of
// database/process_flags.h. Thread-safe.
#ifndef VARLO_APP_RESTART_H_
#define VARLO_APP_RESTART_H_

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace varlo::app {

inline constexpr int kRestartAttempts = 10;
inline constexpr char kRestartNoticePrefix[] = "Log_ErroDeConexao";
inline constexpr char kRestartNoticeExtension[] = ".TXT";

// The notice of a restart from a copy whose restart count is `count`, lines
// ending in CR LF: the company in capitals, "VarloWebServer Android", 42
// "=", the connection-error line, "TENTATIVA <count+1> DE 10.", the two
// lines of the exceeded limit when `count` is above 10, an empty line and
// `now` as "dd/mm/yyyy hh:nn:ss.zzz" in local time.
std::string RestartNoticeText(int count, std::string_view company,
                              std::chrono::system_clock::time_point now);

// A notice's file name: "Log_ErroDeConexao" + two random numbers below
// 999999, each padded at its end with random digits to at least six digits,
// + ".TXT".
std::string RestartNoticeFileName(std::mt19937_64& random);

// Deletes the files of `folder` named "Log_ErroDeConexao*.TXT" (letters
// compared without regard to case). Errors are ignored: an old notice left
// behind does no harm.
void DeleteRestartNotices(const std::filesystem::path& folder);

// The new copy the routine starts.
struct NewCopy {
  std::filesystem::path executable;  // what is executed
  std::string program_name;          // its argv[0]
  std::vector<std::string> args;     // "/U:" + user, "/T:" + N, then extra
  std::string password;              // handed over apart from the arguments
};

// What the restart needs from the program. Every function must be set.
struct RestartSetup {
  std::filesystem::path executable = "/proc/self/exe";
  std::string program_name = "varlo-webserver";
  // Options the new copy gets after "/U:" and "/T:" (--home, --schema-update).
  std::vector<std::string> extra_args;
  std::string company;           // the notice's first line, before capitals
  std::filesystem::path folder;  // where notices are written: current folder
  std::function<void(const std::filesystem::path&)> open_notice;
  // Stops what the new copy needs free (the listening ports) and ends the
  // program's work; the process itself goes on until the routine ends it.
  std::function<void()> release;
  std::function<void()> wait;  // the pause before the new copy starts
  std::function<void(const NewCopy&)> start;
};

struct RestartOutcome {
  int attempt = 0;       // the count passed on: restart count + 1
  bool stopped = false;  // past the attempt limit: no new copy
  std::filesystem::path notice;
  std::optional<NewCopy> copy;  // what was started
};

// The restart up to, not including, the end of the process: writes the
// notice (deleting older ones), opens it, and unless past the limit releases,
// waits and starts the new copy. A notice that cannot be written is logged
// and the restart goes on. Throws what `start` throws.
RestartOutcome PerformRestart(const RestartSetup& setup, int count,
                              std::string_view user, std::string_view password);

// The setup RestartAfterConnectionLoss uses; installed once at start.
void InstallRestartSetup(RestartSetup setup);

// PerformRestart with the installed setup and base::RestartCount(), then ends the
// process at once (status 0 when a new copy was started, 1 otherwise).
// `user` and `password` are the login the running copy holds, the password
// in its scrambled form; the new copy takes it as its "/P:" option.
// REQUIRES: InstallRestartSetup ran.
[[noreturn]] void RestartAfterConnectionLoss(const std::string& user,
                                             const std::string& password);

// The program's own restart start: StartWithPassword with the copy's
// executable, name, arguments and password.
void StartNewCopy(const NewCopy& copy);

}  // namespace varlo::app

#endif  // VARLO_APP_RESTART_H_
