#include "database/data_module.h"

#include <libpq-fe.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/desktop.h"
#include "base/files.h"
#include "base/ini_file.h"
#include "base/log.h"
#include "base/process_flags.h"
#include "base/restart_option.h"
#include "base/scramble.h"
#include "base/text.h"
#include "database/key_allocator.h"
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
constexpr char kPendingTransaction[] =
    "Desculpe, há uma gravação de dados pendente.";
constexpr char kComputerNotRegistered[] =
    "Desculpe, as informações deste computador não foram registradas no "
    "servidor.";
constexpr char kConnectionNotRegistered[] =
    "Impossível registrar a conexão.\r\nO aplicativo será finalizado.";
constexpr char kInvalidPassword[] = "Senha inválida.";
constexpr char kOneSystemPerProfile[] =
    "Desculpe, só é permitido conectar-se a um sistema por perfil.";
constexpr char kNoOperator[] =
    "Nenhum operador para entrar no sistema: informe /U: com /P: ou /K: na "
    "linha de comando, ou Usuario e Senha da seção [Operador] do System.ini.";
constexpr char kLoginCancelled[] = "Login cancelado pelo operador.";

constexpr char kApplicationName[] = "VarloWebServer";
constexpr int kConnectTimeoutSeconds = 60;
constexpr int kStatementTimeoutSeconds = 600;

// The database id kept in "Conexões"."DBID" (an integer column) for an oid.
#define VARLO_DBID(oid) "(" oid "::bigint & 2147483647)::integer"

// The sessions of "Conexões" (alias c) whose server process is still the one
// that registered them: same pid and database, started at the same second,
// same program.
constexpr char kLiveCondition[] =
    "COALESCE(c.\"SPID\", 0) > 0 AND EXISTS (SELECT 1 FROM pg_stat_activity a "
    "WHERE a.pid = c.\"SPID\" AND " VARLO_DBID("a.datid") " = c.\"DBID\" "
    "AND date_trunc('second', a.backend_start::timestamp) = "
    "date_trunc('second', c.\"DataDaInclusão\") "
    "AND upper(a.application_name) = upper(c.\"S_Programa\"))";

// A failure of a creation step, handled as a failed connection.
class StepFailure : public std::runtime_error {
 public:
  StepFailure(StartupEnded::Reason reason, const std::string& message)
      : std::runtime_error(message), reason_(reason) {}
  StartupEnded::Reason reason() const { return reason_; }

 private:
  StartupEnded::Reason reason_;
};

// Equal without regard to the case of a to z and of the Latin-1 letters
// (À to Þ against à to þ), as the point-of-sale database compares names and
// passwords.
bool SameFolded(std::string_view a, std::string_view b) {
  const auto fold = [](std::string_view s) {
    std::string out(s);
    for (size_t i = 0; i < out.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(out[i]);
      if (c >= 'A' && c <= 'Z') {
        out[i] = static_cast<char>(c + 32);
      } else if (c == 0xC3 && i + 1 < out.size()) {
        const unsigned char n = static_cast<unsigned char>(out[i + 1]);
        if (n >= 0x80 && n <= 0x9E && n != 0x97)
          out[i + 1] = static_cast<char>(n + 0x20);
        ++i;
      }
    }
    return out;
  };
  return fold(a) == fold(b);
}

std::string HostComputerName() {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) return "localhost";
  return host;
}

// The mount point that holds `path`, as the operator would name the disk.
fs::path MountPointOf(const fs::path& path) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(path, ec);
  struct stat st {};
  if (ec || stat(p.c_str(), &st) != 0) return path;
  const dev_t dev = st.st_dev;
  while (p.has_parent_path() && p != p.root_path()) {
    struct stat up {};
    if (stat(p.parent_path().c_str(), &up) != 0 || up.st_dev != dev) break;
    p = p.parent_path();
  }
  return p;
}

// "%c" becomes the number; a fragment after "+" is kept only for 1, one after
// "*" only for other numbers (a fragment runs to the next "+", "*" or blank).
std::string Plural(std::string_view pattern, int n) {
  std::string out;
  enum { kAlways, kSingular, kPlural } mode = kAlways;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] == 'c') {
      out += std::to_string(n);
      ++i;
      continue;
    }
    if (c == '+') {
      mode = kSingular;
      continue;
    }
    if (c == '*') {
      mode = kPlural;
      continue;
    }
    if (c == ' ') mode = kAlways;
    if (mode == kAlways || (mode == kSingular && n == 1) ||
        (mode == kPlural && n != 1))
      out += c;
  }
  return out;
}

