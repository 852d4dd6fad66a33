/*
 * Restarts the process after a lost database connection. InstallRestartSetup stores the setup and
 * NoteServiceStarted the moment serving began, both under one mutex; they must run in that order
 * before any restart. RestartAfterConnectionLoss copies both, and PerformRestart resets the
 * attempt count after long enough service, writes a notice file, calls the setup's release, waits
 * with doubling pauses and starts a new copy carrying the user and attempt number. The process
 * then exits at once, whatever happened.
 */
#include "app/restart.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <stdexcept>

#include "app/own_copy.h"
#include "base/files.h"
#include "base/log.h"
#include "base/process_flags.h"
#include "base/text.h"

namespace varlo::app {
namespace {

std::mutex& SetupMutex() {
  static std::mutex m;
  return m;
}
// Function-local statics, built on first use and shared by every thread; each access goes through
// SetupMutex.
std::optional<RestartSetup>& InstalledSetup() {
  static std::optional<RestartSetup> setup;
  return setup;
}
std::optional<std::chrono::steady_clock::time_point>& ServingSince() {
  static std::optional<std::chrono::steady_clock::time_point> since;
  return since;
}

std::string NoticeMoment(std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  const std::time_t t = system_clock::to_time_t(now);
  // The milliseconds within the current second: 12345 ms after the epoch gives 345.
  const int ms = static_cast<int>(
      duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[96];
  // Local time as "dd/MM/yyyy HH:mm:ss.mmm"; tm_mon counts from 0 and tm_year from 1900, hence the
  // additions.
  std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d.%03d",
                tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900, tm.tm_hour,
                tm.tm_min, tm.tm_sec, ms);
  return text;
}

std::string WaitText(std::chrono::milliseconds wait) {
  const long long ms = wait.count();
  // Whole seconds are shown as seconds: 2000 gives "2 s", 1500 gives "1500 ms".
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s"
                        : std::to_string(ms) + " ms";
}

// Saturates, so the attempt number cannot overflow.
int NextAttempt(int count) { return count == INT32_MAX ? count : count + 1; }

void WriteNotice(const std::filesystem::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  // Checked after close, so a failed final flush is also reported.
  if (!out)
    throw std::runtime_error("não foi possível gravar " + file.string());
}

}  // namespace

std::string RestartNoticeText(int count, std::string_view company,
                              std::chrono::system_clock::time_point now) {
  const std::string crlf = "\r\n";
  std::string text = base::UpperLatin(company) + crlf + "VarloWebServer Android" +
                     crlf + std::string(42, '=') + crlf +
                     "ERRO DE CONEXÃO COM O BANCO DE DADOS A APLICAÇÃO FOI "
                     "REINICIADA..." +
                     crlf + "TENTATIVA " + std::to_string(NextAttempt(count)) +
                     " DE 10." + crlf;
  // Past the attempt limit, the notice also tells the operator that the restarts have stopped.
  if (count > kRestartAttempts) {
    text += "EXCEDEU O NÚMERO DE 10 TENTATIVAS." + crlf +
            "VERIFIQUE O BANCO DE DADOS, CONEXÃO, FIREWALL, ANTIVIRUS E REDE "
            "MANUALMENTE." +
            crlf;
  }
  return text + crlf + NoticeMoment(now) + crlf;
}

std::string RestartNoticeFileName(std::mt19937_64& random) {
  // Each part is 1 to 6 digits, padded with random digits to six: 42 becomes "42" plus four random
  // digits, giving a 12-digit suffix.
  std::uniform_int_distribution<int> below(0, 999998);
  std::uniform_int_distribution<int> digit(0, 9);
  std::string suffix;
  for (int n = 0; n < 2; ++n) {
    std::string part = std::to_string(below(random));
    while (part.size() < 6) part += static_cast<char>('0' + digit(random));
    suffix += part;
  }
  return kRestartNoticePrefix + suffix + kRestartNoticeExtension;
}

void DeleteRestartNotices(const std::filesystem::path& folder) {
  const std::string mask =
      std::string(kRestartNoticePrefix) + "*" + kRestartNoticeExtension;
  for (const std::string& file : base::FindFiles(folder, mask, false)) {
    std::error_code ec;
    // Errors are ignored: a notice that cannot be removed only stays behind.
    std::filesystem::remove(file, ec);
  }
}

RestartTiming ReadRestartTiming(const base::IniFile& ini) {
  // Each key of [Reinicio] is in milliseconds, between 0 and 86400000, defaulting to the struct's
  // own value.
  const auto ms = [&ini](std::string_view key, std::chrono::milliseconds d) {
    return std::chrono::milliseconds(
        base::SettingNumber(ini, "Reinicio", key, d.count(), 0, 86400000));
  };
  RestartTiming t;
  t.first_wait = ms("PrimeiraEspera", t.first_wait);
  t.longest_wait = ms("EsperaMaxima", t.longest_wait);
  t.fresh_after = ms("TempoDeServico", t.fresh_after);
  return t;
}

std::chrono::milliseconds WaitBeforeAttempt(int attempt,
                                            const RestartTiming& timing) {
  // Attempt n waits first_wait·2^(n-1), capped: with 5000 and 60000, attempts 1–4 wait 5000,
  // 10000, 20000 and 40000, and attempt 5 reaches 80000, clipped to 60000. A zero first wait stays
  // zero.
  std::chrono::milliseconds wait = timing.first_wait;
  for (int n = 1; n < attempt && wait.count() > 0 && wait < timing.longest_wait;
       ++n)
    wait *= 2;
  return std::min(wait, timing.longest_wait);
}

int RestartCountAfterService(
    int count, std::optional<std::chrono::steady_clock::duration> served,
    std::chrono::milliseconds fresh_after) {
  // Without a start of service the count stays as it is.
  return served && *served >= fresh_after ? 0 : count;
}

RestartOutcome PerformRestart(
    const RestartSetup& setup, int count,
    std::optional<std::chrono::steady_clock::time_point> serving_since,
    std::string_view user, std::string_view password) {
  std::optional<std::chrono::steady_clock::duration> served;
  if (serving_since) served = setup.clock() - *serving_since;
  count = RestartCountAfterService(count, served, setup.timing.fresh_after);

  RestartOutcome outcome;
  outcome.attempt = NextAttempt(count);
  // A stopped restart still releases the program's work but starts no copy.
  outcome.stopped = count > kRestartAttempts;

  std::random_device seed;
  std::mt19937_64 random(seed());
  outcome.notice = setup.folder / RestartNoticeFileName(random);
  try {
    // Earlier notices go first, so the folder holds only the latest.
    DeleteRestartNotices(setup.folder);
    WriteNotice(outcome.notice,
                RestartNoticeText(count, setup.company,
                                  std::chrono::system_clock::now()));
  } catch (const std::exception& e) {
    // The notice only informs; the restart must go on without it.
    LogLine(e.what());
  }
  // Opened even when writing failed.
  setup.open_notice(outcome.notice);
  LogWarning("Conexão com o banco de dados perdida: tentativa " +
          std::to_string(outcome.attempt) + " de 10.");

  setup.release();
  if (outcome.stopped) {
    LogError("EXCEDEU O NÚMERO DE 10 TENTATIVAS.");
    return outcome;
  }
  outcome.waited = WaitBeforeAttempt(outcome.attempt, setup.timing);
  LogLine("Nova tentativa em " + WaitText(outcome.waited) + ".");
  // False means the program is ending during the pause, so no copy is started.
  if (!setup.wait(outcome.waited)) {
    outcome.ended = true;
    return outcome;
  }
  // The password travels apart from the arguments; the attempt number goes to the new copy with
  // /T:.
  NewCopy copy{
      setup.executable,
      setup.program_name,
      {"/U:" + std::string(user), "/T:" + std::to_string(outcome.attempt)},
      std::string(password)};
  copy.args.insert(copy.args.end(), setup.extra_args.begin(),
                   setup.extra_args.end());
  outcome.copy = copy;
  // On success this does not return; a throw reaches RestartAfterConnectionLoss's handler and
  // exits with status 1.
  setup.start(copy);
  return outcome;
}

void InstallRestartSetup(RestartSetup setup) {
  std::scoped_lock lock(SetupMutex());
  InstalledSetup() = std::move(setup);
  // Service time restarts only at the next NoteServiceStarted.
  ServingSince().reset();
}

void NoteServiceStarted() {
  std::scoped_lock lock(SetupMutex());
  // value() throws std::bad_optional_access when no setup is installed.
  ServingSince() = InstalledSetup().value().clock();
}

void RestartAfterConnectionLoss(const std::string& user,
                                const std::string& password) {
  RestartSetup setup;
  std::optional<std::chrono::steady_clock::time_point> serving_since;
  {
    std::scoped_lock lock(SetupMutex());
    // Copied so that the long pause runs without holding the mutex.
    setup = InstalledSetup().value();
    serving_since = ServingSince();
  }
  // Status 0 only when a signal ended the pause; a stopped or failed restart ends with 1.
  int status = 1;
  try {
    const RestartOutcome outcome = PerformRestart(
        setup, base::RestartCount(), serving_since, user, password);
    if (outcome.ended) {
      LogLine("Encerrando o VarloWebServer.");
      status = 0;
    }
  } catch (const std::exception& e) {
    LogError(std::string("Não foi possível reiniciar o programa: ") +
             e.what());
  }
  // std::_Exit does not flush stdio buffers, so the log is flushed here.
  std::fflush(nullptr);
  // At once: the program's work was released, and its remaining threads
  // must not keep it alive.
  std::_Exit(status);
}

void ExecNewCopy(const NewCopy& copy) {
  ExecWithPassword(copy.executable, copy.program_name, copy.args,
                   copy.password);
}

}  // namespace varlo::app
