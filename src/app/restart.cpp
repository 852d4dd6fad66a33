#include "app/restart.h"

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
#include "database/query_helpers.h"

namespace varlo::app {
namespace {

std::mutex& SetupMutex() {
  static std::mutex m;
  return m;
}
std::optional<RestartSetup>& InstalledSetup() {
  static std::optional<RestartSetup> setup;
  return setup;
}

// Capitals of ASCII letters and of the accented letters of Portuguese
// (Latin-1 lower-case letters, two bytes in UTF-8: C3 A0 to C3 BE).
std::string Capitals(std::string_view text) {
  std::string out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(out[i]);
    if (c >= 'a' && c <= 'z') {
      out[i] = static_cast<char>(c - 32);
    } else if (c == 0xC3 && i + 1 < out.size()) {
      const unsigned char next = static_cast<unsigned char>(out[i + 1]);
      if (next >= 0xA0 && next <= 0xBE && next != 0xB7)
        out[i + 1] = static_cast<char>(next - 0x20);
      ++i;
    }
  }
  return out;
}

std::string NoticeMoment(std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  const std::time_t t = system_clock::to_time_t(now);
  const int ms = static_cast<int>(
      duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[96];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d.%03d",
                tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900, tm.tm_hour,
                tm.tm_min, tm.tm_sec, ms);
  return text;
}

int NextAttempt(int count) { return count == INT32_MAX ? count : count + 1; }

void WriteNotice(const std::filesystem::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out)
    throw std::runtime_error("não foi possível gravar " + file.string());
}

}  // namespace

std::string RestartNoticeText(int count, std::string_view company,
                              std::chrono::system_clock::time_point now) {
  const std::string crlf = "\r\n";
  std::string text = Capitals(company) + crlf + "VarloWebServer Android" +
                     crlf + std::string(42, '=') + crlf +
                     "ERRO DE CONEXÃO COM O BANCO DE DADOS A APLICAÇÃO FOI "
                     "REINICIADA..." +
                     crlf + "TENTATIVA " + std::to_string(NextAttempt(count)) +
                     " DE 10." + crlf;
  if (count > kRestartAttempts) {
    text += "EXCEDEU O NÚMERO DE 10 TENTATIVAS." + crlf +
            "VERIFIQUE O BANCO DE DADOS, CONEXÃO, FIREWALL, ANTIVIRUS E REDE "
            "MANUALMENTE." +
            crlf;
  }
  return text + crlf + NoticeMoment(now) + crlf;
}

std::string RestartNoticeFileName(std::mt19937_64& random) {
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
    std::filesystem::remove(file, ec);
  }
}

RestartOutcome PerformRestart(const RestartSetup& setup, int count,
                              std::string_view user,
                              std::string_view password) {
  RestartOutcome outcome;
  outcome.attempt = NextAttempt(count);
  outcome.stopped = count > kRestartAttempts;

  std::random_device seed;
  std::mt19937_64 random(seed());
  outcome.notice = setup.folder / RestartNoticeFileName(random);
  try {
    DeleteRestartNotices(setup.folder);
    WriteNotice(outcome.notice,
                RestartNoticeText(count, setup.company,
                                  std::chrono::system_clock::now()));
  } catch (const std::exception& e) {
    // The notice only informs; the restart must go on without it.
    LogLine(e.what());
  }
  setup.open_notice(outcome.notice);
  LogLine("Conexão com o banco de dados perdida: tentativa " +
          std::to_string(outcome.attempt) + " de 10.");

  setup.release();
  if (outcome.stopped) {
    LogLine("EXCEDEU O NÚMERO DE 10 TENTATIVAS.");
    return outcome;
  }
  setup.wait();
  NewCopy copy{
      setup.executable,
      setup.program_name,
      {"/U:" + std::string(user), "/T:" + std::to_string(outcome.attempt)},
      std::string(password)};
  copy.args.insert(copy.args.end(), setup.extra_args.begin(),
                   setup.extra_args.end());
  setup.start(copy);
  outcome.copy = std::move(copy);
  return outcome;
}

void InstallRestartSetup(RestartSetup setup) {
  std::scoped_lock lock(SetupMutex());
  InstalledSetup() = std::move(setup);
}

void RestartAfterConnectionLoss(const std::string& user,
                                const std::string& password) {
  RestartSetup setup;
  {
    std::scoped_lock lock(SetupMutex());
    setup = InstalledSetup().value();
  }
  int status = 1;
  try {
    status =
        PerformRestart(setup, base::RestartCount(), user, password).copy ? 0 : 1;
  } catch (const std::exception& e) {
    LogLine(std::string("Não foi possível reiniciar o programa: ") + e.what());
  }
  std::fflush(nullptr);
  // At once: the listeners are released and the new copy must not wait for
  // this one's remaining threads.
  std::_Exit(status);
}

void StartNewCopy(const NewCopy& copy) {
  StartWithPassword(copy.executable, copy.program_name, copy.args,
                    copy.password);
}

}  // namespace varlo::app