int ToInt(std::string_view text, int fallback = 0) {
  if (text.empty()) return fallback;
  return std::atoi(std::string(text).c_str());
}

// The connection's keepalive timing from [ADOConnection]; absent keys keep
// the defaults of Keepalives.
Keepalives ReadKeepalives(const base::IniFile& ini) {
  const auto seconds = [&ini](std::string_view key, int fallback) {
    return static_cast<int>(
        base::SettingNumber(ini, "ADOConnection", key, fallback, 0, 86400));
  };
  Keepalives k;
  k.idle_seconds = seconds("KeepAliveOcioso", k.idle_seconds);
  k.interval_seconds = seconds("KeepAliveIntervalo", k.interval_seconds);
  k.count = seconds("KeepAliveContagem", k.count);
  k.user_timeout_seconds = seconds("TempoLimiteTCP", k.user_timeout_seconds);
  return k;
}

fs::path NewTempTextFile(const std::string& text) {
  std::error_code ec;
  std::string name =
      (fs::temp_directory_path(ec) / "varlo-erro-XXXXXX.txt").string();
  const int fd = mkstemps(name.data(), 4);
  if (fd < 0) throw std::runtime_error("cannot create " + name);
  close(fd);
  base::SaveTextToFile(text, name);
  return name;
}

}  // namespace

std::unique_ptr<DataModule> DataModule::Create(DataModuleOptions options) {
  std::unique_ptr<DataModule> dm(new DataModule(std::move(options)));
  dm->Start();
  return dm;
}

DataModule::DataModule(DataModuleOptions options)
    : options_(std::move(options)) {
  login_.computer_name = options_.computer_name.empty()
                             ? HostComputerName()
                             : options_.computer_name;
  if (login_.computer_name.size() > 15) login_.computer_name.resize(15);
}

DataModule::~DataModule() { Close(); }

