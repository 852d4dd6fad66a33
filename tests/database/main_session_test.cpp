#include "database/main_session.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <regex>

#include "base/files.h"
#include "base/process_flags.h"
#include "base/scramble.h"
#include "database/query_helpers.h"
#include "support/test_db.h"
#include "support/test_util.h"

namespace varlo::db {
namespace {

namespace fs = std::filesystem;
using varlo::testing::EnvVar;
using varlo::testing::InProgramFolder;
using varlo::testing::LogCapture;
using varlo::testing::ReadAll;
using varlo::testing::TempDir;
using varlo::testing::WriteAll;
using Reason = StartupEnded::Reason;

constexpr char kConnectionErrorStart[] =
    "ERRO DE CONEXÃO COM O BANCO...\r\n\r\nA conexão com o banco de dados não "
    "foi bem sucedida, e a aplicação foi encerrada.\r\n\r\nTexto do Erro:\r\n";
constexpr char kNoConnectionString[] =
    "Perdão, não é possível encontrar a chave de conexão "
    "\"system.ini\"\\[ADOConnection]\\ConnectionString.\n\nO aplicativo será "
    "finalizado.";

// Members are public: the case tables' set-up functions use them.
class DmTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    conninfo_ =
        new std::string(varlo::testing::CreateTestDatabase("t_dm_main_session"));
  }

  void SetUp() override {
    base::SetRestartCount(0);
    // The point of sale's own rows (persons, computers, replication), which
    // the server's role may read but not delete or write.
    admin_ = std::make_unique<Connection>(
        varlo::testing::AdminConninfo("t_dm_main_session"));
    for (const char* table : {"Conexões", "Computadores", "Seqüências",
                              "Fornecedores", "Fornecedores_Regras", "Regras",
                              "Computadores_Configs", "Replicações"})
      admin_->Exec("DELETE FROM " + std::string("\"") + table + "\"");
    Person(10, "MARIA", "segredo");
    SystemIni("[ADOConnection]\r\nConnectionString=" + *conninfo_ + "\r\n");
  }

  void SystemIni(const std::string& text) {
    WriteAll(dir_.path() / "System.ini", text);
  }

  void Person(int code, const char* name, const char* password,
              bool active = true, bool user = true, int authorized = 0) {
    admin_->Exec(
        "INSERT INTO \"Fornecedores\" (\"Código\", \"Nome\", \"Apelido\", "
        "\"Senha\", \"Ativo\", \"Usuário\", \"ConexõesAutorizadas\") VALUES "
        "($1, "
        "$2, $3, $4, $5, $6, $7)",
        {P(code), P(name), P(std::string("Apelido de ") + name),
         P(base::ScrambleTwice(password, "")), P(active), P(user), P(authorized)});
  }

  void Computer(int code, const char* description) {
    admin_->Exec(
        "INSERT INTO \"Computadores\" (\"Código\", \"Descrição\", "
        "\"Computador\") VALUES ($1, $2, 'CAIXA01')",
        {P(code), P(description)});
  }

  // Another program's session, alive while the test runs, registered as
  // this program registers its own.
  void LiveSession(int code, int user, int computer) {
    ConnectOptions options;
    options.application_name = "VarloWebServer";
    others_.push_back(std::make_unique<Connection>(*conninfo_, options));
    others_.back()->Exec(
        "INSERT INTO \"Conexões\" (\"Código\", \"DataDaInclusão\", "
        "\"Usuário\", "
        "\"Computador\", \"S_Programa\", \"SPID\", \"DBID\") SELECT $1, "
        "date_trunc('milliseconds', a.backend_start::timestamp), $2, $3, "
        "a.application_name, a.pid, (a.datid::bigint & 2147483647)::integer "
        "FROM pg_stat_activity a WHERE a.pid = pg_backend_pid()",
        {P(code), P(user), P(computer)});
  }

  std::string Scalar(const std::string& sql,
                     const std::vector<Param>& params = {}) {
    const Result r = admin_->Exec(sql, params);
    return r.Rows() > 0 ? std::string(r.Text(0, 0)) : "(none)";
  }

  MainSessionOptions Options(std::vector<std::string> args) {
    MainSessionOptions o;
    o.arguments = std::move(args);
    o.computer_name = "CAIXA01";
    o.on_message = [this](MessageKind kind, const std::string& text) {
      messages_.emplace_back(kind, text);
    };
    return o;
  }

