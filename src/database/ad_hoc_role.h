// The role the ad-hoc queries ("/consulta_sql.asp", stored ".sql" files)
// run as, and how their connections are made.
//
// The role "varlo_consulta" logs in, is no superuser and a member of no
// role, has a connection limit, a statement time-out and read-only
// transactions set on it, and may read every column of the database's own
// tables and views except the secret ones (database/secret_columns.h). Its
// rights are column rights: the table's right is revoked first.
//
// The role step makes it so as far as the server's own role may:
//   - a superuser (or a role that may create roles) creates the role when
//     missing, sets its attributes, settings and password, ends its
//     memberships and lets it use the schemas;
//   - any role then grants the column rights on what it owns or holds with
//     grant option (the administrator's db/roles script makes the role and
//     gives the server's role that option).
// The password is generated once and kept in configSecure.ini of the
// current folder under "senhaconsultas". A deployment may name the ad-hoc
// connection itself in System.ini (program folder):
//
//   [ConsultasAdHoc]
//   ConnectionString=<libpq connection string>, or FILE NAME=<file holding it>
//
// and then its password is left alone.
//
// Every function runs on the connection it is given, which must not be in
// use elsewhere meanwhile (at start-up before the server is active, or in
// the request order). Secrets never reach the log: the connection string
// holds a password.
#ifndef VARLO_DATABASE_AD_HOC_ROLE_H_
#define VARLO_DATABASE_AD_HOC_ROLE_H_

#include <filesystem>
#include <string>
#include <string_view>

#include "database/pg.h"

namespace varlo::db {

inline constexpr std::string_view kAdHocRole = "varlo_consulta";
inline constexpr std::string_view kAdHocPasswordKey = "senhaconsultas";
inline constexpr std::string_view kAdHocSection = "ConsultasAdHoc";
// Set on the role: the longest statement and the most sessions at once.
inline constexpr std::string_view kAdHocStatementTimeout = "30s";
inline constexpr int kAdHocConnectionLimit = 10;

// The role of a session (current_user) and what it may do to roles.
struct SessionRole {
  std::string name;
  bool superuser = false;
  bool create_role = false;  // CREATEROLE: may create roles and set passwords
};

// Throws SqlError on failure.
SessionRole CurrentSessionRole(Connection& conn);

// The outcome of the role step. `problem` is empty when the role is ready
// to be used; otherwise it says why not, in Portuguese, for the operator.
struct AdHocRoleResult {
  std::string problem;
  bool ready() const { return problem.empty(); }
};

// The role step on the server's connection. `folder` holds configSecure.ini
// (the current folder). Never throws for a refused right or an unsafe role
// (that is the problem it answers); throws SqlError when the connection is
// lost.
AdHocRoleResult PrepareAdHocRole(Connection& conn,
                                 const std::filesystem::path& folder);

// The operator's message that ad-hoc queries cannot run, and `why`.
std::string AdHocUnavailable(std::string_view why);

// How ad-hoc connections are made: `conninfo` (it holds a password: never
// log it), or, when none can be made, `problem` in Portuguese.
struct AdHocAccess {
  std::string conninfo;
  std::string problem;
  bool available() const { return !conninfo.empty(); }
};

// The role step, then the connection: [ConsultasAdHoc] ConnectionString of
// System.ini when set, otherwise the main connection's parameters with the
// role's name and its stored password. One session is opened with it and
// checked (not a superuser, a member of no role, no secret column readable)
// before it is given out. Throws SqlError when the main connection is lost.
AdHocAccess ResolveAdHocAccess(Connection& main,
                               const std::filesystem::path& folder);

// The connection string of `conn`'s own parameters (as libpq parsed them),
// with `user` and `password` in place of its own and without its
// application name.
std::string ConninfoForRole(const Connection& conn, std::string_view user,
                            std::string_view password);

}  // namespace varlo::db

#endif  // VARLO_DATABASE_AD_HOC_ROLE_H_