void DataModule::Start() {
  ReadCommandLine();
  if (!user_option_given_) {
    const fs::path folder = base::ProgramFolder();
    struct statvfs vfs {};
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
  Show(MessageKind::kProgress, kStarting);
  ReadSettings();
  try {
    Connect();
    CheckOpenTransactionAndClock();
    // The session settings and registrations are made once more, as the
    // framework does after its own reconnection: the second registration
    // retires the first.
    AfterConnect(/*first_run=*/false);
    EnsureGeneralPerson();
  } catch (const StartupEnded&) {
    throw;
  } catch (const StepFailure& e) {
    FailStartup(e.reason(), e.what());
  } catch (const std::exception& e) {
    FailStartup(StartupEnded::Reason::kConnectionFailed, e.what());
  }
}

void DataModule::ReadCommandLine() {
  restart_count_ = base::DataModuleRestartCount(options_.arguments);
  for (const std::string& arg : options_.arguments) {
    if (arg.size() < 3) continue;
    const std::string option = base::UpperAscii(arg.substr(0, 3));
    const std::string value = arg.substr(3);
    if (option == "/U:") {
      login_.user = base::TrimBlanks(value);
      user_option_given_ = true;
    } else if (option == "/P:") {
      login_.password = base::TrimBlanks(value);
    } else if (option == "/K:") {
      login_.password = base::ScrambleTwice(base::TrimBlanks(value), "");
    } else if (option == "/C:") {
      std::string v = value;
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
        v = v.substr(1, v.size() - 2);
      login_.computer_override = v;
    }
  }
  base::SetRestartCount(restart_count_);
}

void DataModule::ReadSettings() {
  system_ini_ = base::FileInFolderNoCase(base::ProgramFolder(), "System.ini");
  base::IniFile ini;
  try {
    ini = base::IniFile::Load(system_ini_);
  } catch (const std::runtime_error& e) {
    LogLine(e.what());  // read as an empty file: the message below follows
  }
  const std::string net_dir(
      base::TrimBlanks(ini.Get("AppInfo", "NetFileDir").value_or("")));
  if (!net_dir.empty()) {
    std::error_code ec;
    const fs::path folder = fs::absolute(net_dir, ec);
    if (!fs::is_directory(folder, ec)) {
      Show(MessageKind::kWarning,
           "Perdão, a pasta de trabalho\r\n'" + (folder / "").string() +
               "'\r\nnão pode ser encontrada.\r\n\r\nVerifique seu acesso ou "
               "existência desta pasta e tente de novo.");
    }
  }
  connection_setting_ =
      ini.Get("ADOConnection", "ConnectionString").value_or("");
  if (base::TrimBlanks(connection_setting_).empty()) {
    Show(MessageKind::kError, kNoConnectionString);
    throw StartupEnded(StartupEnded::Reason::kNoConnectionString,
                       kNoConnectionString);
  }
  const std::string isolation =
      ini.Get("ADOConnection", "Isolation").value_or("");
  read_uncommitted_ = base::SameTextNoCase(isolation, "readuncommitted") ||
                      base::SameTextNoCase(isolation, "ru");
  keepalives_ = ReadKeepalives(ini);
  // The server's statements are short: compiling them just in time costs
  // more than it saves. Only a value that is not a yes-word keeps it on.
  const std::optional<std::string> jit_off =
      ini.Get("ADOConnection", "DesligarJIT");
  jit_off_ = !jit_off || base::IsYesWord(*jit_off);
  if (!user_option_given_) {
    const std::string user(
        base::TrimBlanks(ini.Get("Operador", "Usuario").value_or("")));
    if (!user.empty()) {
      login_.user = user;
      login_.password = base::TrimBlanks(ini.Get("Operador", "Senha").value_or(""));
    }
  }
}

void DataModule::Connect() {
  const std::string conninfo = ResolveConnectionString(connection_setting_);
  // The database as the operator knows it: "host\database".
  std::string host, dbname;
  char* error = nullptr;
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
  if (display_name_.size() > 260) display_name_.resize(260);
  Show(MessageKind::kProgress, "Conectando-se a '" + display_name_ + "'...");

  ConnectOptions options;
  options.connect_timeout_seconds = kConnectTimeoutSeconds;
  options.statement_timeout_seconds = kStatementTimeoutSeconds;
  options.jit_off = jit_off_;
  options.application_name = kApplicationName;
  options.keepalives = keepalives_;
  // The point-of-sale objects live in schema dbo, whatever the database's or
  // the role's own setting says.
  options.search_path = "dbo, public";
  conninfo_ = conninfo;
  connect_options_ = options;
  conn_ = std::make_unique<Connection>(conninfo, options);
  AfterConnect(/*first_run=*/true);
}

void DataModule::AfterConnect(bool first_run) {
  SetIsolation();
  if (first_run) {
    ReadLocalUnit();
    RegisterComputer();
  }
  LogIn(/*silent=*/!first_run);
  Show(MessageKind::kProgress, kCreatingEnvironment);
  RegisterConnection();
}

void DataModule::SetIsolation() {
  if (read_uncommitted_)
    Run("SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL READ "
        "UNCOMMITTED");
}

void DataModule::ReadLocalUnit() {
  const Result r =
      Run("SELECT COALESCE(\"Unidade\", 0), COALESCE(\"Publicação\", 0) "
          "FROM \"Replicações\" WHERE \"Local\" ORDER BY \"Código\" LIMIT 1");
  login_.local_unit = r.Rows() > 0 ? ToInt(r.Text(0, 0)) : 0;
  publication_ = r.Rows() > 0 ? ToInt(r.Text(0, 1)) : 0;
}

void DataModule::RegisterComputer() {
  const bool by_unit = login_.local_unit > 0;
  const std::string unit_filter = by_unit ? " AND \"Unidade\" = $2" : "";
  std::vector<Param> params = {P(login_.computer_name)};
  if (by_unit) params.push_back(P(login_.local_unit));
  const Result found =
      Run("SELECT \"Código\" FROM \"Computadores\" WHERE upper(\"Computador\") "
          "= upper($1)" +
              unit_filter + " ORDER BY \"Código\" LIMIT 1",
          params);
  if (found.Rows() > 0) {
    login_.computer_code = ToInt(found.Text(0, 0));
  } else {
    std::string base;
    if (by_unit) {
      char unit[16];
      std::snprintf(unit, sizeof unit, "%02d", login_.local_unit);
      base =
          std::string(unit) + std::to_string(std::abs(publication_) % 10) + "_";
    }
    base += login_.computer_name;
    std::string description = base;
    for (int k = 2;
         Run("SELECT 1 FROM \"Computadores\" WHERE upper(\"Descrição\") "
             "= upper($1)",
             {P(description)})
             .Rows() > 0;
         ++k)
      description = base + "." + std::to_string(k);
    const int code = AllocateKey(*conn_, "Computadores", "Código");
    Run("INSERT INTO \"Computadores\" (\"Código\", \"Descrição\", "
        "\"DataDaInclusão\", \"DataDeEdição\", \"Ativo\", \"Status\", "
        "\"Computador\", \"Unidade\") VALUES ($1, $2, LOCALTIMESTAMP, "
        "LOCALTIMESTAMP, true, 0, $3, $4)",
        {P(code), P(description), P(login_.computer_name),
         by_unit ? P(login_.local_unit) : P(std::nullopt)});
    login_.computer_code = code;
  }
  if (login_.computer_code <= 0)
    throw StepFailure(StartupEnded::Reason::kNotRegistered,
                      kComputerNotRegistered);
}

void DataModule::LogIn(bool silent) {
  if (silent) {
    // The second run keeps the operator and the profile of the first.
    if (auto refusal = VerifyCredentials(login_.user, login_.password,
                                         login_.computer_code)) {
      Show(MessageKind::kError, *refusal);
      throw StepFailure(StartupEnded::Reason::kLoginRefused, *refusal);
    }
    return;
  }
  if (!ApplyComputerOverride()) {
    login_.user.clear();
    login_.password.clear();
  }
  std::string message;
  if (!login_.user.empty()) {
    auto refusal =
        VerifyCredentials(login_.user, login_.password, login_.computer_code);
    if (!refusal) return;
    message = *refusal;
    Show(MessageKind::kError, message);
  }
  if (!options_.prompt_login) {
    if (message.empty()) {
      message = kNoOperator;
      Show(MessageKind::kError, message);
    }
    throw StepFailure(StartupEnded::Reason::kLoginRefused, message);
  }
  const bool by_unit = login_.local_unit > 0;
  std::vector<Param> params = {P(login_.computer_name)};
  if (by_unit) params.push_back(P(login_.local_unit));
  const Result rows = Run(
      "SELECT \"Código\", COALESCE(\"Descrição\", '') FROM \"Computadores\" "
      "WHERE upper(\"Computador\") = upper($1)" +
          std::string(by_unit ? " AND \"Unidade\" = $2" : "") +
          " ORDER BY \"Descrição\"",
      params);
  std::vector<LoginProfile> profiles;
  for (int i = 0; i < rows.Rows(); ++i)
    profiles.push_back({ToInt(rows.Text(i, 0)), std::string(rows.Text(i, 1))});

  for (int attempt = 1;; ++attempt) {
    const std::optional<LoginAnswer> answer =
        options_.prompt_login(message, profiles);
    if (!answer) {
      Show(MessageKind::kError, kLoginCancelled);
      throw StepFailure(StartupEnded::Reason::kLoginRefused, kLoginCancelled);
    }
    const std::string user(base::TrimBlanks(answer->user));
    const std::string password = base::ScrambleTwice(answer->password, "");
    int computer = login_.computer_code;
    for (const LoginProfile& p : profiles)
      if (p.code == answer->profile) computer = p.code;
    EnsureFirstAdministrator(user);
    const auto refusal = VerifyCredentials(user, password, computer);
    if (!refusal) {
      login_.computer_code = computer;
      return;
    }
    message = *refusal;
    if (attempt == 3) {
      message +=
          "\r\n\r\nDesculpe, '" + user + "' não é um usuário habilitado.";
      Show(MessageKind::kError, message);
      throw StepFailure(StartupEnded::Reason::kLoginRefused, message);
    }
    Show(MessageKind::kError, message);
  }
}

bool DataModule::ApplyComputerOverride() {
  if (login_.computer_override.empty()) return true;
  const bool by_unit = login_.local_unit > 0;
  const std::string unit_filter = by_unit ? " AND \"Unidade\" = $2" : "";
  std::vector<Param> params = {P(login_.computer_name)};
  if (by_unit) params.push_back(P(login_.local_unit));
  std::string description = login_.computer_override;
  if (description == ".") {
    const Result own =
        Run("SELECT COALESCE(\"Descrição\", '') FROM \"Computadores\" WHERE "
            "upper(\"Computador\") = upper($1)" +
                unit_filter + " ORDER BY \"Código\" LIMIT 1",
            params);
    description = own.Rows() > 0 ? std::string(own.Text(0, 0)) : std::string();
  }
  params.push_back(P(description));
  const std::string description_param = by_unit ? "$3" : "$2";
  const Result rows =
      Run("SELECT \"Código\" FROM \"Computadores\" WHERE upper(\"Computador\") "
          "= upper($1)" +
              unit_filter + " AND upper(\"Descrição\") = upper(" +
              description_param + ")",
          params);
  if (rows.Rows() != 1 || ToInt(rows.Text(0, 0)) <= 0) return false;
  login_.computer_code = ToInt(rows.Text(0, 0));
  return true;
}

std::optional<std::string> DataModule::VerifyCredentials(
    const std::string& user, const std::string& password, int computer_code) {
  Result person;
  try {
    person = conn_->Exec(
        "SELECT \"Código\", COALESCE(\"Nome\", ''), COALESCE(\"Apelido\", ''), "
        "COALESCE(\"Ativo\", false), COALESCE(\"Senha\", ''), "
        "COALESCE(\"ConexõesAutorizadas\", 0) FROM \"Fornecedores\" "
        "WHERE upper(\"Nome\") = upper($1) AND \"Usuário\" "
        "ORDER BY \"Código\" LIMIT 1",
        {P(user)});
  } catch (const SqlError&) {
    // The person table cannot be read: the connection is in doubt.
    if (options_.restart) {
      options_.restart(user, password);
      throw StartupEnded(StartupEnded::Reason::kRestarted,
                         "restart after a failed login query");
    }
    throw;
  }
  if (person.Rows() == 0 || !SameFolded(person.Text(0, 1), user))
    return "Desculpe, '" + user + "' não é um usuário do sistema.";
  if (person.Text(0, 3) != "t")
    return "Desculpe, o usuário '" + user + "' está inativo.";
  if (!SameFolded(base::ScrambleTwice(password, ""),
                  base::ScrambleTwice(person.Text(0, 4), "")))
    return kInvalidPassword;

  const int code = ToInt(person.Text(0, 0));
  const int own = login_.connection_code;
  const Result config =
      Run("SELECT COALESCE(\"ValorString\", ''), \"ValorReal\" FROM "
          "\"Computadores_Configs\" WHERE \"Computador\" IN ($1, 0) AND "
          "upper(\"Chave\") = upper($2) ORDER BY \"Computador\" DESC LIMIT 1",
          {P(computer_code), P("\\CONFIGURAÇÕES\\UmSistemaPorPerfil")});
  bool one_per_profile = true;
  if (config.Rows() > 0) {
    const std::string_view text = base::TrimBlanks(config.Text(0, 0));
    if (!text.empty())
      one_per_profile = base::IsYesWord(text);
    else if (!config.IsNull(0, 1))
      one_per_profile = std::atof(std::string(config.Text(0, 1)).c_str()) != 0;
  }
  if (one_per_profile) {
    for (const LiveConnection& live : LiveConnections())
      if (live.computer == computer_code && live.code != own)
        return kOneSystemPerProfile;
  }
  const int authorized = ToInt(person.Text(0, 5));
  if (authorized > 0) {
    int count = 0;
    for (const LiveConnection& live : LiveConnections())
      if (live.user == code && live.code != own) ++count;
    if (count >= authorized)
      return "Desculpe, \"" + user +
             Plural(
                 "\" você pode ter no máximo %c conex+ão*ões simultânea*s no "
                 "sistema.",
                 authorized);
  }

  const Result rules = Run(
      "SELECT \"Regra\" FROM \"Fornecedores_Regras\" WHERE \"Fornecedor\" = $1 "
      "AND (COALESCE(\"Status\", 0) & 1) = 0",
      {P(code)});
  login_.rights = 0;
  bool rule_one = false;
  for (int i = 0; i < rules.Rows(); ++i) {
    const int r = ToInt(rules.Text(i, 0));
    if (r >= 1 && r <= 62) login_.rights |= std::uint64_t{1} << r;
    if (r == 1) rule_one = true;
  }
  login_.user = user;
  login_.password = password;
  login_.code = code;
  login_.name = person.Text(0, 1);
  login_.nickname = person.Text(0, 2);
  login_.admin_name = base::SameTextNoCase(user, "ADMIN");
  login_.admin_rule = login_.admin_name || rule_one;
  login_.logged_in = true;
  return std::nullopt;
}

void DataModule::EnsureFirstAdministrator(const std::string& user) {
  if (!base::SameTextNoCase(user, "ADMIN")) return;
  Result admin = Run(
      "SELECT \"Código\", COALESCE(\"Usuário\", false) FROM \"Fornecedores\" "
      "WHERE upper(\"Nome\") = 'ADMIN' ORDER BY \"Código\" LIMIT 1");
  int code = 0;
  if (admin.Rows() == 0) {
    // Without an installation password there is no first administrator: an
    // ADMIN with an empty password would let anybody in.
    const std::string initial(
        base::TrimBlanks(base::IniFile::Load(system_ini_)
                       .Get("Seguranca", "SenhaInicialAdmin")
                       .value_or("")));
    if (initial.empty()) return;
    code = AllocateKey(*conn_, "Fornecedores", "Código");
    Run("INSERT INTO \"Fornecedores\" (\"Código\", \"Nome\", "
        "\"DataDaInclusão\", "
        "\"DataDeEdição\", \"Ativo\", \"Usuário\", \"Senha\") VALUES ($1, "
        "'ADMIN', "
        "LOCALTIMESTAMP, LOCALTIMESTAMP, true, true, $2)",
        {P(code), P(base::ScrambleTwice(initial, ""))});
  } else {
    code = ToInt(admin.Text(0, 0));
    if (admin.Text(0, 1) != "t")
      Run("UPDATE \"Fornecedores\" SET \"Usuário\" = true WHERE \"Código\" = "
          "$1",
          {P(code)});
  }
  if (Run("SELECT 1 FROM \"Fornecedores_Regras\" WHERE \"Fornecedor\" = $1 AND "
          "\"Regra\" = 1",
          {P(code)})
          .Rows() == 0) {
    Run("INSERT INTO \"Regras\" (\"Código\", \"Descrição\") SELECT 1, "
        "'ADMINISTRADORES' WHERE NOT EXISTS (SELECT 1 FROM \"Regras\" WHERE "
        "\"Código\" = 1)");
    Run("INSERT INTO \"Fornecedores_Regras\" (\"Fornecedor\", \"Regra\") "
        "VALUES "
        "($1, 1)",
        {P(code)});
  }
}

void DataModule::RegisterConnection() {
  const int code = AllocateKey(*conn_, "Conexões", "Código");
  Run("INSERT INTO \"Conexões\" (\"Código\", \"DataDaInclusão\", \"DataDeEdição\", "
      "\"Status\", \"Aplicativo\", \"Usuário\", \"Computador\", \"S_Computador\", "
      "\"S_Programa\", \"S_Usuário\", \"SPID\", \"DBID\") "
      "SELECT $1, COALESCE(date_trunc('milliseconds', a.backend_start::timestamp), "
      "LOCALTIMESTAMP), LOCALTIMESTAMP, 0, 1, $2, $3, $4, "
      "current_setting('application_name'), session_user, pg_backend_pid(), " VARLO_DBID(
          "d.oid") " FROM pg_database d LEFT JOIN pg_stat_activity a ON a.pid = "
                   "pg_backend_pid() WHERE d.datname = current_database()",
      {P(code), P(login_.code), P(login_.computer_code), P(login_.computer_name)});
  Run("UPDATE \"Conexões\" SET \"SPID\" = 0 WHERE \"SPID\" = pg_backend_pid() "
      "AND "
      "\"Código\" <> $1",
      {P(code)});
  if (code <= 0) {
    Show(MessageKind::kError, kConnectionNotRegistered);
    throw StartupEnded(StartupEnded::Reason::kNotRegistered,
                       kConnectionNotRegistered);
  }
  login_.connection_code = code;
}

void DataModule::CheckOpenTransactionAndClock() {
  if (conn_->InTransaction())
    throw StepFailure(StartupEnded::Reason::kConnectionFailed,
                      kPendingTransaction);
  const Result r =
      Run("SELECT EXTRACT(EPOCH FROM now())::float8, "
          "to_char(LOCALTIMESTAMP, 'DD/MM/YYYY HH24:MI')");
  const double server = std::atof(std::string(r.Text(0, 0)).c_str());
  const double local =
      std::chrono::duration<double>(Now().time_since_epoch()).count();
  if (std::fabs(server - local) > 3600) {
    throw StepFailure(
        StartupEnded::Reason::kConnectionFailed,
        "Desculpe, há uma diferença superior a 1 hora entre a data e hora "
        "deste "
        "computador e a do servidor '" +
            data_source_ + "' " + std::string(r.Text(0, 1)) +
            ".\r\n\r\nPor favor, ajuste o horário do seu computador\r\ndando "
            "um "
            "duplo clique no relógio que aparece no canto inferior direito do "
            "monitor.");
  }
}

void DataModule::EnsureGeneralPerson() {
  Run("INSERT INTO \"Fornecedores\" (\"Código\", \"Nome\", \"DataDaInclusão\", "
      "\"DataDeEdição\", \"Ativo\") SELECT 0, '(GERAL)', LOCALTIMESTAMP, "
      "LOCALTIMESTAMP, true WHERE NOT EXISTS (SELECT 1 FROM \"Fornecedores\" "
      "WHERE \"Código\" = 0)");
}

std::vector<LiveConnection> DataModule::LiveConnections() {
  const Result r =
      Run(std::string("SELECT c.\"Código\", COALESCE(c.\"Computador\", 0), "
                      "COALESCE(c.\"Usuário\", 0) FROM \"Conexões\" c WHERE ") +
          kLiveCondition);
  std::vector<LiveConnection> live;
  for (int i = 0; i < r.Rows(); ++i)
    live.push_back(
        {ToInt(r.Text(i, 0)), ToInt(r.Text(i, 1)), ToInt(r.Text(i, 2))});
  return live;
}

void DataModule::Close() {
  if (!conn_ || !conn_->IsConnected()) return;
  try {
    if (login_.connection_code > 0)
      conn_->Exec(
          "UPDATE \"Conexões\" SET \"DataDeEdição\" = LOCALTIMESTAMP, "
          "\"DataDaSaída\" = LOCALTIMESTAMP, \"SPID\" = 0 WHERE \"Código\" = "
          "$1",
          {P(login_.connection_code)});
    // Sessions of copies that died are closed by the next clean exit.
    conn_->Exec(
        std::string("UPDATE \"Conexões\" c SET \"DataDeEdição\" = "
                    "LOCALTIMESTAMP, \"DataDaSaída\" = LOCALTIMESTAMP, "
                    "\"SPID\" = 0 WHERE c.\"DataDaSaída\" IS NULL AND NOT (") +
        kLiveCondition + ")");
    conn_->Exec(
        std::string("UPDATE \"Conexões\" c SET \"DataDeEdição\" = "
                    "LOCALTIMESTAMP, \"SPID\" = 0 WHERE c.\"SPID\" > 0 AND "
                    "NOT (") +
        kLiveCondition + ")");
  } catch (const SqlError& e) {
    LogLine(std::string("Conexões: ") + e.what());
  }
  try {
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

void DataModule::FailStartup(StartupEnded::Reason reason,
                             const std::string& message) {
  if (restart_count_ != 0 && options_.restart) {
    options_.restart(login_.user, login_.password);
    throw StartupEnded(StartupEnded::Reason::kRestarted, message);
  }
  const std::string text =
      "ERRO DE CONEXÃO COM O BANCO...\r\n\r\nA conexão com o banco de dados "
      "não "
      "foi bem sucedida, e a aplicação foi encerrada.\r\n\r\nTexto do "
      "Erro:\r\n" +
      message;
  Show(MessageKind::kError, text);
  try {
    base::OpenWithShell(NewTempTextFile(text).string());
  } catch (const std::runtime_error& e) {
    LogLine(e.what());
  }
  throw StartupEnded(reason, message);
}

Result DataModule::Run(std::string_view sql, const std::vector<Param>& params) {
  try {
    return conn_->Exec(sql, params);
  } catch (const SqlError& e) {
    if (!login_.logged_in || login_.admin_name || detailed_errors_) {
      try {
        base::OpenWithShell(NewTempTextFile(std::string(e.what()) + "\r\n\r\n" +
                                      std::string(sql))
                          .string());
      } catch (const std::runtime_error& file_error) {
        LogLine(file_error.what());
      }
    }
    throw;
  }
}

void DataModule::Show(MessageKind kind, const std::string& text) {
  LogLine(text);
  if (options_.on_message) options_.on_message(kind, text);
}

std::chrono::system_clock::time_point DataModule::Now() const {
  return options_.clock ? options_.clock() : std::chrono::system_clock::now();
}

}  // namespace varlo::db