  std::vector<std::string> Messages(MessageKind kind) const {
    std::vector<std::string> out;
    for (const auto& [k, text] : messages_)
      if (k == kind) out.push_back(text);
    return out;
  }

  // Creation that must end; returns why.
  Reason CreateFails(MainSessionOptions options) {
    try {
      MainSession::Open(std::move(options));
    } catch (const StartupEnded& e) {
      return e.reason();
    }
    ADD_FAILURE() << "start-up did not end";
    return Reason::kRestarted;
  }

  // The error files written to the temporary folder.
  std::vector<std::string> ErrorFiles() const {
    std::vector<std::string> out;
    for (const std::string& f :
         base::FindFiles(dir_.path(), "varlo-erro-*.txt", false))
      out.push_back(ReadAll(f));
    return out;
  }

  static std::string* conninfo_;
  TempDir dir_;
  InProgramFolder program_{dir_.path()};
  EnvVar tmpdir_{"TMPDIR", dir_.path().string()};
  EnvVar display_{"DISPLAY", std::nullopt};
  EnvVar wayland_{"WAYLAND_DISPLAY", std::nullopt};
  std::unique_ptr<Connection> admin_;
  std::vector<std::unique_ptr<Connection>> others_;
  std::vector<std::pair<MessageKind, std::string>> messages_;
};
std::string* DmTest::conninfo_ = nullptr;

TEST_F(DmTest, LogsInFromTheCommandLineAndRegistersTheSession) {
  admin_->Exec(
      "INSERT INTO \"Fornecedores_Regras\" (\"Fornecedor\", \"Regra\", "
      "\"Status\") VALUES (10, 1, 0), (10, 5, 2), (10, 7, 1)");
  LogCapture log;
  auto dm = MainSession::Open(Options({"/u: MARIA ", "/K:segredo"}));
  const LoginContext& login = dm->login();
  EXPECT_TRUE(login.logged_in);
  EXPECT_EQ(login.user, "MARIA");
  EXPECT_EQ(login.password, base::ScrambleTwice("segredo", ""));
  EXPECT_EQ(login.code, 10);
  EXPECT_EQ(login.name, "MARIA");
  EXPECT_EQ(login.nickname, "Apelido de MARIA");
  EXPECT_EQ(login.rights, (std::uint64_t{1} << 1) | (std::uint64_t{1} << 5));
  EXPECT_TRUE(login.admin_rule);
  EXPECT_FALSE(login.admin_name);
  EXPECT_EQ(login.computer_name, "CAIXA01");
  EXPECT_EQ(dm->restart_count(), 0);

  EXPECT_EQ(Scalar("SELECT \"Código\" || '|' || \"Descrição\" || '|' || "
                   "\"Computador\" || '|' || \"Ativo\" FROM \"Computadores\""),
            std::to_string(login.computer_code) + "|CAIXA01|CAIXA01|true");
  // The second registration retires the first.
  const Result sessions = admin_->Exec(
      "SELECT \"Código\", \"SPID\", \"DataDaSaída\" IS NULL, \"Usuário\", "
      "\"Computador\", \"S_Programa\", \"S_Computador\", \"Aplicativo\", "
      "\"DBID\" = (SELECT (oid::bigint & 2147483647)::integer FROM pg_database "
      "WHERE datname = current_database()) FROM \"Conexões\" ORDER BY "
      "\"Código\"");
  ASSERT_EQ(sessions.Rows(), 2);
  EXPECT_EQ(sessions.Text(0, 1), "0");
  EXPECT_EQ(sessions.Text(1, 0), std::to_string(login.connection_code));
  EXPECT_EQ(sessions.Text(1, 1), std::to_string(dm->conn().BackendPid()));
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(sessions.Text(i, 2), "t");
    EXPECT_EQ(sessions.Text(i, 3), "10");
    EXPECT_EQ(sessions.Text(i, 4), std::to_string(login.computer_code));
    EXPECT_EQ(sessions.Text(i, 5), "VarloWebServer");
    EXPECT_EQ(sessions.Text(i, 6), "CAIXA01");
    EXPECT_EQ(sessions.Text(i, 7), "1");
    EXPECT_EQ(sessions.Text(i, 8), "t");
  }
  const std::vector<LiveConnection> live = dm->LiveConnections();
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(live[0].code, login.connection_code);
  EXPECT_EQ(Scalar("SELECT \"Nome\" || '|' || \"Ativo\" FROM \"Fornecedores\" "
                   "WHERE \"Código\" = 0"),
            "(GERAL)|true");
  EXPECT_EQ(Messages(MessageKind::kProgress),
            (std::vector<std::string>{
                "Iniciando o sistema...",
                "Conectando-se a '127.0.0.1\\t_dm_main_session'...",
                "Criando o ambiente de trabalho...",
                "Criando o ambiente de trabalho..."}));
  EXPECT_TRUE(Messages(MessageKind::kError).empty());
  for (const std::string& line : log.Lines()) {
    EXPECT_EQ(line.find("segredo"), std::string::npos) << line;
    EXPECT_EQ(line.find(base::ScrambleTwice("segredo", "")), std::string::npos)
        << line;
  }

  dm.reset();
  EXPECT_EQ(Scalar("SELECT count(*) FROM \"Conexões\" WHERE \"DataDaSaída\" IS "
                   "NOT NULL AND \"SPID\" = 0"),
            "2");
}

