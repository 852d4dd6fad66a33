// The ad-hoc queries' role: what it can never do (run programs, touch the
// server's files, read the catalogue's passwords or the stored secrets,
// write), with the server connected as varlo_servidor and the role made by
// the administrator's script, and with the server connected as a superuser
// that makes the role itself; why ad-hoc queries are unavailable when no
// safe connection can be made; and the columns found secret.
#include "database/ad_hoc_role.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "base/scramble.h"
#include "console/loopback_http.h"
#include "database/query_helpers.h"
#include "database/schema_update.h"
#include "database/secret_columns.h"
#include "support/private_cluster.h"
#include "support/schema_db.h"
#include "support/test_db.h"
#include "support/test_util.h"

namespace varlo::db {
namespace {

namespace fs = std::filesystem;
using varlo::testing::AdminConninfo;
using varlo::testing::AdminExec;
using varlo::testing::InProgramFolder;
using varlo::testing::PrivateCluster;
using varlo::testing::TempDir;
using varlo::testing::WriteAll;

constexpr char kSecretPassword[] = "SEGREDO-QX7";
constexpr char kSecretCard[] = "4111222233334444";

// A person and a queued card payment whose secrets must never reach an
// ad-hoc answer.
constexpr char kSecretRows[] = R"SQL(
INSERT INTO dbo."Fornecedores" ("Código", "Nome", "Senha", "Ativo", "Vendedor")
  VALUES (9001, 'MARCADOR', 'SEGREDO-QX7', true, true);
INSERT INTO dbo."Remoto_Pedidos" ("DataDaInclusão", "Status", "Tipo", "Atendimento",
                                  "Unidade", "CartaoNumero", "CartaoValidade", "CartaoCS")
  VALUES (LOCALTIMESTAMP, 0, 14, 1, 1, '4111222233334444', 1299, 123))SQL";

std::string System(const std::string& ad_hoc_conninfo) {
  return ad_hoc_conninfo.empty()
             ? ""
             : "[ConsultasAdHoc]\r\nConnectionString=" + ad_hoc_conninfo +
                   "\r\n";
}

// A cluster of the test's own loaded with `name`, without the ad-hoc role,
// which may log in there with a password only. `server` receives the
// connection string of `name` as varlo_servidor.
std::unique_ptr<PrivateCluster> ClusterWithoutTheRole(const std::string& name,
                                                      std::string* server) {
  auto cluster = std::make_unique<PrivateCluster>(varlo::testing::FreePort());
  *server = cluster->Load(name);
  Connection in_db(cluster->AdminConninfo(name));
  in_db.Exec("DROP OWNED BY varlo_consulta");
  Connection admin(cluster->AdminConninfo());
  admin.Exec("DROP ROLE varlo_consulta");
  const fs::path hba = cluster->data_folder() / "pg_hba.conf";
  WriteAll(hba, "host all varlo_consulta 127.0.0.1/32 scram-sha-256\n" +
                    varlo::testing::ReadAll(hba));
  admin.Exec("SELECT pg_reload_conf()");
  // The server reads the file anew a moment later: a log-in without a
  // password is then refused for want of one.
  const std::string bare =
      "host=127.0.0.1 port=" + std::to_string(cluster->port()) +
      " user=varlo_consulta dbname=" + name;
  EXPECT_TRUE(varlo::testing::WaitUntil([&] {
    try {
      Connection c(bare);
    } catch (const SqlError& e) {
      return std::string(e.what()).find("password") != std::string::npos;
    }
    return false;
  }));
  return cluster;
}

// The server and its ad-hoc access, as the program finds them at start.
struct Deployment {
  TempDir folder;  // program folder and current folder
  std::unique_ptr<PrivateCluster> cluster;
  std::unique_ptr<Connection> main;
  std::string admin_conninfo;
  AdHocAccess access;
};

// The server connects as varlo_servidor; the administrator's script made
// the ad-hoc role, whose connection System.ini names.
std::unique_ptr<Deployment> AsServerRole() {
  constexpr char kName[] = "t_database_ad_hoc_servidor";
  auto d = std::make_unique<Deployment>();
  InProgramFolder program(d->folder.path());
  d->main = std::make_unique<Connection>(
      varlo::testing::CreateSchemaTestDatabase(kName, /*demo=*/true));
  d->admin_conninfo = AdminConninfo(kName);
  AdminExec(kName, kSecretRows);
  WriteAll(d->folder.path() / "System.ini",
           System(varlo::testing::ConsultaConninfo(kName)));
  d->access = ResolveAdHocAccess(*d->main, d->folder.path());
  return d;
}

// The server connects as a superuser on a cluster without the ad-hoc role,
// which logs in there with a password only: the step makes the role and its
// password, kept in configSecure.ini.
std::unique_ptr<Deployment> AsSuperuser() {
  constexpr char kName[] = "t_ad_hoc_super";
  auto d = std::make_unique<Deployment>();
  InProgramFolder program(d->folder.path());
  std::string server;
  d->cluster = ClusterWithoutTheRole(kName, &server);
  d->admin_conninfo = d->cluster->AdminConninfo(kName);
  d->main = std::make_unique<Connection>(d->admin_conninfo);
  if (!RunSchemaUpdate(*d->main, d->folder.path()))
    ADD_FAILURE() << "schema update";
  d->main->ExecScript(kSecretRows);
  d->access = ResolveAdHocAccess(*d->main, d->folder.path());
  return d;
}

enum class Mode { kServerRole, kSuperuser };

// One deployment of each kind for the whole suite: a cluster of its own is
// slow to make.
class AdHocRoleTest : public ::testing::TestWithParam<Mode> {
 protected:
  static void TearDownTestSuite() { deployments_.clear(); }
  void SetUp() override {
    std::unique_ptr<Deployment>& d = deployments_[GetParam()];
    if (!d)
      d = GetParam() == Mode::kServerRole ? AsServerRole() : AsSuperuser();
    deployment_ = d.get();
    ASSERT_TRUE(deployment_->access.available()) << deployment_->access.problem;
    ad_hoc_ = std::make_unique<Connection>(deployment_->access.conninfo);
    ad_hoc_->Exec("SET client_min_messages = warning");
  }

