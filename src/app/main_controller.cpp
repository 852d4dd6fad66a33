#include "app/main_controller.h"

#include <iostream>
#include <mutex>

#include "app/restart.h"
#include "autoconfig/host_auto_config.h"
#include "base/counters.h"
#include "base/desktop.h"
#include "base/local_addresses.h"
#include "base/log.h"
#include "base/scramble.h"
#include "base/secret_compare.h"
#include "base/text.h"
#include "catalog/auth.h"
#include "catalog/manual_load.h"
#include "command_table/command_table.h"
#include "console/config_auto_window.h"
#include "console/log_viewer.h"
#include "console/main_window.h"
#include "console/operator_commands.h"
#include "console/schema_commands.h"
#include "database/parameters.h"
#include "database/query_helpers.h"
#include "database/request_log.h"
#include "database/schema_update.h"
#include "files/pictures.h"
#include "orders/order_history.h"

namespace varlo::app {
namespace {

// Ad-hoc queries that run at once, and that may wait for them with their
// snapshot taken (each waiting one holds a connection).
constexpr std::size_t kAdHocRunning = 2;
constexpr std::size_t kAdHocWaiting = 4;
// A lane's connection is made at a request's turn: a database that does not
// answer holds the order this long at most (the request then runs as a
// write, or, ad-hoc, answers as for a database error).
constexpr int kLaneConnectTimeoutSeconds = 5;
}  // namespace

std::string PortErrorText(unsigned short port, std::string_view detail) {
  return "Problemas possivelmente ao tentar abrir a porta " +
         std::to_string(port) +
         ".\r\nA porta pode estar sendo utilizada por outro programa.\r\n"
         "Veja o erro detalhado:\r\n" +
         std::string(detail);
}

MainController::MainController(ControllerSetup setup)
    : setup_(std::move(setup)),
      conn_(setup_.main_session != nullptr ? &setup_.main_session->conn()
                                          : nullptr) {
  Questions::Sources sources;
  sources.policy = setup_.start_up_answers;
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
  server::RequestFrame::Hooks hooks{
      [this] { return conn_; },
      [this](const std::string& text) { LogRequest(text); },
      command::CompletingContext(
          command_table::TableDispatcher(),
          [this](command::CommandContext& ctx) {
            ctx.password_throttle = &password_throttle_;
            ctx.stored_password_login = setup_.settings.stored_password_login;
          }),
      [this](const server::FinishedRequest& finished) {
        request_stats_.Record(finished);
      }};
  if (setup_.main_session != nullptr) MakeConnections(hooks, frame_options);
  frame_ = std::make_unique<server::RequestFrame>(
      std::move(hooks), setup_.program_folder, frame_options);
  http_ = std::make_unique<server::HttpServer>(
      *frame_, server::ServerOptions{.address = "0.0.0.0",
                                     .port = setup_.settings.port});
}

MainController::~MainController() { Shutdown(); }

void MainController::MakeConnections(server::RequestFrame::Hooks& hooks,
                                     server::RequestFrame::Options& options) {
  const db::MainSession& session = *setup_.main_session;
  db::ConnectOptions lane_connect = session.connect_options();
  lane_connect.connect_timeout_seconds = kLaneConnectTimeoutSeconds;
  // Further sessions of the main connection's database and role.
  read_pool_ = std::make_unique<db::ConnectionPool>(
      db::PoolOptions{.conninfo = session.conninfo(),
                      .connect = lane_connect,
                      .size = setup_.settings.read_connections,
                      .reset_sessions = false});
  hooks.read_connections = read_pool_.get();
  log_pool_ = std::make_unique<db::ConnectionPool>(
      db::PoolOptions{.conninfo = session.conninfo(),
                      .connect = session.connect_options(),
                      .size = 1,
                      .reset_sessions = false});
  log_writer_ = std::make_unique<db::RequestLogWriter>(*log_pool_);

  options.ad_hoc_running = kAdHocRunning;
  // The ad-hoc lane gets its connections once start-up has prepared its
  // role (PrepareAdHocAccess).
  options.ad_hoc_unavailable =
      "o acesso das consultas avulsas ainda não foi preparado";
  lane_connect_ = lane_connect;
}

bool MainController::Start() {
  StartConsole();
  WarnIfSuperuser();
  EnableConnectionWatch();
  const SchemaOutcome schema = CheckSchema();
  if (schema == SchemaOutcome::kTerminate) return false;
  PrepareAdHocAccess();
  if (schema == SchemaOutcome::kOpenWithoutServer) {
    OpenWithoutServer();
    return true;
  }
  SeedParameters();
  if (!StartServer()) return false;
  LogStarted();
  CheckPriceFunction();
  EnableBroadcastTimer();
  PurgeOrderHistory();
  WriteSupportFiles();
  return true;
}

// The console listens before the start-up questions so that the operator
// can answer them there.
void MainController::StartConsole() {
  console::ConsoleOptions options;
  options.address = setup_.settings.console_address;
  options.port = setup_.settings.console_port;
  options.caption = kCaption;
  options.maker_panel = setup_.maker_panel;
  options.label = kAtendeLabel;
  options.server_status = [this] {
    return console::ServerStatus{IsActive(), setup_.settings.port};
  };
  options.run_in_turn = [this](const std::function<void()>& fn) {
    frame_->RunInTurn(fn);
  };
  options.verify_operator = [this](std::string_view user,
                                   std::string_view password) {
    return VerifyOperator(user, password);
  };
  options.layout = console::ProgramMainWindow();
  options.request_stats = [this] { return request_stats_.Take(); };
  options.queue_depth = [this] { return frame_->Waiting(); };
  if (autoconfig::HostAutoConfig* auto_config = setup_.auto_config) {
    options.host_list = [auto_config] {
      const autoconfig::HostAutoConfig::View view = auto_config->view();
      return console::HostListView{
          .on = view.colour == autoconfig::kHostListOnColour,
          .lines = view.hosts};
    };
  }
  options.event_counts = [] {
    return console::EventCounts{
        .database_reconnects = base::DatabaseReconnects().value(),
        .schema_batches_failed = base::SchemaBatchesFailed().value(),
        .orders_written = base::OrdersWritten().value()};
  };
  if (setup_.main_session != nullptr)
    options.probe_database = [this] { ProbeDatabase(); };
  console_ = std::make_unique<console::Console>(std::move(options));
  console::RegisterOperatorCommands(
      *console_,
      {.is_active = [this] { return IsActive(); },
       .activate = [this] { Activate(); },
       .deactivate = [this] { Deactivate(); },
       .port = [this] { return setup_.settings.port; },
       .local_ip_list = [] { return base::LocalIPList(); },
       .open_with_shell =
           [](const std::string& target) { base::OpenWithShell(target); },
       .request_exit = [loop = setup_.loop] { loop->Quit(); },
       .picture_folder =
           [folder = setup_.program_folder](bool categories) {
             return files::PictureFolder(
                        folder, categories ? files::PictureKind::kCategory
                                           : files::PictureKind::kProduct)
                 .string();
           }});
  RegisterMaintenanceCommands();
  console_->Start();
  LogLine("Console do operador: " + console_->Url());
}

// Once per start: a superuser may do anything to the database and to the
// machine it runs on, so a fault of the server's would be one too.
void MainController::WarnIfSuperuser() {
  if (conn_ == nullptr) return;
  db::SessionRole role;
  try {
    frame_->RunInTurn([this, &role] { role = db::CurrentSessionRole(*conn_); });
  } catch (const std::exception& e) {
    LogLine("Papel da conexão: não verificado: " + OneLine(e.what()));
    return;
  }
  if (!role.superuser) return;
  console_->ShowMessage(
      "Atenção: o servidor está conectado ao banco de dados como \"" +
      role.name +
      "\", um superusuário. O papel do servidor não deve ser superusuário: "
      "crie o papel varlo_servidor com o script db/roles/papeis.sql (veja o "
      "README) e use-o em [ADOConnection] ConnectionString do System.ini.");
}

void MainController::EnableConnectionWatch() {
  // Without a database there is nothing to watch.
  if (conn_ == nullptr) return;
  watch_ = std::make_unique<db::ConnectionWatch>(db::ConnectionWatch::Options{
      .conn = conn_,
      .run_in_turn =
          [this](const std::function<void()>& probe) {
            console::DatabaseState& state = console_->database_state();
            state.NoteProbeStarted();
            frame_->RunInTurn(probe);
            // A failed probe closes the connection (see ConnectionWatch).
            state.NoteProbeEnded(conn_->IsConnected(),
                                 "a conexão foi perdida");
          },
      .on_loss =
          [this] {
            Deactivate();
            RestartAfterConnectionLoss(setup_.main_session->login().user,
                                       setup_.main_session->login().password);
          }});
  // Driven by the main loop, as the window's timer was.
  watch_timer_ = setup_.loop->AddTimer(std::chrono::milliseconds(1000),
                                       [this] { watch_->Tick(); });
  setup_.loop->EnableTimer(watch_timer_, true);
}

// The operator's commands that the later pieces of the program add: the
// request log viewer, the host auto-configuration window, the schema
// maintenance, the change notes and the manual load files. All of them are
// in place before the console listens, so that the first page already
// offers them.
void MainController::RegisterMaintenanceCommands() {
  const auto connection = [this] { return conn_; };
  const auto open = [](const std::string& target) { base::OpenWithShell(target); };
  // The viewer lists the rows of the requests made so far: the writer's
  // rows are written first (for a second at most).
  console::RegisterLogViewer(*console_, [this] {
    if (log_writer_) log_writer_->Flush(std::chrono::seconds(1));
    return conn_;
  });
  if (setup_.auto_config != nullptr)
    console::RegisterConfigAutoWindow(*console_, *setup_.auto_config);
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
            if (conn_ == nullptr) throw std::runtime_error("sem banco de dados");
            const catalog::ManualLoadResult result = catalog::GenerateManualLoad(
                *conn_, std::filesystem::current_path(),
                [](const std::filesystem::path& file) {
                  LogLine("Carga manual: " + file.string());
                });
            if (result.ok) base::OpenWithShell(result.folder.string());
            return result.message;
          },
      .uses_database = true,
      .group = "&Movimentações"});
}