TEST_F(DmTest, ASecondStartReusesTheComputerRow) {
  const std::string scrambled = base::ScrambleTwice("segredo", "");
  MainSession::Open(Options({"/U:MARIA", "/P:" + scrambled}));
  auto dm = MainSession::Open(Options({"/U:maria", "/P: " + scrambled + " "}));
  EXPECT_EQ(dm->login().user, "maria");
  EXPECT_EQ(Scalar("SELECT count(*) FROM \"Computadores\""), "1");
  EXPECT_EQ(
      Scalar("SELECT count(*) FROM \"Fornecedores\" WHERE \"Código\" = 0"),
      "1");
  EXPECT_EQ(Scalar("SELECT count(*) FROM \"Conexões\" WHERE \"SPID\" > 0"),
            "1");
}

TEST_F(DmTest, RefusalsAreShownAndEndStartUp) {
  struct Case {
    const char* name;
    std::function<void(DmTest*)> setup;
    std::vector<std::string> args;
    std::string want;
  } cases[] = {
      {"unknown user",
       nullptr,
       {"/U:JOAO", "/K:segredo"},
       "Desculpe, 'JOAO' não é um usuário do sistema."},
      {"not marked as user",
       [](DmTest* t) { t->Person(12, "LUIS", "segredo", true, false); },
       {"/U:LUIS", "/K:segredo"},
       "Desculpe, 'LUIS' não é um usuário do sistema."},
      {"inactive",
       [](DmTest* t) { t->Person(11, "PEDRO", "segredo", false); },
       {"/U:PEDRO", "/K:segredo"},
       "Desculpe, o usuário 'PEDRO' está inativo."},
      {"wrong password", nullptr, {"/U:MARIA", "/K:errada"}, "Senha inválida."},
      {"empty password", nullptr, {"/U:MARIA"}, "Senha inválida."},
      {"no operator",
       nullptr,
       {},
       "Nenhum operador para entrar no sistema: informe /U: com /P: ou /K: na "
       "linha de comando, ou Usuario e Senha da seção [Operador] do "
       "System.ini."},
      {"one system per profile",
       [](DmTest* t) {
         t->Computer(5, "CAIXA01");
         t->LiveSession(700, 99, 5);
       },
       {"/U:MARIA", "/K:segredo"},
       "Desculpe, só é permitido conectar-se a um sistema por perfil."},
      {"one session allowed",
       [](DmTest* t) {
         t->Person(13, "ANA", "segredo", true, true, 1);
         t->LiveSession(701, 13, 99);
       },
       {"/U:ANA", "/K:segredo"},
       "Desculpe, \"ANA\" você pode ter no máximo 1 conexão simultânea no "
       "sistema."},
      {"two sessions allowed",
       [](DmTest* t) {
         t->Person(13, "ANA", "segredo", true, true, 2);
         t->LiveSession(701, 13, 98);
         t->LiveSession(702, 13, 99);
       },
       {"/U:ANA", "/K:segredo"},
       "Desculpe, \"ANA\" você pode ter no máximo 2 conexões simultâneas no "
       "sistema."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    messages_.clear();
    others_.clear();
    for (const std::string& f : base::FindFiles(dir_.path(), "varlo-erro-*", false))
      fs::remove(f);
    if (c.setup) c.setup(this);
    EXPECT_EQ(CreateFails(Options(c.args)), Reason::kLoginRefused);
    const std::vector<std::string> errors = Messages(MessageKind::kError);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], c.want);
    EXPECT_EQ(errors[1], kConnectionErrorStart + c.want);
    EXPECT_EQ(ErrorFiles(), std::vector<std::string>{kConnectionErrorStart +
                                                     c.want + "\r\n"});
    // Nothing was registered for a session that never started.
    EXPECT_EQ(
        Scalar("SELECT count(*) FROM \"Conexões\" WHERE \"Código\" < 700"),
        "0");
  }
}