  // The SQLSTATE `sql` fails with as the ad-hoc role; "" when it runs.
  std::string Refusal(const std::string& sql) {
    try {
      ad_hoc_->ExecScript(sql);
      return "";
    } catch (const SqlError& e) {
      return e.sqlstate().empty() ? "?" : e.sqlstate();
    }
  }

  static std::map<Mode, std::unique_ptr<Deployment>> deployments_;
  Deployment* deployment_ = nullptr;
  std::unique_ptr<Connection> ad_hoc_;
};
std::map<Mode, std::unique_ptr<Deployment>> AdHocRoleTest::deployments_;

TEST_P(AdHocRoleTest, TheRoleIsNoSuperuserAndReadsOnlyWithinLimits) {
  const Result role = ad_hoc_->Exec(
      "SELECT current_user, rolsuper, rolcreaterole, rolconnlimit, "
      "(SELECT count(*) FROM pg_auth_members m WHERE m.member = r.oid), "
      "current_setting('statement_timeout'), "
      "current_setting('default_transaction_read_only') "
      "FROM pg_roles r WHERE rolname = current_user");
  ASSERT_EQ(role.Rows(), 1);
  EXPECT_EQ(role.Text(0, 0), kAdHocRole);
  EXPECT_EQ(role.Text(0, 1), "f");
  EXPECT_EQ(role.Text(0, 2), "f");
  EXPECT_EQ(role.Text(0, 3), std::to_string(kAdHocConnectionLimit));
  EXPECT_EQ(role.Text(0, 4), "0");
  EXPECT_EQ(role.Text(0, 5), kAdHocStatementTimeout);
  EXPECT_EQ(role.Text(0, 6), "on");
}

TEST_P(AdHocRoleTest, EscapesToTheServersFilesAndProgramsFail) {
  TempDir out;
  // Readable by the database server's own user, so that only a right can
  // stop it.
  fs::permissions(out.path(), fs::perms::all);
  const std::string file = (out.path() / "saida").string();
  const std::string attacks[] = {
      "copy (select 1) to program 'touch " + file + "'",
      "copy (select 1) to '" + file + "'",
      "select lo_export(lo_from_bytea(0, '\\x41'::bytea), '" + file + "')",
      "select pg_read_file('/etc/passwd')",
      "select pg_ls_dir('.')",
      "select pg_stat_file('postgresql.conf')",
      "select * from pg_authid",
      "select rolpassword from pg_authid",
      "select passwd from pg_shadow",
  };
  for (const std::string& sql : attacks) {
    SCOPED_TRACE(sql);
    EXPECT_NE(Refusal(sql), "");
    EXPECT_FALSE(fs::exists(file));
  }
}

TEST_P(AdHocRoleTest, WritesFail) {
  const char* writes[] = {
      "insert into \"Remoto_Pedidos\" (\"DataDaInclusão\", \"Status\", "
      "\"Tipo\", "
      "\"Atendimento\", \"Unidade\") values (LOCALTIMESTAMP, 0, 0, 1, 1)",
      "update \"Produtos\" set \"Ativo\" = false",
      "delete from \"tb_PALM_WebLog\"",
      "create table dbo.\"Invasor\" (a integer)",
      "set default_transaction_read_only = off; "
      "update \"Fornecedores\" set \"Nome\" = 'X'",
  };
  for (const char* sql : writes) {
    SCOPED_TRACE(sql);
    EXPECT_NE(Refusal(sql), "");
  }
}

TEST_P(AdHocRoleTest, SecretColumnsAreRefusedAndEveryOtherColumnIsRead) {
  Connection main(deployment_->admin_conninfo);
  const std::vector<RelationColumns> relations = FindSecretColumns(main);
  // The secrets the stand-in and the server's objects hold, under their
  // own names and under others.
  std::set<std::string> secret;
  for (const RelationColumns& rel : relations)
    for (std::size_t i = 0; i < rel.columns.size(); ++i)
      if (rel.secret[i]) secret.insert(rel.name + "." + rel.columns[i]);
  for (const char* expected :
       {"\"Fornecedores\".Senha", "\"Usuários\".Senha", "\"vwPessoas\".senha",
        "\"vw_PALM_Cg_Garcons\".Senha", "\"vw_PALM_Cg_Garcons\".Linha",
        "\"Remoto_Pedidos\".CartaoNumero", "\"Remoto_Pedidos\".CartaoValidade",
        "\"Remoto_Pedidos\".CartaoCS"})
    EXPECT_EQ(secret.count(expected), 1u) << expected;

  std::string answers;
  for (const RelationColumns& rel : relations) {
    std::string readable;
    for (std::size_t i = 0; i < rel.columns.size(); ++i) {
      const std::string column = QuoteIdentifier(rel.columns[i]);
      if (rel.secret[i]) {
        EXPECT_EQ(Refusal("select " + column + " from " + rel.name), "42501")
            << rel.name << "." << rel.columns[i];
      } else {
        readable += (readable.empty() ? "" : ", ") + column;
      }
    }
    if (rel.kind != 'v' && rel.kind != 'r' && rel.kind != 'p') continue;
    if (readable.empty()) continue;
    try {
      const Result r =
          ad_hoc_->Exec("select " + readable + " from " + rel.name);
      for (int row = 0; row < r.Rows(); ++row)
        for (int col = 0; col < r.Columns(); ++col) answers += r.Text(row, col);
    } catch (const SqlError& e) {
      ADD_FAILURE() << rel.name << ": " << e.what();
    }
  }
  EXPECT_NE(answers.find("MARCADOR"), std::string::npos);
  EXPECT_EQ(answers.find(kSecretPassword), std::string::npos);
  EXPECT_EQ(answers.find(kSecretCard), std::string::npos);
  // A whole row holds the secret too.
  EXPECT_EQ(Refusal("select * from \"Fornecedores\""), "42501");
  EXPECT_EQ(Refusal("select f from \"Fornecedores\" f"), "42501");
  EXPECT_EQ(Refusal("select to_jsonb(g) from \"vw_PALM_Cg_Garcons\" g"),
            "42501");
  // Nor do the log-in functions, which read the stored password, answer
  // guesses.
  EXPECT_EQ(Refusal("select \"fn_Autenticar\"('ADMIN', 'x')"), "42501");
  EXPECT_EQ(Refusal("select * from \"fn_Autenticar3\"('ADMIN', 'admin')"),
            "42501");
}

INSTANTIATE_TEST_SUITE_P(Deployments, AdHocRoleTest,
                         ::testing::Values(Mode::kServerRole, Mode::kSuperuser),
                         [](const ::testing::TestParamInfo<Mode>& info) {
                           return info.param == Mode::kServerRole
                                      ? "AsServerRole"
                                      : "AsSuperuser";
                         });

// On the superuser's cluster the role logs in with the generated password
// only, which configSecure.ini keeps; a second start keeps that password.
TEST(AdHocRoleSuperuserTest, ThePasswordIsGeneratedOnceAndRequired) {
  const std::unique_ptr<Deployment> d = AsSuperuser();
  ASSERT_TRUE(d->access.available()) << d->access.problem;
  const fs::path secure = d->folder.path() / base::kSecureSettingsFile;
  const std::string password =
      base::ReadSecureValue(kAdHocPasswordKey, "", secure);
  EXPECT_EQ(password.size(), 32u);
  EXPECT_EQ(fs::status(secure).permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(varlo::testing::ReadAll(secure).find(password), std::string::npos)
      << "kept in the clear";
  EXPECT_NE(d->access.conninfo.find("user='varlo_consulta'"),
            std::string::npos);
  // Without the password the role cannot log in.
  const std::string bare = ConninfoForRole(*d->main, kAdHocRole, "");
  EXPECT_THROW(Connection c(bare), SqlError);
  EXPECT_NO_THROW(Connection c(d->access.conninfo));
  InProgramFolder program(d->folder.path());
  const AdHocAccess again = ResolveAdHocAccess(*d->main, d->folder.path());
  EXPECT_EQ(again.conninfo, d->access.conninfo);
  EXPECT_EQ(base::ReadSecureValue(kAdHocPasswordKey, "", secure), password);
}

// Why ad-hoc queries are unavailable, said so that the operator can act,
// and never a connection that could do harm.
TEST(AdHocRoleProblemTest, UnsafeOrUnknownConnectionsAreRefusedWithTheReason) {
  constexpr char kName[] = "t_database_ad_hoc_problems";
  Connection main(varlo::testing::CreateSchemaTestDatabase(kName));
  TempDir folder;
  InProgramFolder program(folder.path());
  struct Case {
    const char* name;
    std::string system_ini;
    std::string grant;  // as the superuser, before the step
    const char* reason;
  } cases[] = {
      // The server's role cannot set the role's password, and none is kept.
      {"no password", "", "", "configSecure.ini"},
      {"superuser", System(AdminConninfo(kName)), "", "superusuário"},
      {"unreadable file",
       System("FILE NAME=" + (folder.path() / "falta").string()), "",
       "ConnectionString"},
      {"not libpq", System("Provider=SQLOLEDB.1;Data Source=x"), "",
       "ConnectionString"},
      {"cannot connect",
       System("host=127.0.0.1 port=1 dbname=" + std::string(kName) +
              " user=varlo_consulta connect_timeout=2"),
       "", "conectar"},
      // A right the server's role did not give and cannot take back.
      {"secret granted", System(varlo::testing::ConsultaConninfo(kName)),
       "GRANT SELECT ON dbo.\"Fornecedores\" TO varlo_consulta",
       "\"Fornecedores\".\"Senha\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAll(folder.path() / "System.ini", c.system_ini);
    if (!c.grant.empty()) AdminExec(kName, c.grant);
    const AdHocAccess access = ResolveAdHocAccess(main, folder.path());
    EXPECT_FALSE(access.available());
    EXPECT_TRUE(access.conninfo.empty());
    EXPECT_EQ(access.problem.rfind(AdHocUnavailable(""), 0), 0u)
        << access.problem;
    EXPECT_NE(access.problem.find(c.reason), std::string::npos)
        << access.problem;
  }
}

// A server role that may not create roles, on a cluster without the ad-hoc
// role, points the operator at the administrator's script; a stored
// password that the role does not take is refused at connecting.
TEST(AdHocRoleProblemTest, AMissingRoleOrAWrongPasswordIsExplained) {
  TempDir folder;
  InProgramFolder program(folder.path());
  std::string info;
  const std::unique_ptr<PrivateCluster> cluster =
      ClusterWithoutTheRole("t_ad_hoc_missing", &info);
  Connection main(info);
  AdHocAccess access = ResolveAdHocAccess(main, folder.path());
  EXPECT_FALSE(access.available());
  EXPECT_NE(access.problem.find("db/roles/papeis.sql"), std::string::npos)
      << access.problem;

  Connection(cluster->AdminConninfo())
      .Exec("CREATE ROLE varlo_consulta LOGIN PASSWORD 'certa'");
  base::WriteSecureValue(kAdHocPasswordKey, "errada",
                         folder.path() / base::kSecureSettingsFile);
  access = ResolveAdHocAccess(main, folder.path());
  EXPECT_NE(access.problem.find("conectar"), std::string::npos)
      << access.problem;
  base::WriteSecureValue(kAdHocPasswordKey, "certa",
                         folder.path() / base::kSecureSettingsFile);
  access = ResolveAdHocAccess(main, folder.path());
  EXPECT_TRUE(access.available()) << access.problem;
}

// The connection string keeps the server's own parameters, quoted as libpq
// reads them, and names the role instead of the server's.
TEST(AdHocRoleConninfoTest, TheMainParametersWithTheRolesNameAndPassword) {
  Connection main(varlo::testing::ClusterConninfo() +
                  " dbname=postgres application_name=Servidor");
  const std::string conninfo =
      ConninfoForRole(main, "papel 'x'", "se\\nha 'y'");
  char* error = nullptr;
  PQconninfoOption* parsed = PQconninfoParse(conninfo.c_str(), &error);
  ASSERT_NE(parsed, nullptr) << (error ? error : "");
  std::map<std::string, std::string> values;
  for (PQconninfoOption* o = parsed; o->keyword != nullptr; ++o)
    if (o->val != nullptr) values[o->keyword] = o->val;
  PQconninfoFree(parsed);
  EXPECT_EQ(values["user"], "papel 'x'");
  EXPECT_EQ(values["password"], "se\\nha 'y'");
  EXPECT_EQ(values["host"], "127.0.0.1");
  EXPECT_EQ(values["dbname"], "postgres");
  EXPECT_EQ(values.count("application_name"), 0u);
}

}  // namespace
}  // namespace varlo::db
