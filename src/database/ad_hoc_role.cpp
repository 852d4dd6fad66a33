#include "database/ad_hoc_role.h"

#include <libpq-fe.h>
#include <sys/random.h>

#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "base/files.h"
#include "base/ini_file.h"
#include "base/scramble.h"
#include "base/text.h"
#include "database/query_helpers.h"
#include "database/result_value.h"
#include "database/secret_columns.h"

namespace varlo::db {
namespace {

// Held for the step's transaction, so that two copies of the program on one
// database do not grant on the same objects at once.
constexpr std::string_view kStepLock =
    "SELECT pg_advisory_xact_lock(5791203460817)";

std::string Quoted(std::string_view name) {
  return "\"" + std::string(name) + "\"";
}

// The ad-hoc connection named in System.ini, as written there.
std::optional<std::string> ConfiguredConnection() {
  const std::optional<std::string> value =
      base::IniFile::Load(base::AppFilePath("System.ini"))
          .Get(kAdHocSection, "ConnectionString");
  if (!value || base::TrimBlanks(*value).empty()) return std::nullopt;
  return value;
}

std::filesystem::path SecureFile(const std::filesystem::path& folder) {
  return folder / base::kSecureSettingsFile;
}

// 32 letters and digits drawn from the kernel's random source (190 bits).
std::string NewPassword() {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string password;
  while (password.size() < 32) {
    unsigned char bytes[64];
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
      throw std::runtime_error("o sistema não forneceu bytes aleatórios");
    for (unsigned char b : bytes) {
      // 248 = 4 x 62: the bytes above it would favour the first letters.
      if (b < 248 && password.size() < 32)
        password += kAlphabet[b % kAlphabet.size()];
    }
  }
  return password;
}

// The stored password, generated and stored first when there is none.
std::string StoredPassword(const std::filesystem::path& folder) {
  const std::filesystem::path file = SecureFile(folder);
  std::string password = base::ReadSecureValue(kAdHocPasswordKey, "", file);
  if (password.empty()) {
    password = NewPassword();
    // The scramble only hides the file's text from a casual look: the file
    // is for the program's own user alone, before the password is in it.
    std::ofstream(file, std::ios::app).close();
    std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write);
    base::WriteSecureValue(kAdHocPasswordKey, password, file);
  }
  return password;
}

// The password's verifier as the server keeps it, made here so that the
// password itself never travels in a statement.
std::string PasswordVerifier(Connection& conn, const std::string& password) {
  const std::string role(kAdHocRole);
  std::unique_ptr<char, decltype(&PQfreemem)> verifier(
      PQencryptPasswordConn(conn.handle(), password.c_str(), role.c_str(),
                            nullptr),
      &PQfreemem);
  if (!verifier) throw SqlError(PQerrorMessage(conn.handle()), "", "");
  return verifier.get();
}

std::vector<std::string> UserSchemas(Connection& conn) {
  const Result r = conn.Exec(
      "SELECT nspname FROM pg_namespace WHERE nspname !~ '^pg_' "
      "AND nspname <> 'information_schema' ORDER BY nspname");
  std::vector<std::string> schemas;
  for (int i = 0; i < r.Rows(); ++i) schemas.emplace_back(r.Text(i, 0));
  return schemas;
}

bool RoleExists(Connection& conn, std::string_view role) {
  return conn.Exec("SELECT 1 FROM pg_roles WHERE rolname = $1", {P(role)})
             .Rows() > 0;
}

// What only a role that may create roles does: the role itself, its
// attributes and settings, its password, no memberships, the database and
// its schemas. Inside the step's transaction.
void ShapeRole(Connection& conn, const std::optional<std::string>& password,
               bool superuser) {
  const std::string role = QuoteIdentifier(kAdHocRole);
  if (!RoleExists(conn, kAdHocRole)) conn.Exec("CREATE ROLE " + role);
  conn.Exec(
      "ALTER ROLE " + role +
      " LOGIN NOINHERIT NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION "
      "NOBYPASSRLS CONNECTION LIMIT " +
      std::to_string(kAdHocConnectionLimit));
  conn.Exec("ALTER ROLE " + role + " SET statement_timeout = '" +
            std::string(kAdHocStatementTimeout) + "'");
  conn.Exec("ALTER ROLE " + role + " SET default_transaction_read_only = on");
  if (password) {
    // Not even the verifier goes to the server's log.
    if (superuser) {
      conn.Exec("SET LOCAL log_statement = 'none'");
      conn.Exec("SET LOCAL log_min_error_statement = 'panic'");
    }
    conn.Exec("ALTER ROLE " + role + " PASSWORD '" +
              PasswordVerifier(conn, *password) + "'");
  }
  const Result groups = conn.Exec(
      "SELECT g.rolname FROM pg_auth_members m JOIN pg_roles g ON g.oid = "
      "m.roleid "
      "JOIN pg_roles u ON u.oid = m.member WHERE u.rolname = $1",
      {P(kAdHocRole)});
  for (int i = 0; i < groups.Rows(); ++i)
    conn.Exec("REVOKE " + QuoteIdentifier(groups.Text(i, 0)) + " FROM " + role +
              " CASCADE");
  const Result db = conn.Exec("SELECT current_database()");
  conn.Exec("GRANT CONNECT ON DATABASE " + QuoteIdentifier(db.Text(0, 0)) +
            " TO " + role);
  for (const std::string& schema : UserSchemas(conn))
    conn.Exec("GRANT USAGE ON SCHEMA " + QuoteIdentifier(schema) + " TO " +
              role);
}

// The column rights: for every relation the session may pass SELECT on, the
// role's rights are revoked and SELECT granted again on its columns that are
// not secret. Inside the step's transaction.
void GrantColumns(Connection& conn,
                  const std::vector<RelationColumns>& relations) {
  std::string oids = "{";
  for (const RelationColumns& rel : relations) {
    if (oids.size() > 1) oids += ',';
    oids += std::to_string(rel.oid);
  }
  oids += '}';
  const Result rights = conn.Exec(
      "SELECT c.oid, has_table_privilege(c.oid, 'SELECT WITH GRANT OPTION'), "
      "pg_has_role(c.relowner, 'USAGE') FROM pg_class c WHERE c.oid = "
      "ANY($1::oid[])",
      {P(oids)});
  std::unordered_map<unsigned, std::pair<bool, bool>> may;  // grant, own
  for (int i = 0; i < rights.Rows(); ++i)
    may[static_cast<unsigned>(IntegerValue(rights, i, 0))] = {
        rights.Text(i, 1) == "t", rights.Text(i, 2) == "t"};
  const std::string role = QuoteIdentifier(kAdHocRole);
  std::string script;
  for (const RelationColumns& rel : relations) {
    const auto it = may.find(rel.oid);
    if (it == may.end() || !it->second.first) continue;
    // An owner takes back every right; a holder of the grant option only
    // the one it may pass on.
    script += std::string(it->second.second ? "REVOKE ALL ON "
                                            : "REVOKE SELECT ON ") +
              rel.name + " FROM " + role + ";\n";
    std::string columns;
    for (std::size_t i = 0; i < rel.columns.size(); ++i) {
      if (rel.secret[i]) continue;
      if (!columns.empty()) columns += ", ";
      columns += QuoteIdentifier(rel.columns[i]);
    }
    if (!columns.empty())
      script += "GRANT SELECT (" + columns + ") ON " + rel.name + " TO " +
                role + ";\n";
  }
  if (!script.empty()) conn.ExecScript(script);
}

// Why `role` must not run ad-hoc queries; "" when it may.
std::string RoleProblem(Connection& conn, std::string_view role,
                        const std::vector<RelationColumns>& relations) {
  const Result r = conn.Exec(
      "SELECT r.rolsuper OR r.rolcreaterole OR r.rolcreatedb OR "
      "r.rolreplication "
      "OR r.rolbypassrls, r.rolcanlogin, (SELECT string_agg(g.rolname, ', ' "
      "ORDER BY "
      "g.rolname) FROM pg_auth_members m JOIN pg_roles g ON g.oid = m.roleid "
      "WHERE "
      "m.member = r.oid) FROM pg_roles r WHERE r.rolname = $1",
      {P(role)});
  if (r.Rows() == 0)
    return AdHocUnavailable("o papel " + Quoted(role) + " não existe.");
  if (r.Text(0, 0) == "t")
    return AdHocUnavailable("o papel " + Quoted(role) +
                            " é superusuário ou tem atributos de administrador "
                            "(CREATEROLE, CREATEDB, REPLICATION, BYPASSRLS).");
  if (r.Text(0, 1) != "t")
    return AdHocUnavailable("o papel " + Quoted(role) +
                            " não tem o atributo LOGIN.");
  if (!r.IsNull(0, 2))
    return AdHocUnavailable("o papel " + Quoted(role) + " é membro de " +
                            std::string(r.Text(0, 2)) +
                            "; ele não deve ser membro de nenhum papel.");
  std::string relation_oids = "{", numbers = "{";
  for (const RelationColumns& rel : relations) {
    for (std::size_t i = 0; i < rel.columns.size(); ++i) {
      if (!rel.secret[i]) continue;
      if (relation_oids.size() > 1) {
        relation_oids += ',';
        numbers += ',';
      }
      relation_oids += std::to_string(rel.oid);
      numbers += std::to_string(rel.numbers[i]);
    }
  }
  relation_oids += '}';
  numbers += '}';
  const Result readable = conn.Exec(
      "SELECT s.rel::regclass::text, a.attname FROM unnest($2::oid[], "
      "$3::int2[]) "
      "AS s(rel, num) JOIN pg_attribute a ON a.attrelid = s.rel AND a.attnum = "
      "s.num "
      "WHERE has_column_privilege($1, s.rel, s.num, 'SELECT') LIMIT 1",
      {P(role), P(relation_oids), P(numbers)});
  if (readable.Rows() > 0)
    return AdHocUnavailable(
        "o papel " + Quoted(role) + " pode ler a coluna secreta " +
        std::string(readable.Text(0, 0)) + "." +
        QuoteIdentifier(readable.Text(0, 1)) +
        "; retire esse direito (REVOKE) e reinicie o programa.");
  return "";
}

struct StepOutcome {
  std::string problem;
  // The database's relations with their secret columns marked; empty when
  // they could not be found (secrets_known false).
  std::vector<RelationColumns> relations;
  bool secrets_known = false;
};

StepOutcome RunStep(Connection& conn, const std::filesystem::path& folder,
                    bool configured) {
  StepOutcome out;
  const SessionRole self = CurrentSessionRole(conn);
  const bool may_shape = self.superuser || self.create_role;
  std::optional<std::string> password;
  if (may_shape && !configured) {
    try {
      password = StoredPassword(folder);
    } catch (const std::exception& e) {
      out.problem = AdHocUnavailable("a senha do papel " + Quoted(kAdHocRole) +
                                     " não pôde ser guardada em " +
                                     std::string(base::kSecureSettingsFile) +
                                     ": " + e.what());
      return out;
    }
  }
  try {
    // Found before the transaction: a view whose plan fails must not end it.
    out.relations = FindSecretColumns(conn);
    out.secrets_known = true;
    if (!may_shape && !RoleExists(conn, kAdHocRole)) {
      out.problem = AdHocUnavailable(
          "o papel " + Quoted(kAdHocRole) +
          " não existe, e o papel do servidor (" + Quoted(self.name) +
          ") não pode criá-lo. Rode db/roles/papeis.sql como administrador do "
          "banco de dados (veja o README).");
      return out;
    }
    Transaction step(conn);
    conn.Exec(kStepLock);
    if (may_shape) ShapeRole(conn, password, self.superuser);
    GrantColumns(conn, out.relations);
    step.Commit();
    out.problem = RoleProblem(conn, kAdHocRole, out.relations);
  } catch (const SqlError& e) {
    if (e.IsConnectionLoss()) throw;
    out.problem =
        AdHocUnavailable("os direitos do papel " + Quoted(kAdHocRole) +
                         " não puderam ser ajustados: " + e.what());
  }
  return out;
}

// The value of a connection-string keyword, quoted as libpq reads it.
std::string ConninfoValue(std::string_view value) {
  std::string quoted = "'";
  for (char c : value) {
    if (c == '\\' || c == '\'') quoted += '\\';
    quoted += c;
  }
  return quoted + "'";
}

}  // namespace