TEST_F(DmTest, OneSystemPerProfileCanBeSwitchedOff) {
  Computer(5, "CAIXA01");
  LiveSession(700, 99, 5);
  admin_->Exec(
      "INSERT INTO \"Computadores_Configs\" (\"Computador\", \"Chave\", "
      "\"ValorString\") VALUES (0, $1, 'N')",
      {P("\\CONFIGURAÇÕES\\UmSistemaPorPerfil")});
  auto dm = MainSession::Open(Options({"/U:MARIA", "/K:segredo"}));
  EXPECT_EQ(dm->login().computer_code, 5);
}

TEST_F(DmTest, APromptFollowsAFailedCommandLineLogin) {
  std::vector<std::string> asked;
  std::vector<LoginProfile> offered;
  MainSessionOptions o = Options({"/U:MARIA", "/K:errada"});
  o.prompt_login = [&](const std::string& message,
                       const std::vector<LoginProfile>& profiles)
      -> std::optional<LoginAnswer> {
    asked.push_back(message);
    offered = profiles;
    return LoginAnswer{"maria", "segredo", 0};
  };
  auto dm = MainSession::Open(std::move(o));
  EXPECT_EQ(asked, std::vector<std::string>{"Senha inválida."});
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(offered[0].description, "CAIXA01");
  EXPECT_EQ(dm->login().user, "maria");
  EXPECT_EQ(dm->login().code, 10);
  EXPECT_EQ(Messages(MessageKind::kError),
            std::vector<std::string>{"Senha inválida."});
}

TEST_F(DmTest, ThePromptGivesUpAfterThreeFailures) {
  int asked = 0;
  MainSessionOptions o = Options({});
  o.prompt_login =
      [&](const std::string&,
          const std::vector<LoginProfile>&) -> std::optional<LoginAnswer> {
    ++asked;
    return LoginAnswer{"MARIA", "errada", 0};
  };
  EXPECT_EQ(CreateFails(std::move(o)), Reason::kLoginRefused);
  EXPECT_EQ(asked, 3);
  const std::vector<std::string> errors = Messages(MessageKind::kError);
  ASSERT_EQ(errors.size(), 4u);
  EXPECT_EQ(errors[0], "Senha inválida.");
  EXPECT_EQ(errors[1], "Senha inválida.");
  EXPECT_EQ(errors[2],
            "Senha inválida.\r\n\r\nDesculpe, 'MARIA' não é um usuário "
            "habilitado.");
}

TEST_F(DmTest, ClosingThePromptEndsStartUp) {
  MainSessionOptions o = Options({});
  o.prompt_login = [](const std::string&, const std::vector<LoginProfile>&)
      -> std::optional<LoginAnswer> { return std::nullopt; };
  EXPECT_EQ(CreateFails(std::move(o)), Reason::kLoginRefused);
  EXPECT_EQ(Messages(MessageKind::kError)[0], "Login cancelado pelo operador.");
}

TEST_F(DmTest, TheChosenProfileBecomesTheComputer) {
  Computer(5, "CAIXA01");
  Computer(6, "BALCAO");
  MainSessionOptions o = Options({});
  o.prompt_login =
      [](const std::string&,
         const std::vector<LoginProfile>& p) -> std::optional<LoginAnswer> {
    EXPECT_EQ(p.size(), 2u);
    return LoginAnswer{"MARIA", "segredo", 6};
  };
  auto dm = MainSession::Open(std::move(o));
  EXPECT_EQ(dm->login().computer_code, 6);
  EXPECT_EQ(
      Scalar("SELECT \"Computador\" FROM \"Conexões\" WHERE \"Código\" = $1",
             {P(dm->login().connection_code)}),
      "6");
}

