/*
 * Opens the program's database session in a fixed order and keeps it until exit. Open constructs
 * the session and runs Start, which reads the start-up settings, may warn about the disk, checks
 * the settings, connects, compares the clocks, repeats the after-connection steps and makes sure
 * person 0 exists. Connect creates the connection first, then StartupStatements, SessionRegistry
 * and OperatorLogin on top of it. The last two share login_ by reference and the statements read
 * it. Failures in the connection steps go through FailStartup, which always ends with
 * StartupEnded.
 */
#include "database/main_session.h"

#include <libpq-fe.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>

#include "base/files.h"
#include "base/log.h"
#include "base/process_flags.h"
#include "base/text.h"
#include "database/clock_check.h"
#include "database/query_helpers.h"

namespace varlo::db {
namespace {

namespace fs = std::filesystem;

constexpr char kStarting[] = "Iniciando o sistema...";
constexpr char kCreatingEnvironment[] = "Criando o ambiente de trabalho...";
constexpr char kNoConnectionString[] =
    "Perdão, não é possível encontrar a chave de conexão "
    "\"system.ini\"\\[ADOConnection]\\ConnectionString.\n\n"
    "O aplicativo será finalizado.";

constexpr char kApplicationName[] = "VarloWebServer";
constexpr int kConnectTimeoutSeconds = 60;
constexpr int kStatementTimeoutSeconds = 600;

std::string HostComputerName() {
  char host[256] = {};
  // The buffer is zero-filled and one byte is held back, so the name stays terminated even when it
  // is cut short; a failing call yields "localhost".
  if (gethostname(host, sizeof host - 1) != 0) return "localhost";
  return host;
}

// The mount point that holds `path`, as the operator would name the disk.
fs::path MountPointOf(const fs::path& path) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(path, ec);
  struct stat st {};
  // When the path cannot be resolved or examined, the given path is returned unchanged.
  if (ec || stat(p.c_str(), &st) != 0) return path;
  const dev_t dev = st.st_dev;
  // Walks upward while the parent is on the same device. For "/srv/varlo/bin" on a disk mounted at
  // "/srv", it stops at "/srv" because "/" has another device.
  while (p.has_parent_path() && p != p.root_path()) {
    struct stat up {};
    if (stat(p.parent_path().c_str(), &up) != 0 || up.st_dev != dev) break;
    p = p.parent_path();
  }
  return p;
}

}  // namespace

std::unique_ptr<MainSession> MainSession::Open(MainSessionOptions options) {
  std::unique_ptr<MainSession> session(new MainSession(std::move(options)));
  session->Start();
  return session;
}

MainSession::MainSession(MainSessionOptions options)
    : options_(std::move(options)) {
  login_.computer_name = options_.computer_name.empty()
                             ? HostComputerName()
                             : options_.computer_name;
  if (login_.computer_name.size() > 15) login_.computer_name.resize(15);
}

MainSession::~MainSession() { Close(); }

void MainSession::Start() {
  // Settings come first: the restart count, the named operator and the "/C:" profile must already
  // be known before any connection step can fail or log in.
  settings_ = ReadStartupSettings(options_.arguments, base::ProgramFolder());
  base::SetRestartCount(settings_.restart_count);
  login_.user = settings_.user;
  login_.password = settings_.password;
  login_.computer_override = settings_.computer_override;
  // The disk check is skipped whenever a "/U:" option was given, so a hand-over or restart
  // carrying credentials starts without this warning.
  if (!settings_.user_option_given) WarnIfDiskAlmostFull();
  Show(MessageKind::kProgress, kStarting);
  CheckSettings();
  try {
    Connect();
    CheckClock(*statements_, [this] {
      return options_.clock ? options_.clock()
                            : std::chrono::system_clock::now();
    }, data_source_);
    // The session settings and registrations are made once more, as the
    // framework does after its own reconnection: the second registration
    // retires the first.
    AfterConnect(/*first_run=*/false);
    EnsureGeneralPerson();
  } catch (const StartupEnded&) {
    throw;
  } catch (const StartupStepFailed& e) {
    FailStartup(e.reason(), e.what());
  } catch (const std::exception& e) {
    FailStartup(StartupEnded::Reason::kConnectionFailed, e.what());
  }
}

