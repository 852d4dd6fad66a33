#include "database/clock_check.h"

#include <cmath>
#include <cstdlib>

#include "database/startup_outcome.h"

namespace varlo::db {
namespace {

constexpr char kPendingTransaction[] =
    "Desculpe, há uma gravação de dados pendente.";
constexpr double kMostSecondsApart = 3600;

}  // namespace

std::optional<std::string> ClockRefusal(
    std::chrono::system_clock::time_point local, double server_epoch,
    std::string_view server_time, std::string_view server_name) {
  const double local_epoch =
      std::chrono::duration<double>(local.time_since_epoch()).count();
  if (std::fabs(server_epoch - local_epoch) <= kMostSecondsApart)
    return std::nullopt;
  return "Desculpe, há uma diferença superior a 1 hora entre a data e hora "
         "deste computador e a do servidor '" +
         std::string(server_name) + "' " + std::string(server_time) +
         ".\r\n\r\nPor favor, ajuste o horário do seu computador\r\ndando um "
         "duplo clique no relógio que aparece no canto inferior direito do "
         "monitor.";
}

void CheckClock(StartupStatements& statements,
                const std::function<std::chrono::system_clock::time_point()>& now,
                std::string_view server_name) {
  if (statements.conn().InTransaction())
    throw StartupStepFailed(StartupEnded::Reason::kConnectionFailed,
                            kPendingTransaction);
  const Result r =
      statements.Run("SELECT EXTRACT(EPOCH FROM now())::float8, "
                     "to_char(LOCALTIMESTAMP, 'DD/MM/YYYY HH24:MI')");
  const double server = std::atof(std::string(r.Text(0, 0)).c_str());
  if (const auto refusal = ClockRefusal(now(), server, r.Text(0, 1), server_name))
    throw StartupStepFailed(StartupEnded::Reason::kConnectionFailed, *refusal);
}

}  // namespace varlo::db