TEST_F(DmTest, TheComputerOption) {
  struct Case {
    std::string option;
    int want;  // 0: the login is refused
  } cases[] = {
      {"/C:BALCAO", 6}, {"/c:\"BALCAO\"", 6}, {"/C:balcao", 6},
      {"/C:.", 5},      {"/C:NADA", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    TearDown();
    SetUp();
    Computer(5, "CAIXA01");
    Computer(6, "BALCAO");
    MainSessionOptions o = Options({"/U:MARIA", "/K:segredo", c.option});
    if (c.want == 0) {
      // A profile that is not found forgets the command-line login.
      EXPECT_EQ(CreateFails(std::move(o)), Reason::kLoginRefused);
      continue;
    }
    auto dm = MainSession::Open(std::move(o));
    EXPECT_EQ(dm->login().computer_code, c.want);
    EXPECT_EQ(dm->login().computer_override, c.option.substr(3) == "\"BALCAO\""
                                                 ? "BALCAO"
                                                 : c.option.substr(3));
  }
}

TEST_F(DmTest, AReplicatedDatabaseKeepsToTheLocalUnit) {
  admin_->Exec(
      "INSERT INTO \"Replicações\" (\"Publicação\", \"Unidade\", \"Local\") "
      "VALUES (12, 4, false), (-17, 3, true)");
  const auto unit_computer = [this](int code, const char* description,
                                    int unit) {
    admin_->Exec(
        "INSERT INTO \"Computadores\" (\"Código\", \"Descrição\", "
        "\"Computador\", \"Unidade\") VALUES ($1, $2, 'CAIXA01', $3)",
        {P(code), P(description), P(unit)});
  };
  // Rows of this computer's name in another unit are not its own: the
  // first start adds one for unit 3, named after the unit and publication.
  unit_computer(5, "BALCAO", 4);
  unit_computer(6, "037_CAIXA01", 4);
  {
    auto dm = MainSession::Open(Options({"/U:MARIA", "/K:segredo"}));
    EXPECT_EQ(dm->login().local_unit, 3);
    EXPECT_EQ(Scalar("SELECT \"Descrição\" || '|' || \"Unidade\" FROM "
                     "\"Computadores\" WHERE \"Código\" = $1",
                     {P(dm->login().computer_code)}),
              "037_CAIXA01.2|3");
  }
  // The profile and the prompt's list are the unit's rows only.
  unit_computer(7, "BALCAO", 3);
  std::vector<LoginProfile> offered;
  MainSessionOptions o = Options({"/U:MARIA", "/K:segredo", "/C:balcao"});
  auto dm = MainSession::Open(std::move(o));
  EXPECT_EQ(dm->login().computer_code, 7);
  dm.reset();
  o = Options({});
  o.prompt_login = [&](const std::string&, const std::vector<LoginProfile>& p)
      -> std::optional<LoginAnswer> {
    offered = p;
    return LoginAnswer{"MARIA", "segredo", 5};  // another unit's: ignored
  };
  dm = MainSession::Open(std::move(o));
  ASSERT_EQ(offered.size(), 2u);
  EXPECT_EQ(offered[0].description, "037_CAIXA01.2");
  EXPECT_EQ(offered[1].code, 7);
  EXPECT_NE(dm->login().computer_code, 5);
}

TEST_F(DmTest, UnattendedLoginFromSystemIni) {
  SystemIni("[ADOConnection]\r\nConnectionString=" + *conninfo_ +
            "\r\n[Operador]\r\nUsuario=MARIA\r\nSenha=" +
            base::ScrambleTwice("segredo", "") + "\r\n");
  auto dm = MainSession::Open(Options({}));
  EXPECT_EQ(dm->login().code, 10);
  dm.reset();
  // A "/U:" option wins over the section.
  EXPECT_EQ(CreateFails(Options({"/U:OUTRO", "/K:segredo"})),
            Reason::kLoginRefused);
  EXPECT_EQ(Messages(MessageKind::kError)[0],
            "Desculpe, 'OUTRO' não é um usuário do sistema.");
}

TEST_F(DmTest, TheFirstAdministratorNeedsAnInstallationPassword) {
  const auto admin_prompt =
      [](const std::string&,
         const std::vector<LoginProfile>&) -> std::optional<LoginAnswer> {
    return LoginAnswer{"admin", "inicial", 0};
  };
  MainSessionOptions o = Options({});
  o.prompt_login = admin_prompt;
  EXPECT_EQ(CreateFails(std::move(o)), Reason::kLoginRefused);
  EXPECT_EQ(Messages(MessageKind::kError)[0],
            "Desculpe, 'admin' não é um usuário do sistema.");
  EXPECT_EQ(
      Scalar("SELECT count(*) FROM \"Fornecedores\" WHERE \"Nome\" = 'ADMIN'"),
      "0");

  SystemIni("[ADOConnection]\r\nConnectionString=" + *conninfo_ +
            "\r\n[Seguranca]\r\nSenhaInicialAdmin=inicial\r\n");
  o = Options({});
  o.prompt_login = admin_prompt;
  auto dm = MainSession::Open(std::move(o));
  EXPECT_TRUE(dm->login().admin_name);
  EXPECT_TRUE(dm->login().admin_rule);
  EXPECT_EQ(Scalar("SELECT \"Usuário\" || '|' || \"Ativo\" || '|' || \"Senha\" "
                   "FROM \"Fornecedores\" WHERE \"Nome\" = 'ADMIN'"),
            "true|true|" + base::ScrambleTwice("inicial", ""));
  EXPECT_EQ(Scalar("SELECT \"Descrição\" FROM \"Regras\" WHERE \"Código\" = 1"),
            "ADMINISTRADORES");
  EXPECT_EQ(
      Scalar("SELECT count(*) FROM \"Fornecedores_Regras\" r JOIN "
             "\"Fornecedores\" f ON f.\"Código\" = r.\"Fornecedor\" WHERE "
             "f.\"Nome\" = 'ADMIN' AND r.\"Regra\" = 1"),
      "1");
}

TEST_F(DmTest, BrokenSystemIniEndsWithTheConnectionStringMessage) {
  static const char kBinaryIni[] =
      "\x00\xff\xfe\x01[ADOConnection\n\x80=\x81\nConnectionString\n";
  struct Case {
    const char* name;
    std::optional<std::string> ini;
  } cases[] = {
      {"missing", std::nullopt},
      {"binary", std::string(kBinaryIni, sizeof kBinaryIni - 1)},
      {"empty value", "[ADOConnection]\r\nConnectionString=  \r\n"},
      {"other section", "[Outra]\r\nConnectionString=" + *conninfo_ + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages_.clear();
    fs::remove(dir_.path() / "System.ini");
    if (c.ini) SystemIni(*c.ini);
    EXPECT_EQ(CreateFails(Options({"/U:MARIA", "/K:segredo"})),
              Reason::kNoConnectionString);
    EXPECT_EQ(Messages(MessageKind::kError),
              std::vector<std::string>{kNoConnectionString});
  }
}

TEST(MainSessionStart, TheRestartCountIsTheOptionPlusOne) {
  TempDir dir;
  InProgramFolder program(dir.path());
  struct Case {
    std::vector<std::string> args;
    int want;
  } cases[] = {
      {{}, 0},
      {{"/T:3"}, 4},
      {{"/t:3"}, 4},
      {{"/T:  4 "}, 5},
      {{"/T:abc"}, 1001},
      {{"/T:"}, 1001},
      {{"/T:-1"}, 1001},
      {{"/T:99999999999"}, 1001},
      {{"/U:x", "/T:10", "outro"}, 11},
  };
  for (const Case& c : cases) {
    MainSessionOptions o;
    o.arguments = c.args;
    EXPECT_THROW(MainSession::Open(o), StartupEnded);
    EXPECT_EQ(base::RestartCount(), c.want) << (c.args.empty() ? "" : c.args[0]);
  }
  base::SetRestartCount(0);
}

TEST_F(DmTest, AFailedConnectionEndsOrRestarts) {
  const std::string refused =
      "host=127.0.0.1 port=1 dbname=x connect_timeout=5";
  SystemIni("[ADOConnection]\r\nConnectionString=" + refused + "\r\n");
  EXPECT_EQ(CreateFails(Options({"/U:MARIA", "/K:segredo"})),
            Reason::kConnectionFailed);
  const std::vector<std::string> errors = Messages(MessageKind::kError);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind(kConnectionErrorStart, 0), 0u) << errors[0];
  EXPECT_EQ(ErrorFiles().size(), 1u);

  std::vector<std::pair<std::string, std::string>> restarts;
  MainSessionOptions o = Options({"/U:MARIA", "/K:segredo", "/T:3"});
  o.restart = [&](const std::string& user, const std::string& password) {
    restarts.emplace_back(user, password);
  };
  EXPECT_EQ(CreateFails(std::move(o)), Reason::kRestarted);
  EXPECT_EQ(base::RestartCount(), 4);
  ASSERT_EQ(restarts.size(), 1u);
  EXPECT_EQ(restarts[0].first, "MARIA");
  EXPECT_EQ(restarts[0].second, base::ScrambleTwice("segredo", ""));
  EXPECT_EQ(ErrorFiles().size(), 1u);  // no new error file

  // A malformed string ends start-up without its secrets in any message.
  SystemIni(
      "[ADOConnection]\r\nConnectionString=host=127.0.0.1 password "
      "segredo\r\n");
  messages_.clear();
  EXPECT_EQ(CreateFails(Options({"/U:MARIA", "/K:segredo"})),
            Reason::kConnectionFailed);
  for (const auto& [kind, text] : messages_)
    EXPECT_EQ(text.find("segredo"), std::string::npos) << text;

  SystemIni("[ADOConnection]\r\nConnectionString=FILE NAME=nada.udl\r\n");
  EXPECT_EQ(CreateFails(Options({"/U:MARIA", "/K:segredo"})),
            Reason::kConnectionFailed);
}

TEST_F(DmTest, ARefusedLoginWithARestartCountRestarts) {
  int restarts = 0;
  MainSessionOptions o = Options({"/U:MARIA", "/K:errada", "/T:1"});
  o.restart = [&](const std::string&, const std::string&) { ++restarts; };
  EXPECT_EQ(CreateFails(std::move(o)), Reason::kRestarted);
  EXPECT_EQ(restarts, 1);
  EXPECT_TRUE(ErrorFiles().empty());
}

TEST_F(DmTest, AClockMoreThanAnHourOffEndsStartUp) {
  MainSessionOptions o = Options({"/U:MARIA", "/K:segredo"});
  o.clock = [] {
    return std::chrono::system_clock::now() + std::chrono::hours(2);
  };
  EXPECT_EQ(CreateFails(std::move(o)), Reason::kConnectionFailed);
  const std::string error = Messages(MessageKind::kError).at(0);
  EXPECT_TRUE(std::regex_match(
      error,
      std::regex(std::string(kConnectionErrorStart) +
                 "Desculpe, há uma diferença superior a 1 hora entre a data e "
                 "hora deste computador e a do servidor '127\\.0\\.0\\.1' "
                 "[0-9]{2}/[0-9]{2}/[0-9]{4} [0-9]{2}:[0-9]{2}\\.\r\n\r\nPor "
                 "favor, ajuste o horário do seu computador\r\ndando um duplo "
                 "clique no relógio que aparece no canto inferior direito do "
                 "monitor\\.")))
      << error;
  // The session registered before the clock was read is closed again.
  EXPECT_EQ(Scalar("SELECT count(*) FROM \"Conexões\" WHERE \"SPID\" <> 0 OR "
                   "\"DataDaSaída\" IS NULL"),
            "0");
}

TEST_F(DmTest, SessionSettings) {
  struct Case {
    const char* isolation;
    const char* want;
    const char* jit_line;  // DesligarJIT, or nothing
    const char* jit;
  } cases[] = {
      {"ru", "read uncommitted", "", "off"},
      {"ReadUncommitted", "read uncommitted", "DesligarJIT=1\r\n", "off"},
      {"read uncommitted", "read committed", "DesligarJIT=0\r\n", "on"},
      {"", "read committed", "DesligarJIT=S\r\n", "off"},
  };
  for (const Case& c : cases) {
    SystemIni("[ADOConnection]\r\nConnectionString=" + *conninfo_ +
              "\r\nIsolation=" + c.isolation + "\r\n" + c.jit_line);
    auto dm = MainSession::Open(Options({"/U:MARIA", "/K:segredo"}));
    EXPECT_EQ(dm->read_uncommitted(),
              std::string(c.want) == "read uncommitted");
    EXPECT_EQ(dm->conn().Exec("SHOW transaction_isolation").Text(0, 0), c.want)
        << c.isolation;
    EXPECT_EQ(dm->conn().Exec("SHOW statement_timeout").Text(0, 0), "10min");
    EXPECT_EQ(dm->conn().Exec("SHOW search_path").Text(0, 0), "dbo, public");
    EXPECT_EQ(dm->conn().Exec("SHOW jit").Text(0, 0), c.jit) << c.jit_line;
  }
}

TEST_F(DmTest, KeepalivesFromSystemIni) {
  struct Case {
    const char* keys;       // [ADOConnection] lines after the string
    const char* in_string;  // appended to the connection string
    int idle;               // seconds
    int user_timeout_ms;
  } cases[] = {
      {"", "", 10, 15000},
      {"KeepAliveOcioso=20\r\nTempoLimiteTCP=30\r\n", "", 20, 30000},
      {"KeepAliveOcioso=dez\r\nTempoLimiteTCP=0\r\n", "", 10, 0},
      {"KeepAliveOcioso=20\r\n", " keepalives_idle=42", 42, 15000},
  };
  for (const Case& c : cases) {
    SystemIni("[ADOConnection]\r\nConnectionString=" + *conninfo_ +
              c.in_string + "\r\n" + c.keys);
    auto dm = MainSession::Open(Options({"/U:MARIA", "/K:segredo"}));
    const int fd = PQsocket(dm->conn().handle());
    int idle = -1, user_timeout = -1;
    socklen_t len = sizeof idle;
    ASSERT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, &len), 0);
    ASSERT_EQ(
        getsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &user_timeout, &len), 0);
    EXPECT_EQ(idle, c.idle) << c.keys << c.in_string;
    EXPECT_EQ(user_timeout, c.user_timeout_ms) << c.keys << c.in_string;
  }
}

