// Restart after a lost database connection: the routine writes a notice
// file for the operator and, up to a fixed number of attempts, replaces the
// running process with a new image of the program (same process id) that
// carries the attempt number as its restart option "/T:".
//
// An outage is not the program's end: the wait before each attempt grows
// (1 s doubled at every attempt number, at most 60 s by default), and a copy
// that has served for a minute counts its next loss as a new outage, from
// attempt 1 again. The notice file and its texts are those of every attempt.
//
// The restart count it reads is the process-wide one of
// base/process_flags.h. Thread-safe.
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

#include "base/ini_file.h"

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

// How long the restart waits, and how much service makes a loss a new
// outage. System.ini section [Reinicio], every value in milliseconds:
// PrimeiraEspera (first_wait), EsperaMaxima (longest_wait), TempoDeServico
// (fresh_after).
struct RestartTiming {
  std::chrono::milliseconds first_wait{1000};
  std::chrono::milliseconds longest_wait{60000};
  std::chrono::milliseconds fresh_after{60000};
};

// The timing of [Reinicio]; an absent key keeps its default, a value that
// is not a number from 0 to 86400000 too (and is reported in the log).
RestartTiming ReadRestartTiming(const base::IniFile& ini);

// The wait before attempt `attempt` (1 and up): first_wait doubled
// attempt - 1 times, at most longest_wait. Each copy's main session adds one
// to the number it was started with, so one outage's attempts are 1, 3, 5,
// 7, 9, 11: by default 1, 4, 16, 60, 60 and 60 s, several minutes before
// the limit.
std::chrono::milliseconds WaitBeforeAttempt(int attempt,
                                            const RestartTiming& timing);

// The restart count a restart goes on from: 0 (so the attempt is 1) once
// the copy has served for `fresh_after`, since the loss then begins a new
// outage; otherwise `count`. `served` is std::nullopt for a copy that never
// served (its start-up failed).
int RestartCountAfterService(
    int count, std::optional<std::chrono::steady_clock::duration> served,
    std::chrono::milliseconds fresh_after);

// The new image the restart executes.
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
  // Options the new image gets after "/U:" and "/T:" (--home,
  // --schema-update).
  std::vector<std::string> extra_args;
  std::string company;           // the notice's first line, before capitals
  std::filesystem::path folder;  // where notices are written: current folder
  RestartTiming timing;
  std::function<std::chrono::steady_clock::time_point()> clock =
      std::chrono::steady_clock::now;
  std::function<void(const std::filesystem::path&)> open_notice;
  // Stops the program's work (the servers, the request order) before the
  // wait; the process itself goes on until the routine ends or replaces it.
  std::function<void()> release;
  // Waits `pause` before the new image; returns false when the program was
  // asked to end meanwhile (then nothing is executed).
  std::function<bool(std::chrono::milliseconds pause)> wait;
  // Executes the new image in place; returns only by throwing.
  std::function<void(const NewCopy&)> start;
};

struct RestartOutcome {
  int attempt = 0;       // the count passed on: restart count + 1
  bool stopped = false;  // past the attempt limit: no new image
  bool ended = false;    // the program was asked to end during the wait
  std::chrono::milliseconds waited{0};
  std::filesystem::path notice;
  std::optional<NewCopy> copy;  // what `start` was given
};

// The restart up to, not including, the end of the process: counts from 0
// again when the copy has served since `serving_since` for
// setup.timing.fresh_after (by setup.clock), writes the notice (deleting
// older ones), opens it, and unless past the limit releases, waits and
// starts the new image. A notice that cannot be written is logged and the
// restart goes on. Throws what `start` throws.
RestartOutcome PerformRestart(
    const RestartSetup& setup, int count,
    std::optional<std::chrono::steady_clock::time_point> serving_since,
    std::string_view user, std::string_view password);

// The setup RestartAfterConnectionLoss uses; installed once at start.
void InstallRestartSetup(RestartSetup setup);

// Notes that the copy's start-up has ended and it serves from now on (by
// the installed setup's clock). REQUIRES: InstallRestartSetup ran.
void NoteServiceStarted();

// PerformRestart with the installed setup, base::RestartCount() and the
// moment NoteServiceStarted noted; then, when no new image was executed,
// ends the process at once: status 0 when the program was asked to end
// during the wait, 1 past the limit or when the exec failed. `user` and
// `password` are the login the running copy holds, the password in its
// scrambled form; the new image takes it as its "/P:" option.
// REQUIRES: InstallRestartSetup ran.
[[noreturn]] void RestartAfterConnectionLoss(const std::string& user,
                                             const std::string& password);

// The program's own start of the new image: ExecWithPassword with the
// copy's executable, name, arguments and password.
void ExecNewCopy(const NewCopy& copy);

}  // namespace varlo::app

#endif  // VARLO_APP_RESTART_H_
