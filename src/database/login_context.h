// Who is logged in, and where; kept for the life of the process.
//
// Not thread-safe; written by start-up only, read-only afterwards.
#ifndef VARLO_DATABASE_LOGIN_CONTEXT_H_
#define VARLO_DATABASE_LOGIN_CONTEXT_H_

#include <cstdint>
#include <string>

namespace varlo::db {

struct LoginContext {
  std::string user;      // operator user name as given
  std::string password;  // scrambled form (as "/P:" takes it)
  int code = 0;          // "Fornecedores"."Código"
  std::string name;      // "Fornecedores"."Nome"
  std::string nickname;  // "Fornecedores"."Apelido"
  // Bit 2^r for each rule r (1 to 62) granted to the operator.
  std::uint64_t rights = 0;
  bool admin_name = false;        // the user name is "ADMIN" (any case)
  bool admin_rule = false;        // named "ADMIN" or granted rule 1
  std::string computer_override;  // the "/C:" value
  int computer_code = 0;          // "Computadores"."Código"
  int connection_code = 0;        // "Conexões"."Código" of this session
  int local_unit = 0;             // 0 when the database is not replicated
  std::string computer_name;      // this computer's name (15 characters)
  bool logged_in = false;
};

}  // namespace varlo::db

#endif  // VARLO_DATABASE_LOGIN_CONTEXT_H_
