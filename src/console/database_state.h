// The program's database connection as the operator console last saw it:
// the outcome of the latest probe (the connection watch's, once a second,
// or the health check's) and whether a probe has been waiting for long.
//
// Thread-safe: every member may be called from any thread.
#ifndef VARLO_CONSOLE_DATABASE_STATE_H_
#define VARLO_CONSOLE_DATABASE_STATE_H_

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

namespace varlo::console {

class DatabaseState {
 public:
  using Clock = std::chrono::steady_clock;

  // A probe waiting longer than this makes the database "not answering".
  static constexpr std::chrono::seconds kNoAnswerAfter{3};

  // The program runs without a database.
  void NoteNoDatabase();
  // A probe is about to wait for its turn and the database.
  void NoteProbeStarted(Clock::time_point now = Clock::now());
  // A probe ended: the database answered, or the probe failed with `error`.
  void NoteProbeEnded(bool answered, std::string error,
                      Clock::time_point now = Clock::now());

  struct View {
    bool ok = false;
    // "Conectado", "Sem resposta há 7 s", "Conexão perdida: ...", "Sem
    // banco de dados", "Aguardando a primeira verificação".
    std::string text{};
  };
  View Describe(Clock::time_point now = Clock::now()) const;

 private:
  mutable std::mutex mutex_;
  bool no_database_ = false;
  std::optional<Clock::time_point> waiting_since_;  // a probe is running
  std::optional<bool> last_answered_;
  std::string last_error_;
};

}  // namespace varlo::console

#endif  // VARLO_CONSOLE_DATABASE_STATE_H_