SchemaOutcome MainController::CheckSchema() {
  // Without a database there is no schema to check.
  if (conn_ == nullptr) return SchemaOutcome::kGoOn;
  const std::filesystem::path folder = std::filesystem::current_path();
  const auto ask = [this](std::string_view question) {
    return questions_->Ask(std::string(question));
  };
  try {
    switch (db::DecideSchemaAtStartup(
        *conn_, folder,
        {.ask = ask,
         .open_file =
             [](const std::filesystem::path& file) {
               base::OpenWithShell(file.string());
             },
         .progress = db::LogSchemaProgress(),
         .run_in_turn =
             [this](const std::function<void()>& fn) {
               frame_->RunInTurn(fn);
             }})) {
      case db::SchemaStartup::kGoOn:
        return SchemaOutcome::kGoOn;
      case db::SchemaStartup::kStopStartup:
        return SchemaOutcome::kOpenWithoutServer;
      case db::SchemaStartup::kTerminate:
        return SchemaOutcome::kTerminate;
    }
  } catch (const std::exception& e) {
    // The check itself failed: the operator decides as for a failed run.
    if (ask(db::SchemaRunErrorText(e.what(), ""))) return SchemaOutcome::kGoOn;
  }
  return SchemaOutcome::kTerminate;
}

// The ad-hoc role and its rights, and how ad-hoc queries connect; when they
// cannot, the operator is told why (they never fall back to this
// connection).
void MainController::PrepareAdHocAccess() {
  if (conn_ == nullptr) return;
  try {
    frame_->RunInTurn([this] {
      ad_hoc_access_ =
          db::ResolveAdHocAccess(*conn_, std::filesystem::current_path());
    });
  } catch (const std::exception& e) {
    ad_hoc_access_ = {.conninfo = "",
                      .problem = db::AdHocUnavailable(e.what())};
  }
  if (!ad_hoc_access_.available()) {
    console_->ShowMessage(ad_hoc_access_.problem);
    frame_->SetAdHocConnections(nullptr, ad_hoc_access_.problem);
    return;
  }
  if (ad_hoc_pool_ != nullptr && ad_hoc_conninfo_ == ad_hoc_access_.conninfo)
    return;
  // A pool replaced later stays alive: requests may still hold its
  // connections.
  if (ad_hoc_pool_ != nullptr) old_ad_hoc_pools_.push_back(std::move(ad_hoc_pool_));
  ad_hoc_conninfo_ = ad_hoc_access_.conninfo;
  ad_hoc_pool_ = std::make_unique<db::ConnectionPool>(
      db::PoolOptions{.conninfo = ad_hoc_access_.conninfo,
                      .connect = lane_connect_,
                      .size = kAdHocRunning + kAdHocWaiting,
                      .reset_sessions = true});
  frame_->SetAdHocConnections(ad_hoc_pool_.get(), "");
}

