#include "console/database_state.h"

namespace varlo::console {

void DatabaseState::NoteNoDatabase() {
  std::scoped_lock lock(mutex_);
  no_database_ = true;
}

void DatabaseState::NoteProbeStarted(Clock::time_point now) {
  std::scoped_lock lock(mutex_);
  // Two probes may overlap (the watch's and the health check's): the
  // older start is the one that tells how long the database has been
  // silent.
  if (!waiting_since_) waiting_since_ = now;
}

void DatabaseState::NoteProbeEnded(bool answered, std::string error,
                                   Clock::time_point) {
  std::scoped_lock lock(mutex_);
  waiting_since_.reset();
  last_answered_ = answered;
  last_error_ = answered ? std::string() : std::move(error);
}

DatabaseState::View DatabaseState::Describe(Clock::time_point now) const {
  std::scoped_lock lock(mutex_);
  if (no_database_) return {false, "Sem banco de dados"};
  if (waiting_since_ && now - *waiting_since_ >= kNoAnswerAfter) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(now - *waiting_since_)
            .count();
    return {false, "Sem resposta há " + std::to_string(seconds) + " s"};
  }
  if (!last_answered_) return {true, "Aguardando a primeira verificação"};
  if (!*last_answered_) return {false, "Conexão perdida: " + last_error_};
  return {true, "Conectado"};
}

}  // namespace varlo::console
