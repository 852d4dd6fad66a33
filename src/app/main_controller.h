// The program's main controller: the start-up sequence (Start), the server's
// start and stop, the one-second connection watch, and the operator console
// that shows the server's state and takes the operator's commands and
// answers.
//
// Thread-safety: Start and Shutdown on the main thread; Activate, Deactivate
// and IsActive from any thread (the console calls them on its own).
#ifndef VARLO_APP_MAIN_CONTROLLER_H_
#define VARLO_APP_MAIN_CONTROLLER_H_

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/message_loop.h"
#include "app/questions.h"
#include "app/settings.h"
#include "base/login_throttle.h"
#include "catalog/auth.h"
#include "console/console.h"
#include "database/connection_pool.h"
#include "database/ad_hoc_role.h"
#include "database/connection_watch.h"
#include "database/main_session.h"
#include "database/request_log.h"
#include "server/http_server.h"
#include "server/request_frame.h"
#include "server/request_stats.h"

namespace varlo::autoconfig {
class HostAutoConfig;
}

namespace varlo::app {

inline constexpr char kCaption[] = "VARLO WEBSERVER - v11  - 01/02/2018";
inline constexpr char kAtendeLabel[] =
    "Atende: Mirtavo Android, Lista de Espera e Outros";

// "Problemas possivelmente ao tentar abrir a porta <port>." CR LF "A porta
// pode estar sendo utilizada por outro programa." CR LF "Veja o erro
// detalhado:" CR LF + detail.
std::string PortErrorText(unsigned short port, std::string_view detail);

// How start-up goes on after the schema check.
enum class SchemaOutcome {
  kGoOn,               // up to date, updated, or the operator went on anyway
  kOpenWithoutServer,  // update failed, operator opens anyway: later steps
                       // skipped
  kTerminate,          // the operator chose to end the program
};

struct ControllerSetup {
  std::filesystem::path program_folder;
  ShellSettings settings;
  db::MainSession* main_session = nullptr;  // outlives the controller
  MessageLoop* loop = nullptr;            // outlives the controller
  // The address broadcast the start-up switches on; null: none.
  autoconfig::HostAutoConfig* auto_config = nullptr;  // outlives it too
  AnswerPolicy start_up_answers = AnswerPolicy::kAsk;
  bool terminal = false;  // a terminal is attached for questions
  std::string maker_panel;
};

class MainController {
 public:
  explicit MainController(ControllerSetup setup);
  // Shutdown().
  ~MainController();
  MainController(const MainController&) = delete;
  MainController& operator=(const MainController&) = delete;

  // The start-up sequence. Returns false when a step ended the program (the
  // reason is in the log); the caller then shuts down and exits non-zero.
  bool Start();

  // Stops the console, the HTTP server, the request order (the reads under
  // way finish) and the request log's writer (the rows still waiting are
  // written), in that order. Idempotent.
  void Shutdown();

  // "&Ativar" and "&Desativar". Activate throws std::system_error when the
  // port cannot be opened.
  void Activate();
  void Deactivate();
  bool IsActive() const;

  // Asks the operator (start-up questions).
  bool Ask(const std::string& text);

  console::Console& console() { return *console_; }
  server::RequestFrame& frame() { return *frame_; }
  // How ad-hoc queries connect, found at start after the schema update
  // (database/ad_hoc_role.h); unavailable, with the reason, until then and
  // when no ad-hoc connection can be made.
  const db::AdHocAccess& ad_hoc_access() const { return ad_hoc_access_; }

 private:
  // The connections of the read and ad-hoc lanes and the request log's
  // writer, named in `hooks` and `options` for the request order.
  void MakeConnections(server::RequestFrame::Hooks& hooks,
                       server::RequestFrame::Options& options);

  // Start-up steps, in their order.
  void StartConsole();
  void RegisterMaintenanceCommands();
  void WarnIfSuperuser();
  void EnableConnectionWatch();
  SchemaOutcome CheckSchema();
  void PrepareAdHocAccess();
  void OpenWithoutServer();
  void SeedParameters();
  bool StartServer();
  void LogStarted();
  void CheckPriceFunction();
  void EnableBroadcastTimer();
  void PurgeOrderHistory();
  void WriteSupportFiles();

  void LogRequest(const std::string& description);
  bool VerifyOperator(std::string_view user, std::string_view password) const;
  bool AskOnConsole(const std::string& text);
  void ProbeDatabase();

  ControllerSetup setup_;
  // The main session's connection, null without a database; set before any
  // thread that reads it starts, and never changed.
  db::Connection* const conn_;
  std::unique_ptr<Questions> questions_;
  server::RequestStats request_stats_;
  // Made before the request order and let go after it; null without a
  // database (the ad-hoc pool also without its connection string).
  std::unique_ptr<db::ConnectionPool> read_pool_;
  std::unique_ptr<db::ConnectionPool> ad_hoc_pool_;
  std::vector<std::unique_ptr<db::ConnectionPool>> old_ad_hoc_pools_;
  std::string ad_hoc_conninfo_;  // holds a password: never logged
  db::ConnectOptions lane_connect_;
  std::unique_ptr<db::ConnectionPool> log_pool_;
  std::unique_ptr<db::RequestLogWriter> log_writer_;
  // The handhelds' wrong passwords per address (before the frame, whose
  // commands use it).
  base::LoginThrottle password_throttle_{catalog::kPasswordGuessing};
  std::unique_ptr<server::RequestFrame> frame_;
  std::unique_ptr<server::HttpServer> http_;
  std::unique_ptr<console::Console> console_;
  std::unique_ptr<db::ConnectionWatch> watch_;
  db::AdHocAccess ad_hoc_access_{
      .conninfo = "",
      .problem =
          db::AdHocUnavailable("o banco de dados ainda não foi preparado.")};
  int watch_timer_ = -1;
  int broadcast_timer_ = -1;
  int broadcast_reader_ = -1;
  bool shut_down_ = false;
};

}  // namespace varlo::app

#endif  // VARLO_APP_MAIN_CONTROLLER_H_