void MainSession::WarnIfDiskAlmostFull() {
  const fs::path folder = base::ProgramFolder();
  struct statvfs vfs {};
  // The warning comes when less than 5% of the blocks are free to the program. For example, 4 free
  // of 100 blocks gives 0.04 and warns. The f_blocks > 0 test avoids dividing by zero.
  if (statvfs(folder.c_str(), &vfs) == 0 && vfs.f_blocks > 0 &&
      static_cast<double>(vfs.f_bavail) / static_cast<double>(vfs.f_blocks) <
          0.05) {
    Show(MessageKind::kWarning,
         "O espaço livre no disco '" + MountPointOf(folder).string() +
             "' está perigosamente baixo.\r\nIsto pode causar problemas de "
             "lentidão no sistema.\r\n\r\nPor favor, libere mais espaço em "
             "disco.");
  }
}

void MainSession::CheckSettings() {
  // A missing work folder only warns and start-up goes on. A blank connection setting ends
  // start-up before any connection is tried.
  if (!settings_.net_file_dir.empty()) {
    std::error_code ec;
    const fs::path folder = fs::absolute(settings_.net_file_dir, ec);
    if (!fs::is_directory(folder, ec)) {
      Show(MessageKind::kWarning,
           "Perdão, a pasta de trabalho\r\n'" + (folder / "").string() +
               "'\r\nnão pode ser encontrada.\r\n\r\nVerifique seu acesso ou "
               "existência desta pasta e tente de novo.");
    }
  }
  if (base::TrimBlanks(settings_.connection_setting).empty()) {
    Show(MessageKind::kError, kNoConnectionString);
    throw StartupEnded(StartupEnded::Reason::kNoConnectionString,
                       kNoConnectionString);
  }
}

void MainSession::Connect() {
  const std::string conninfo =
      ResolveConnectionString(settings_.connection_setting);
  // The database as the operator knows it: "host\database".
  std::string host, dbname;
  char* error = nullptr;
  // Only the host and database name are taken from the parsed string. "host" always wins, while
  // "hostaddr" is used only when no host was seen before it. For "host=db1 dbname=loja" the
  // display name is "db1\loja". A string that fails to parse leaves both empty, which gives
  // "localhost".
  if (PQconninfoOption* parsed = PQconninfoParse(conninfo.c_str(), &error)) {
    for (PQconninfoOption* o = parsed; o->keyword != nullptr; ++o) {
      if (o->val == nullptr) continue;
      const std::string_view key = o->keyword;
      if (key == "host" || (key == "hostaddr" && host.empty())) host = o->val;
      if (key == "dbname") dbname = o->val;
    }
    PQconninfoFree(parsed);
  }
  if (error) PQfreemem(error);
  if (host.empty()) host = "localhost";
  data_source_ = host;
  display_name_ = dbname.empty() ? host : host + "\\" + dbname;
  // The display name is cut to 260 characters.
  if (display_name_.size() > 260) display_name_.resize(260);
  Show(MessageKind::kProgress, "Conectando-se a '" + display_name_ + "'...");

  ConnectOptions options;
  options.connect_timeout_seconds = kConnectTimeoutSeconds;
  options.statement_timeout_seconds = kStatementTimeoutSeconds;
  options.jit_off = settings_.jit_off;
  options.application_name = kApplicationName;
  options.keepalives = settings_.keepalives;
  // The point-of-sale objects live in schema dbo, whatever the database's or
  // the role's own setting says.
  options.search_path = "dbo, public";
  // The string and options are kept before connecting, so the accessors report what this
  // connection was made with.
  conninfo_ = conninfo;
  connect_options_ = options;
  conn_ = std::make_unique<Connection>(conninfo, options);
  statements_ = std::make_unique<StartupStatements>(*conn_, [this] {
    // Evaluated at each failing statement: detailed errors are given before any login, for the
    // user named ADMIN, or when SetDetailedErrors turned them on.
    return !login_.logged_in || login_.admin_name || detailed_errors_;
  });
  registry_ = std::make_unique<SessionRegistry>(*statements_, login_);
  operator_login_ = std::make_unique<OperatorLogin>(OperatorLogin::Dependencies{
      .statements = *statements_,
      .registry = *registry_,
      .login = login_,
      .prompt = options_.prompt_login,
      .show = [this](MessageKind kind,
                     const std::string& text) { Show(kind, text); },
      .restart = options_.restart,
      .initial_admin_password = settings_.initial_admin_password});
  // OperatorLogin must exist by now, because the first after-connection run logs the operator in.
  AfterConnect(/*first_run=*/true);
}

