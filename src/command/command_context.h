// What every command operation may use besides its own arguments. Plain type,
// built by the request frame for each request.
//
// Operations have the form
//   void Operation(CommandContext& ctx, <arguments in table order>, Answer&
//   answer);
// and run in the request order: a command of the write lane runs alone on
// the program's main connection; one of the read or ad-hoc lanes runs beside
// others on a connection of its own, in a read-only transaction whose
// snapshot was taken at its turn (see command::Lane).
#ifndef VARLO_COMMAND_COMMAND_CONTEXT_H_
#define VARLO_COMMAND_COMMAND_CONTEXT_H_

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "base/login_throttle.h"
#include "command/parameter_list.h"
#include "command/request.h"
#include "command/status_page.h"
#include "database/pg.h"

namespace varlo::command {

struct CommandContext {
  // The request's database connection; null when there is none.
  db::Connection* conn = nullptr;
  // True when `conn` is the program's main connection (the write lane's):
  // query texts the program did not write never run there.
  bool main_connection = false;
  // When a request of the ad-hoc lane runs out of time (its time limit
  // counted from its turn); empty: no limit of the request's own.
  std::optional<std::chrono::steady_clock::time_point> deadline;
  // The program folder (System.ini, Imagens/Produtos, Imagens/Categorias).
  // Trace and support files go to the current folder instead.
  std::filesystem::path program_folder;
  // The request being answered, for the few commands that read its headers
  // or its peer; null outside a request.
  const Request* request = nullptr;
  // How parameter texts are read as numbers and moments.
  ReadingFormats formats;
  // The port the handheld server listens on.
  unsigned short port = 8682;
  // The maker's footer of the server's own pages.
  MakerFooter footer;
  // Counts the wrong passwords of each remote address and says how long
  // their answers are held back (the log-in commands); null: nothing is
  // slowed down. Shared by every request: thread-safe.
  base::LoginThrottle* password_throttle = nullptr;
  // Devices may log in with the stored form of a password ("/auth.asp"),
  // which load sets 3 and 6 hand to any device ([Seguranca]
  // SenhaArmazenadaNosAparelhos). Off: those sets answer an empty "Senha"
  // and "/auth.asp" answers as for a wrong password.
  bool stored_password_login = true;

  // The connection. Throws std::runtime_error when there is none, which the
  // frame turns into the default answer like any other failure.
  db::Connection& Conn() const {
    if (conn == nullptr) throw std::runtime_error("no database connection");
    return *conn;
  }
};

}  // namespace varlo::command

#endif  // VARLO_COMMAND_COMMAND_CONTEXT_H_