void MainController::OpenWithoutServer() {
  LogLine(
      "O sistema foi aberto com o servidor desativado; use \"Ativar\" "
      "no console: " +
      console_->Url());
}

void MainController::SeedParameters() {
  if (conn_ == nullptr) return;
  // In turn: the console may already be reading the database.
  frame_->RunInTurn(
      [this] { db::SeedParameters(*conn_, setup_.program_folder / "System.ini"); });
}

bool MainController::StartServer() {
  try {
    Activate();
  } catch (const std::exception& e) {
    LogError(PortErrorText(setup_.settings.port, e.what()));
    return false;
  }
  return true;
}

void MainController::LogStarted() {
  LogLine("VARLO WEBSERVER - v11 em execução na porta " +
          std::to_string(setup_.settings.port) +
          "; console do operador: " + console_->Url());
}

void MainController::CheckPriceFunction() {
  if (conn_ == nullptr) return;
  frame_->RunInTurn([this] { db::CheckPriceFunctionAvailable(*conn_); });
}

// The broadcast ticks and the datagrams it lists both run on the main loop,
// so a datagram is never handled in the middle of a tick.
void MainController::EnableBroadcastTimer() {
  autoconfig::HostAutoConfig* auto_config = setup_.auto_config;
  if (auto_config == nullptr) return;
  broadcast_reader_ = setup_.loop->AddReader(
      [auto_config] { return auto_config->NativeHandle(); },
      [auto_config] { auto_config->ReceivePending(); });
  broadcast_timer_ =
      setup_.loop->AddTimer(std::chrono::milliseconds(1000),
                            [auto_config] { auto_config->tmUdpTimer(); });
  setup_.loop->EnableTimer(broadcast_timer_, true);
}