void MainSession::AfterConnect(bool first_run) {
  // The isolation level is set on every run, since the second run stands for a fresh session whose
  // settings must be made again.
  if (settings_.read_uncommitted)
    statements_->Run(
        "SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL READ "
        "UNCOMMITTED");
  // The first run reads the local unit and registers the computer before logging in, because the
  // login looks up this computer's rows. Later runs only check the same operator again.
  if (first_run) {
    registry_->ReadLocalUnit();
    registry_->RegisterComputer();
    operator_login_->LogIn();
  } else {
    operator_login_->LogInAgain();
  }
  Show(MessageKind::kProgress, kCreatingEnvironment);
  // The connection row is registered after the login on each run, so it carries the logged-in
  // operator.
  registry_->RegisterConnection(
      [this](MessageKind kind, const std::string& text) { Show(kind, text); });
}

void MainSession::EnsureGeneralPerson() {
  // Inserts person 0 only when no row has that code, so running it at every start leaves an
  // existing row untouched.
  statements_->Run(
      "INSERT INTO \"Fornecedores\" (\"Código\", \"Nome\", \"DataDaInclusão\", "
      "\"DataDeEdição\", \"Ativo\") SELECT 0, '(GERAL)', LOCALTIMESTAMP, "
      "LOCALTIMESTAMP, true WHERE NOT EXISTS (SELECT 1 FROM \"Fornecedores\" "
      "WHERE \"Código\" = 0)");
}

void MainSession::Close() {
  // Returns early when there is no open connection. After the connection is closed, later calls do
  // nothing.
  if (!conn_ || !conn_->IsConnected()) return;
  registry_->Close();
  try {
    // Deletes reservations older than a day whose ID is below the highest 'S' reservation for the
    // same table. The newest reservation of each table remains, so AllocateKey still continues
    // above it.
    conn_->Exec(
        "DELETE FROM \"Seqüências\" s WHERE s.\"DataHora\" < LOCALTIMESTAMP - "
        "interval '1 day' AND s.\"ID\" < (SELECT MAX(t.\"ID\") FROM "
        "\"Seqüências\" t WHERE t.\"Tabela\" = s.\"Tabela\" AND t.\"Tipo\" = "
        "'S')");
  } catch (const SqlError&) {
    // Old reservations are only clutter; they go at the next exit.
  }
  conn_->Close();
}

void MainSession::FailStartup(StartupEnded::Reason reason,
                              const std::string& message) {
  // The restart is tried only when a restart count was given and a routine was supplied. If the
  // routine returns, start-up ends as kRestarted without the error message or file.
  if (settings_.restart_count != 0 && options_.restart) {
    options_.restart(login_.user, login_.password);
    throw StartupEnded(StartupEnded::Reason::kRestarted, message);
  }
  const std::string text =
      "ERRO DE CONEXÃO COM O BANCO...\r\n\r\nA conexão com o banco de dados "
      "não foi bem sucedida, e a aplicação foi encerrada.\r\n\r\nTexto do "
      "Erro:\r\n" +
      message;
  Show(MessageKind::kError, text);
  // The error file gets the full text, including the server's message.
  OpenErrorFile(text);
  throw StartupEnded(reason, message);
}

void MainSession::Show(MessageKind kind, const std::string& text) {
  // Every message is logged, even when no callback was given.
  LogLine(text);
  if (options_.on_message) options_.on_message(kind, text);
}

}  // namespace varlo::db