std::string AdHocUnavailable(std::string_view why) {
  return "Consultas SQL avulsas (/consulta_sql.asp e arquivos .sql) "
         "indisponíveis: " +
         std::string(why);
}

SessionRole CurrentSessionRole(Connection& conn) {
  const Result r = conn.Exec(
      "SELECT rolname, rolsuper, rolcreaterole FROM pg_roles WHERE rolname = "
      "current_user");
  if (r.Rows() == 0) return {};
  return {std::string(r.Text(0, 0)), r.Text(0, 1) == "t", r.Text(0, 2) == "t"};
}

AdHocRoleResult PrepareAdHocRole(Connection& conn,
                                 const std::filesystem::path& folder) {
  bool configured = false;
  try {
    configured = ConfiguredConnection().has_value();
  } catch (const std::exception& e) {
    return {AdHocUnavailable(std::string("System.ini: ") + e.what())};
  }
  return {RunStep(conn, folder, configured).problem};
}

std::string ConninfoForRole(const Connection& conn, std::string_view user,
                            std::string_view password) {
  std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(
      PQconninfo(conn.handle()), &PQconninfoFree);
  std::string conninfo;
  const auto add = [&conninfo](std::string_view keyword,
                               std::string_view value) {
    if (!conninfo.empty()) conninfo += ' ';
    conninfo += std::string(keyword) + "=" + ConninfoValue(value);
  };
  for (const PQconninfoOption* o = options.get();
       o != nullptr && o->keyword != nullptr; ++o) {
    const std::string_view keyword = o->keyword;
    if (o->val == nullptr || *o->val == '\0' || keyword == "user" ||
        keyword == "password" || keyword == "application_name" ||
        keyword == "fallback_application_name")
      continue;
    add(keyword, o->val);
  }
  add("user", user);
  add("password", password);
  return conninfo;
}

