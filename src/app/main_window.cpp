/*
 * Builds the server's start-up and shutdown around an HTTP server, the request frame it serves
 * through, and an operator console that takes the place of dialogs. The constructor wires the
 * question sources, the frame and the HTTP server, and FormCreate then runs the start-up steps in
 * a fixed order, stopping after the schema check when the operator opens without the server or
 * ends the program. Work on the database connection from the console and the connection watch goes
 * through the frame's RunInTurn. Start-up questions keep the main MessageLoop running until the
 * console's thread answers, and Shutdown stops the watch timer, the console, the HTTP server and
 * the frame.
 */
#include "app/main_window.h"

#include <iostream>
#include <mutex>

#include "app/restart.h"
#include "base/log.h"
#include "console/main_window_commands.h"
#include "catalog/manual_load.h"
#include "console/log_viewer.h"
#include "console/schema_commands.h"
#include "database/funcoes2.h"
#include "database/parameters.h"
#include "database/schema_update.h"
#include "database/transaction_log.h"

namespace varlo::app {

std::string PortErrorText(unsigned short port, std::string_view detail) {
  return "Problemas possivelmente ao tentar abrir a porta " +
         std::to_string(port) +
         ".\r\nA porta pode estar sendo utilizada por outro programa.\r\n"
         "Veja o erro detalhado:\r\n" +
         std::string(detail);
}

SchemaOutcome DecideSchemaAtStartup(Questions& questions,
                                    const SchemaSteps& steps,
                                    const std::string& update_question,
                                    const std::string& failed_question) {
  try {
    if (steps.is_current()) return SchemaOutcome::kGoOn;
    // Declining the update still goes on. Only a failed update or a thrown error can end the
    // program. For example, with is_current false, a yes and run_update false, the errors are
    // shown and the failed question then picks between kOpenWithoutServer and kTerminate.
    if (!questions.Ask(update_question)) return SchemaOutcome::kGoOn;
    if (steps.run_update()) return SchemaOutcome::kGoOn;
    steps.show_errors();
    return questions.Ask(failed_question) ? SchemaOutcome::kOpenWithoutServer
                                          : SchemaOutcome::kTerminate;
  } catch (const std::exception& e) {
    // Any exception from is_current, run_update or show_errors lands here. A yes here means kGoOn,
    // while a yes after a failed update only opens without the server.
    return questions.Ask(steps.error_question(e)) ? SchemaOutcome::kGoOn
                                                  : SchemaOutcome::kTerminate;
  }
}

MainWindow::MainWindow(MainWindowSetup setup) : setup_(std::move(setup)) {
  Questions::Sources sources;
  sources.policy = setup_.start_up_answers;
  // Standard input and output are offered to the questions only when a terminal is attached.
  if (setup_.terminal) {
    sources.in = &std::cin;
    sources.out = &std::cout;
  }
  sources.console = [this](const std::string& text) {
    return AskOnConsole(text);
  };
  questions_ = std::make_unique<Questions>(std::move(sources));

  server::RequestFrame::Options frame_options;
  frame_options.url_port = setup_.settings.port;
  // The hooks read conn_ when they are called, so the frame sees the connection set later by
  // TakeOverConnection rather than the null it holds now.
  frame_ = std::make_unique<server::RequestFrame>(
      server::RequestFrame::Hooks{
          [this] { return conn_; },
          [this](const std::string& text) { LogRequest(text); }},
      setup_.program_folder, frame_options);
  // Listens on every IPv4 address at the configured port but is not started here; Activate starts
  // it.
  http_ = std::make_unique<server::HttpServer>(
      *frame_, server::ServerOptions{.address = "0.0.0.0",
                                     .port = setup_.settings.port});
}

MainWindow::~MainWindow() { Shutdown(); }

// The order matters. The console must listen before CheckSchema can ask on it, and the connection
// must be taken over before the watch and the schema check read conn_. kOpenWithoutServer returns
// true with the server never activated.
bool MainWindow::FormCreate() {
  SetCaption();
  StartConsole();
  TakeOverConnection();
  EnableConnectionWatch();
  switch (CheckSchema()) {
    case SchemaOutcome::kGoOn:
      break;
    case SchemaOutcome::kOpenWithoutServer:
      ShowMainWindow();
      return true;
    case SchemaOutcome::kTerminate:
      return false;
  }
  SeedParameters();
  // A port that cannot be opened ends start-up with false, and StartServer has already logged the
  // reason.
  if (!StartServer()) return false;
  HideMainWindow();
  AddTrayIcon();
  CheckPriceFunction();
  EnableUdpTimer();
  PurgeOrderHistory();
  WriteSupportFiles();
  return true;
}

void MainWindow::SetCaption() {
  // The caption is the console page's title; nothing else to set.
}

// The window exists from here on: the console listens before the start-up
// questions so that the operator can answer them there.
void MainWindow::StartConsole() {
  console::ConsoleOptions options;
  options.address = setup_.settings.console_address;
  options.port = setup_.settings.console_port;
  options.caption = kWindowCaption;
  options.maker_panel = setup_.maker_panel;
  options.label = kAtendeLabel;
  // The console's thread reads the status through IsActive, one of the calls allowed from any
  // thread.
  options.server_status = [this] {
    return console::ServerStatus{IsActive(), setup_.settings.port};
  };
  // Console work is put in the frame's turn order, the same one the requests use.
  options.run_in_turn = [this](const std::function<void()>& fn) {
    frame_->RunInTurn(fn);
  };
  options.verify_operator = [this](std::string_view user,
                                   std::string_view password) {
    return VerifyOperator(user, password);
  };
  console_ = std::make_unique<console::Console>(std::move(options));
  console::RegisterMainWindowCommands(
      *console_,
      {.is_active = [this] { return IsActive(); },
       .activate = [this] { Activate(); },
       .deactivate = [this] { Deactivate(); },
       .port = [this] { return setup_.settings.port; },
       .local_ip_list = [] { return db::LocalIPList(); },
       .open_with_shell =
           [](const std::string& target) { db::OpenWithShell(target); },
       .request_exit = [loop = setup_.loop] { loop->Quit(); }});
  RegisterMaintenanceCommands();
  // Started only after every command, the maintenance ones included, is registered.
  console_->Start();
  LogLine("Console do operador: " + console_->Url());
}

void MainWindow::TakeOverConnection() {
  // Must run before EnableConnectionWatch and CheckSchema, which both return early on a null
  // conn_.
  conn_ = setup_.data_module->connection;
}

void MainWindow::EnableConnectionWatch() {
  // Without a database there is nothing to watch.
  if (conn_ == nullptr) return;
  watch_ = std::make_unique<db::ConnectionWatch>(db::ConnectionWatch::Options{
      .conn = conn_,
      .run_in_turn =
          [this](const std::function<void()>& probe) {
            frame_->RunInTurn(probe);
          },
      .on_loss =
          [this] {
            // On a lost connection the HTTP server is stopped first, and then the restart is set
            // off with the data module's stored user and password.
            Deactivate();
            RestartAfterConnectionLoss(setup_.data_module->user,
                                       setup_.data_module->password);
          }});
  // Driven by the main loop, as the window's timer was.
  watch_timer_ = setup_.loop->AddTimer(std::chrono::milliseconds(1000),
                                       [this] { watch_->Tick(); });
  setup_.loop->EnableTimer(watch_timer_, true);
}

// The operator's commands that the later pieces of the program add: the
// request log viewer, the schema maintenance, the change notes and the
// manual load files.
void MainWindow::RegisterMaintenanceCommands() {
  // Reads conn_ when called, so each registered command sees the current connection.
  const auto connection = [this] { return conn_; };
  const auto open = [](const std::string& target) { db::OpenWithShell(target); };
  console::RegisterLogViewer(*console_, connection);
  console::RegisterSchemaCommands(
      *console_, {.connection = connection,
                  .open_with_shell = open,
                  .request_exit = [loop = setup_.loop] { loop->Quit(); }});
  console::RegisterChangeNotesCommand(*console_, open);
  console_->AddCommand(console::Command{
      .id = "gerar-carga-manual",
      .caption = "&Gerar Carga Manual",
      .handler =
          [this](const console::Fields&) {
            // Without a connection the handler throws instead of returning a message.
            if (conn_ == nullptr) throw std::runtime_error("sem banco de dados");
            const catalog::ManualLoadResult result = catalog::GenerateManualLoad(
                *conn_, std::filesystem::current_path(),
                [](const std::filesystem::path& file) {
                  LogLine("Carga manual: " + file.string());
                });
            // The output folder is opened only on success, and the result message is returned
            // either way.
            if (result.ok) db::OpenWithShell(result.folder.string());
            return result.message;
          },
      .uses_database = true,
      .group = "&Movimentações"});
}

SchemaOutcome MainWindow::CheckSchema() {
  // Without a database there is no schema to check.
  if (conn_ == nullptr) return SchemaOutcome::kGoOn;
  // The update's scripts and erros.txt are looked for in the current working directory, not in
  // program_folder.
  const std::filesystem::path folder = std::filesystem::current_path();
  return DecideSchemaAtStartup(
      *questions_,
      {.is_current = [this] { return db::IsSchemaCurrent(*conn_); },
       .run_update =
           [this, folder] {
             return db::RunSchemaUpdate(*conn_, folder,
                                        db::LogSchemaProgress());
           },
       .show_errors =
           [folder] {
             if (std::filesystem::exists(folder / "erros.txt"))
               db::OpenWithShell((folder / "erros.txt").string());
           },
       .error_question =
           [](const std::exception& e) {
             // Only a SchemaRunError carries the failing batch. Any other exception gives an empty
             // batch text.
             const auto* run = dynamic_cast<const db::SchemaRunError*>(&e);
             return db::SchemaRunErrorText(e.what(),
                                           run ? run->batch_text() : "");
           }},
      std::string(db::kAskUpdateText), std::string(db::kUpdateFailedText));
}

void MainWindow::ShowMainWindow() {
  LogLine(
      "O sistema foi aberto com o servidor desativado; use \"Ativar\" "
      "no console: " +
      console_->Url());
}

void MainWindow::SeedParameters() {
  if (conn_ == nullptr) return;
  // System.ini is read from program_folder, unlike the schema files, which come from the current
  // directory.
  db::SeedParameters(*conn_, setup_.program_folder / "System.ini");
}

bool MainWindow::StartServer() {
  try {
    // Any std::exception from Activate, not only std::system_error, becomes the port error text in
    // the log.
    Activate();
  } catch (const std::exception& e) {
    LogLine(PortErrorText(setup_.settings.port, e.what()));
    return false;
  }
  return true;
}

void MainWindow::HideMainWindow() {
  // "Ativar" follows the server's state on the console page; the console is
  // only seen when the operator opens it, as the hidden window was.
}

void MainWindow::AddTrayIcon() {
  LogLine("VARLO WEBSERVER - v11 em execução na porta " +
          std::to_string(setup_.settings.port) +
          "; console do operador: " + console_->Url());
}

void MainWindow::CheckPriceFunction() {
  if (conn_ == nullptr) return;
  // Runs through the frame's turn order, because the HTTP server is already active and its
  // requests share this connection.
  frame_->RunInTurn([this] { db::CheckPriceFunctionAvailable(*conn_); });
}

void MainWindow::EnableUdpTimer() {
  // address broadcast: added with the host auto-configuration (its timer on
  // setup_.loop, the window as a console page).
}

void MainWindow::PurgeOrderHistory() {
  // order history purge: added with order entry (PurgeOrderHistory in the
  // request order, errors ignored).
}

void MainWindow::WriteSupportFiles() {
  // Logs only when an error comes back, with its message and text joined by CR LF.
  if (const auto error = db::WriteSupportFiles(std::filesystem::current_path()))
    LogLine(error->message + "\r\n" + error->text);
}

void MainWindow::LogRequest(const std::string& description) {
  // Called through the frame's log hook, and conn_ is null when there is no database.
  db::LogRequest(conn_, description);
}

void MainWindow::Activate() {
  http_->Start();
  // Logged only after Start returns, so a Start that throws leaves no "Ligado" line.
  LogLine("Status: Ligado (porta " + std::to_string(setup_.settings.port) +
          ")");
}

void MainWindow::Deactivate() {
  http_->Stop();
  LogLine("Status: Desligado");
}

// Reads the HTTP server's own state; no separate flag is kept.
bool MainWindow::IsActive() const { return http_->IsActive(); }

bool MainWindow::Ask(const std::string& text) { return questions_->Ask(text); }

bool MainWindow::AskOnConsole(const std::string& text) {
  // Shared with the console's thread, which may answer after this returns.
  struct Answer {
    std::mutex mu;
    std::optional<bool> yes;
  };
  auto answer = std::make_shared<Answer>();
  MessageLoop* loop = setup_.loop;
  console_->Ask(text, [answer, loop](bool yes) {
    {
      std::scoped_lock lock(answer->mu);
      answer->yes = yes;
    }
    loop->Wake();
  });
  LogLine("Responda no console do operador: " + console_->Url());
  // RunUntil returns early if the loop is asked to quit, and then no answer is set.
  loop->RunUntil([&answer] {
    std::scoped_lock lock(answer->mu);
    return answer->yes.has_value();
  });
  std::scoped_lock lock(answer->mu);
  // A quit before any answer counts as a no.
  return answer->yes.value_or(false);
}

bool MainWindow::VerifyOperator(std::string_view user,
                                std::string_view password) const {
  // The operator the data module logged in; the password is kept scrambled
  // and compared, like the login does, without regard to case.
  const DataModule& dm = *setup_.data_module;
  // An empty stored user rejects every login, even one with an empty user name.
  if (dm.user.empty() || !db::SameTextNoCase(user, dm.user)) return false;
  return db::SameTextNoCase(db::ScrambleTwice(dm.password, ""), password);
}

void MainWindow::Shutdown() {
  // Makes repeated calls, including the one from the destructor, do nothing.
  if (shut_down_) return;
  shut_down_ = true;
  // The watch timer is disabled first, so the loop runs no more watch ticks while the other parts
  // stop.
  if (watch_timer_ >= 0) setup_.loop->EnableTimer(watch_timer_, false);
  if (console_) {
    console_->CancelQuestions();
    console_->Stop();
  }
  // The HTTP server stops taking requests before the frame that serves them is shut down.
  http_->Stop();
  frame_->Shutdown();
}

}  // namespace varlo::app
