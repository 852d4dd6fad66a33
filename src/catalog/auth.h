// Waiter log-in on a handheld, the manager check of a named right, and the
// waiter's app permissions. These commands only read the point-of-sale
// database; user names and passwords reach it as bound parameters, so a
// name holding a quote is just a name.
//
// The three commands that check a password ("/auth.asp", "/auth2.asp",
// "/usuario/validar.asp") tell CommandContext::password_throttle whether it
// was right, for the request's remote address, and hold their answer back
// as long as the throttle says (kPasswordGuessing): the bytes do not change,
// the request order does not wait.
//
// Not thread-safe: runs inside the request order.
#ifndef VARLO_CATALOG_AUTH_H_
#define VARLO_CATALOG_AUTH_H_

#include <chrono>
#include <string>
#include <string_view>

#include "base/login_throttle.h"
#include "database/pg.h"
#include "command/answer.h"
#include "command/command_context.h"

namespace varlo::catalog {

// How the log-in commands slow down password guessing: five wrong
// passwords from one address within a minute are answered at once; each
// further answer to that address waits 1 s, doubling up to 30 s, behind the
// answers to it already waiting.
inline constexpr base::LoginThrottle::Policy kPasswordGuessing{
    .free_failures = 5,
    .window = std::chrono::minutes(1),
    .first_pause = std::chrono::seconds(1),
    .longest_pause = std::chrono::seconds(30),
    .queue = true};

// Answer of "/auth2.asp" when anything fails.
inline constexpr std::string_view kAuth2Refused =
    "{\"DataSetName\":\"Auth_DataSet\",\"DataSetCount\":1,\"IsUser\":\"N\","
    "\"IsAdmin\":\"N\",\"AdministraRelacionamento\":\"N\",\"UserId\":\"0\"}";

// "S" when the person whose Código is `user_id` (decimal text) administers
// the customer-relationship features, "N" otherwise: a missing person, a
// NULL flag, a text that is not a number and every database error included.
// Never throws.
std::string AdminRelationshipFlag(db::Connection& conn,
                                  std::string_view user_id);

// The id of the active person `person_id` whose stored password is the
// scrambled form of `password` (the first 20 characters of the password,
// compared on the first 20 characters of its scrambled form); 0 when there
// is none. Throws SqlError on a database error.
int CheckPassword(db::Connection& conn, int person_id,
                  std::string_view password);

// True when the person holds the right named `right` (its first 240
// characters, letter case ignored): through an active grant of rule 1, which
// holds every right, or through an active grant of an active rule that holds
// the right actively. Throws SqlError on a database error.
bool CheckRight(db::Connection& conn, int person_id, std::string_view right);

// "/auth.asp?user=<name>&pass=<stored password>[&json=<switch>]": "1<id>" for
// an administrator, "0<id>" for another user, "**" when refused; with the
// switch on, the flag envelope "Auth_DataSet" with IsAdmin,
// AdministraRelacionamento and UserId instead. Without the stored-password
// log-in (CommandContext::stored_password_login) every password is refused,
// unchecked. Throws SqlError on a database error (the frame's default answer
// goes out).
void Auth(command::CommandContext& ctx, const std::string& user,
          const std::string& password, bool json, command::Answer& answer);

// "/auth2.asp?user=<name>&pass=<password>": the envelope "Auth_DataSet" with
// IsUser, IsAdmin, AdministraRelacionamento and UserId; kAuth2Refused when
// anything fails, the database connection included. Never throws.
void Auth2(command::CommandContext& ctx, const std::string& user,
           const std::string& password, command::Answer& answer);

// "/usuario/validar.asp?<pack>": the pack's last record names the person
// ("Usuario"), the plain password ("Senha") and the right ("Chave").
// Answers "True" when the password is the person's and the person holds the
// right, "False" otherwise. Writes the pack trace "json_pack.txt" (secrets
// masked) in the current folder. Throws when the pack cannot be traced or
// read, has no record or a record lacks a member, and SqlError on a database
// error; the frame's default answer then goes out.
void UsuarioValidar(command::CommandContext& ctx, const std::string& pack,
                    command::Answer& answer);

// "/permissoes.asp?user=<name>": the flag envelope "Permissoes_DataSet" with
// P001 to P014, each "True" when one of the person's rules grants it. The
// all-"False" envelope is in place before the query runs, so a database
// error (thrown as SqlError) or an unknown name answers it.
void Permissoes(command::CommandContext& ctx, const std::string& user,
                command::Answer& answer);

}  // namespace varlo::catalog

#endif  // VARLO_CATALOG_AUTH_H_