AdHocAccess ResolveAdHocAccess(Connection& main,
                               const std::filesystem::path& folder) {
  std::optional<std::string> configured;
  try {
    configured = ConfiguredConnection();
  } catch (const std::exception& e) {
    return {"", AdHocUnavailable(std::string("System.ini: ") + e.what())};
  }
  StepOutcome step = RunStep(main, folder, configured.has_value());
  // Without the secret columns no role can be checked.
  if (!step.secrets_known) return {"", step.problem};
  AdHocAccess access;
  if (configured) {
    try {
      access.conninfo = ResolveConnectionString(*configured);
    } catch (const std::exception& e) {
      return {"", AdHocUnavailable(
                      "[" + std::string(kAdHocSection) +
                      "] ConnectionString do System.ini: " + e.what())};
    }
  } else {
    if (!step.problem.empty()) return {"", step.problem};
    std::string password;
    try {
      password =
          base::ReadSecureValue(kAdHocPasswordKey, "", SecureFile(folder));
    } catch (const std::exception& e) {
      return {"", AdHocUnavailable(e.what())};
    }
    if (password.empty())
      return {"", AdHocUnavailable(
                      "a senha do papel " + Quoted(kAdHocRole) +
                      " não está guardada em " +
                      std::string(base::kSecureSettingsFile) +
                      ", e o papel do servidor não pode defini-la. Informe a "
                      "conexão em [" +
                      std::string(kAdHocSection) +
                      "] ConnectionString do System.ini.")};
    access.conninfo = ConninfoForRole(main, kAdHocRole, password);
  }
  // One session as the role, to know whom the string logs in as.
  std::string user;
  try {
    ConnectOptions options;
    options.connect_timeout_seconds = 10;
    Connection probe(access.conninfo, options);
    user = std::string(probe.Exec("SELECT current_user").Text(0, 0));
  } catch (const SqlError& e) {
    return {"",
            AdHocUnavailable(
                std::string("não foi possível conectar para as consultas: ") +
                e.what())};
  }
  try {
    access.problem = RoleProblem(main, user, step.relations);
  } catch (const SqlError& e) {
    if (e.IsConnectionLoss()) throw;
    access.problem = AdHocUnavailable(e.what());
  }
  if (!access.problem.empty()) access.conninfo.clear();
  return access;
}

}  // namespace varlo::db
