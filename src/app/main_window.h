// The main window of the server, T_fmMain, as this program has it: the
// start-up sequence (FormCreate), the server's start and stop, the one-second
// connection watch, and the operator console that stands in for the window,
// its tray icon and its dialogs.
//
// Thread-safety: FormCreate and Shutdown on the main
// thread; Activate, Deactivate and IsActive from any thread (the console
// calls them on its own).
#ifndef VARLO_APP_MAIN_WINDOW_H_
#define VARLO_APP_MAIN_WINDOW_H_

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/data_module.h"
#include "app/message_loop.h"
#include "app/questions.h"
#include "app/settings.h"
#include "console/console.h"
#include "database/connection_watch.h"
#include "server/http_server.h"
#include "server/request_frame.h"

namespace varlo::app {

inline constexpr char kWindowCaption[] = "VARLO WEBSERVER - v11  - 01/02/2018";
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

// What the schema check needs of the schema update.
struct SchemaSteps {
  std::function<bool()> is_current;
  // The update (update script, creation script, version mark); true when
  // the database is at the program's level afterwards.
  std::function<bool()> run_update;
  // Opens the error file of a failed run when it exists.
  std::function<void()> show_errors;
  // The question asked when the update raised an error.
  std::function<std::string(const std::exception&)> error_question;
};

// The start-up decision about an out-of-date database: asks
// update_question; on Sim runs the update; a failed update asks
// failed_question (Sim: open without the server, Não: end); an update that
// raised an error asks error_question (Sim: go on, Não: end). An error of
// the check itself is handled like an error of the update.
SchemaOutcome DecideSchemaAtStartup(Questions& questions,
                                    const SchemaSteps& steps,
                                    const std::string& update_question,
                                    const std::string& failed_question);

struct MainWindowSetup {
  std::filesystem::path program_folder;
  ShellSettings settings;
  DataModule* data_module = nullptr;  // outlives the window
  MessageLoop* loop = nullptr;        // outlives the window
  AnswerPolicy start_up_answers = AnswerPolicy::kAsk;
  bool terminal = false;  // a terminal is attached for questions
  std::string maker_panel;
};

class MainWindow {
 public:
  explicit MainWindow(MainWindowSetup setup);
  // Shutdown().
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // The start-up sequence. Returns false when a step ended the program (the
  // reason is in the log); the caller then shuts down and exits non-zero.
  bool FormCreate();

  // Stops the console, the HTTP server and the request order, in that
  // order. Idempotent.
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

 private:
  // Start-up steps, in their order.
  void SetCaption();
  void StartConsole();
  void RegisterMaintenanceCommands();
  void TakeOverConnection();
  void EnableConnectionWatch();
  SchemaOutcome CheckSchema();
  void ShowMainWindow();
  void SeedParameters();
  bool StartServer();
  void HideMainWindow();
  void AddTrayIcon();
  void CheckPriceFunction();
  void EnableUdpTimer();
  void PurgeOrderHistory();
  void WriteSupportFiles();

  void LogRequest(const std::string& description);
  bool VerifyOperator(std::string_view user, std::string_view password) const;
  bool AskOnConsole(const std::string& text);

  MainWindowSetup setup_;
  db::Connection* conn_ = nullptr;
  std::unique_ptr<Questions> questions_;
  std::unique_ptr<server::RequestFrame> frame_;
  std::unique_ptr<server::HttpServer> http_;
  std::unique_ptr<console::Console> console_;
  std::unique_ptr<db::ConnectionWatch> watch_;
  int watch_timer_ = -1;
  bool shut_down_ = false;
};

}  // namespace varlo::app

#endif  // VARLO_APP_MAIN_WINDOW_H_