TEST_F(DmTest, TheConnectionStringMayComeFromAFile) {
  WriteAll(
      dir_.path() / "banco.udl",
      "[oledb]\r\n; Everything after this line is a connection string\r\n" +
          *conninfo_ + "\r\n");
  SystemIni("[ADOConnection]\r\nConnectionString=FILE NAME=banco.udl\r\n");
  auto dm = MainSession::Open(Options({"/U:MARIA", "/K:segredo"}));
  EXPECT_EQ(dm->display_name(), "127.0.0.1\\t_dm_main_session");
  EXPECT_EQ(Messages(MessageKind::kProgress).at(1),
            "Conectando-se a '127.0.0.1\\t_dm_main_session'...");
}

TEST_F(DmTest, AMissingWorkingFolderIsAWarning) {
  SystemIni("[ADOConnection]\r\nConnectionString=" + *conninfo_ +
            "\r\n[AppInfo]\r\nNetFileDir=/nada/pasta\r\n");
  auto dm = MainSession::Open(Options({"/U:MARIA", "/K:segredo"}));
  EXPECT_EQ(Messages(MessageKind::kWarning),
            std::vector<std::string>{
                "Perdão, a pasta de trabalho\r\n'/nada/pasta/'\r\nnão pode ser "
                "encontrada.\r\n\r\nVerifique seu acesso ou existência desta "
                "pasta e tente de novo."});
}