// Order lines older than two days leave the history that recognises packs
// sent twice; a failure is logged and start-up goes on.
void MainController::PurgeOrderHistory() {
  if (conn_ == nullptr) return;
  frame_->RunInTurn([this] { orders::PurgeOrderHistory(*conn_); });
}

void MainController::WriteSupportFiles() {
  if (const auto error = db::WriteSupportFiles(std::filesystem::current_path()))
    LogLine(error->message + "\r\n" + error->text);
}

// The health check's question to the database, on the program's own
// connection, in the request order.
void MainController::ProbeDatabase() {
  if (conn_ == nullptr || !conn_->IsConnected())
    throw std::runtime_error("sem conexão");
  conn_->Exec("SELECT 1");
}

void MainController::LogRequest(const std::string& description) {
  if (log_writer_) log_writer_->Add(description);
}

void MainController::Activate() {
  http_->Start();
  LogLine("Status: Ligado (porta " + std::to_string(setup_.settings.port) +
          ")");
}

void MainController::Deactivate() {
  http_->Stop();
  LogLine("Status: Desligado");
}

bool MainController::IsActive() const { return http_->IsActive(); }

bool MainController::Ask(const std::string& text) { return questions_->Ask(text); }

bool MainController::AskOnConsole(const std::string& text) {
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
  loop->RunUntil([&answer] {
    std::scoped_lock lock(answer->mu);
    return answer->yes.has_value();
  });
  std::scoped_lock lock(answer->mu);
  return answer->yes.value_or(false);
}

bool MainController::VerifyOperator(std::string_view user,
                                std::string_view password) const {
  // The operator the main session logged in; the password is kept scrambled
  // and compared, like the login does, without regard to case. Both parts
  // are always compared, in constant time, so that the time of a refusal
  // tells nothing of the guess.
  const db::LoginContext& login = setup_.main_session->login();
  const bool user_matches =
      !login.user.empty() && base::SameSecretNoCase(user, login.user);
  const bool password_matches = base::SameSecretNoCase(
      base::ScrambleTwice(login.password, ""), password);
  return user_matches && password_matches;
}

void MainController::Shutdown() {
  if (shut_down_) return;
  shut_down_ = true;
  if (watch_timer_ >= 0) setup_.loop->EnableTimer(watch_timer_, false);
  if (broadcast_timer_ >= 0) setup_.loop->EnableTimer(broadcast_timer_, false);
  if (broadcast_reader_ >= 0) setup_.loop->RemoveReader(broadcast_reader_);
  if (console_) {
    console_->CancelQuestions();
    console_->Stop();
  }
  http_->Stop();
  frame_->Shutdown();
  if (log_writer_) log_writer_->Stop();
}

}  // namespace varlo::app