TEST_F(DmTest, ExitClosesDeadSessionsAndOldReservations) {
  admin_->Exec(
      "INSERT INTO \"Conexões\" (\"Código\", \"DataDaInclusão\", \"SPID\", "
      "\"DBID\", \"S_Programa\") VALUES (900, LOCALTIMESTAMP, 2147483000, 1, "
      "'VarloWebServer')");
  admin_->Exec(
      "INSERT INTO \"Seqüências\" (\"Tabela\", \"Tipo\", \"ID\", \"DataHora\") "
      "VALUES ('Regras', 'S', 1, LOCALTIMESTAMP - interval '2 days'), "
      "('Regras', 'S', 2, LOCALTIMESTAMP - interval '2 days'), "
      "('Regras', 'S', 3, LOCALTIMESTAMP - interval '2 days'), "
      "('Regras', 'S', 4, LOCALTIMESTAMP)");
  auto dm = MainSession::Open(Options({"/U:MARIA", "/K:segredo"}));
  EXPECT_EQ(Scalar("SELECT \"SPID\" FROM \"Conexões\" WHERE \"Código\" = 900"),
            "2147483000");
  dm.reset();
  EXPECT_EQ(
      Scalar("SELECT \"SPID\" || '|' || (\"DataDaSaída\" IS NOT NULL) FROM "
             "\"Conexões\" WHERE \"Código\" = 900"),
      "0|true");
  EXPECT_EQ(Scalar("SELECT string_agg(\"ID\"::text, ',' ORDER BY \"ID\") FROM "
                   "\"Seqüências\" WHERE \"Tabela\" = 'Regras'"),
            "4");
}

}  // namespace
}  // namespace varlo::db
