/*
 * Logs the operator in at start-up and fills the shared LoginContext. LogIn applies the "/C:"
 * profile, tries the operator named at start, and otherwise asks through the prompt up to three
 * times. Before each typed login as ADMIN it creates or repairs the first administrator. Verify
 * does every check and fills the context only when all pass. Refusals are shown as errors and
 * thrown as StartupStepFailed with kLoginRefused. LogInAgain repeats Verify with the stored
 * operator and computer.
 */
#include "database/operator_login.h"

#include <cstdint>
#include <cstdlib>

#include "base/integer_text.h"
#include "base/scramble.h"
#include "base/text.h"
#include "database/key_allocator.h"

namespace varlo::db {
namespace {

constexpr char kInvalidPassword[] = "Senha inválida.";
constexpr char kOneSystemPerProfile[] =
    "Desculpe, só é permitido conectar-se a um sistema por perfil.";
constexpr char kNoOperator[] =
    "Nenhum operador para entrar no sistema: informe /U: com /P: ou /K: na "
    "linha de comando, ou Usuario e Senha da seção [Operador] do System.ini.";
constexpr char kLoginCancelled[] = "Login cancelado pelo operador.";
constexpr int kAttempts = 3;

// Equal without regard to the case of a to z and of the Latin-1 letters
// (À to Þ against à to þ), as the point-of-sale database compares names and
// passwords.
bool SameFolded(std::string_view a, std::string_view b) {
  return base::LowerLatin(a) == base::LowerLatin(b);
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
    // A blank resets the mode before the check, so the blank itself is always copied.
    if (c == ' ') mode = kAlways;
    if (mode == kAlways || (mode == kSingular && n == 1) ||
        (mode == kPlural && n != 1))
      out += c;
  }
  return out;
}

// A whole number the database wrote; 0 for NULL read as "".
int ToInt(std::string_view text) { return base::ParseInt(text).value_or(0); }

}  // namespace

void OperatorLogin::LogInAgain() {
  LoginContext& login = deps_.login;
  // Reuses the stored user, password and computer code, so no prompt is offered on this run.
  if (auto refusal = Verify(login.user, login.password, login.computer_code)) {
    Show(*refusal);
    Refuse(*refusal);
  }
}

void OperatorLogin::LogIn() {
  LoginContext& login = deps_.login;
  // A "/C:" profile that is not found clears the named operator, so the login falls through to the
  // prompt.
  if (!ApplyComputerOverride()) {
    login.user.clear();
    login.password.clear();
  }
  std::string message;
  if (!login.user.empty()) {
    auto refusal = Verify(login.user, login.password, login.computer_code);
    if (!refusal) return;
    message = *refusal;
    Show(message);
  }
  // Without a prompt, a refused named login is refused with its own message. With no named
  // operator at all, the refusal is kNoOperator.
  if (!deps_.prompt) {
    if (message.empty()) {
      message = kNoOperator;
      Show(message);
    }
    Refuse(message);
  }
  const std::vector<LoginProfile> profiles = Profiles();
  for (int attempt = 1;; ++attempt) {
    const std::optional<LoginAnswer> answer = deps_.prompt(message, profiles);
    if (!answer) {
      Show(kLoginCancelled);
      Refuse(kLoginCancelled);
    }
    const std::string user(base::TrimBlanks(answer->user));
    // The typed password is scrambled twice with an empty key before Verify, the same call Verify
    // and EnsureFirstAdministrator apply to passwords.
    const std::string password = base::ScrambleTwice(answer->password, "");
    int computer = login.computer_code;
    // The computer changes only when the chosen profile is one of the listed codes. A profile of
    // 0, or any unlisted code, keeps this computer.
    for (const LoginProfile& p : profiles)
      if (p.code == answer->profile) computer = p.code;
    EnsureFirstAdministrator(user);
    const auto refusal = Verify(user, password, computer);
    if (!refusal) {
      // The computer code is stored only after a successful login, so refused attempts never
      // change it.
      login.computer_code = computer;
      return;
    }
    message = *refusal;
    // On the third refusal the not-enabled sentence is added and the login ends. Earlier refusals
    // are shown and passed to the next prompt.
    if (attempt == kAttempts) {
      message +=
          "\r\n\r\nDesculpe, '" + user + "' não é um usuário habilitado.";
      Show(message);
      Refuse(message);
    }
    Show(message);
  }
}

std::vector<LoginProfile> OperatorLogin::Profiles() {
  const ComputerRows rows = deps_.registry.ThisComputer();
  const Result r = deps_.statements.Run(
      "SELECT \"Código\", COALESCE(\"Descrição\", '') FROM \"Computadores\" "
      "WHERE " + rows.Where() + " ORDER BY \"Descrição\"",
      rows.Params());
  std::vector<LoginProfile> profiles;
  for (int i = 0; i < r.Rows(); ++i)
    profiles.push_back({ToInt(r.Text(i, 0)), std::string(r.Text(i, 1))});
  return profiles;
}

bool OperatorLogin::ApplyComputerOverride() {
  LoginContext& login = deps_.login;
  if (login.computer_override.empty()) return true;
  const ComputerRows rows = deps_.registry.ThisComputer();
  std::string description = login.computer_override;
  // A "." stands for this computer's own description, taken from its lowest-coded row. With no row
  // the description is empty, which then finds no match.
  if (description == ".") {
    const Result own = deps_.statements.Run(
        "SELECT COALESCE(\"Descrição\", '') FROM \"Computadores\" WHERE " +
            rows.Where() + " ORDER BY \"Código\" LIMIT 1",
        rows.Params());
    description = own.Rows() > 0 ? std::string(own.Text(0, 0)) : std::string();
  }
  std::vector<Param> params = rows.Params();
  // The description is pushed after the row parameters, matching the placeholder that NextParam
  // returns.
  params.push_back(P(description));
  const Result found = deps_.statements.Run(
      "SELECT \"Código\" FROM \"Computadores\" WHERE " + rows.Where() +
          " AND upper(\"Descrição\") = upper(" + rows.NextParam() + ")",
      params);
  // Exactly one matching row with a positive code is required. None, several, or code 0 make the
  // override fail.
  if (found.Rows() != 1 || ToInt(found.Text(0, 0)) <= 0) return false;
  login.computer_code = ToInt(found.Text(0, 0));
  return true;
}

std::optional<std::string> OperatorLogin::Verify(const std::string& user,
                                                 const std::string& password,
                                                 int computer_code) {
  LoginContext& login = deps_.login;
  Result person;
  try {
    // The person is read straight from the connection, so a SqlError reaches the handler below.
    // The restart routine runs when one is set; otherwise the error is rethrown.
    person = deps_.statements.conn().Exec(
        "SELECT \"Código\", COALESCE(\"Nome\", ''), COALESCE(\"Apelido\", ''), "
        "COALESCE(\"Ativo\", false), COALESCE(\"Senha\", ''), "
        "COALESCE(\"ConexõesAutorizadas\", 0) FROM \"Fornecedores\" "
        "WHERE upper(\"Nome\") = upper($1) AND \"Usuário\" "
        "ORDER BY \"Código\" LIMIT 1",
        {P(user)});
  } catch (const SqlError&) {
    // The person table cannot be read: the connection is in doubt.
    if (deps_.restart) {
      deps_.restart(user, password);
      throw StartupEnded(StartupEnded::Reason::kRestarted,
                         "Login: reinício após falha ao ler \"Fornecedores\"");
    }
    throw;
  }
  // SQL upper() finds the row, but the name is checked again with the Latin-1 folding. A row that
  // upper() matched but the folding does not is refused as not a user.
  if (person.Rows() == 0 || !SameFolded(person.Text(0, 1), user))
    return "Desculpe, '" + user + "' não é um usuário do sistema.";
  if (person.Text(0, 3) != "t")
    return "Desculpe, o usuário '" + user + "' está inativo.";
  // Both sides are scrambled twice with an empty key before the folded comparison.
  if (!SameFolded(base::ScrambleTwice(password, ""),
                  base::ScrambleTwice(person.Text(0, 4), "")))
    return kInvalidPassword;

  const int code = ToInt(person.Text(0, 0));
  const int own = login.connection_code;
  // The computer's own setting wins over computer 0's, because the rows are sorted by computer in
  // descending order and only the first is taken.
  const Result config = deps_.statements.Run(
      "SELECT COALESCE(\"ValorString\", ''), \"ValorReal\" FROM "
      "\"Computadores_Configs\" WHERE \"Computador\" IN ($1, 0) AND "
      "upper(\"Chave\") = upper($2) ORDER BY \"Computador\" DESC LIMIT 1",
      {P(computer_code), P("\\CONFIGURAÇÕES\\UmSistemaPorPerfil")});
  // One system per profile is on when no setting row exists. A non-blank text decides by
  // IsYesWord; otherwise a non-null number decides by being nonzero.
  bool one_per_profile = true;
  if (config.Rows() > 0) {
    const std::string_view text = base::TrimBlanks(config.Text(0, 0));
    if (!text.empty())
      one_per_profile = base::IsYesWord(text);
    else if (!config.IsNull(0, 1))
      one_per_profile = std::atof(std::string(config.Text(0, 1)).c_str()) != 0;
  }
  if (one_per_profile) {
    // Any live session on the same computer, other than this session's own connection, refuses the
    // login.
    for (const LiveConnection& live : deps_.registry.LiveConnections())
      if (live.computer == computer_code && live.code != own)
        return kOneSystemPerProfile;
  }
  const int authorized = ToInt(person.Text(0, 5));
  // A limit of 0 or less means no limit. For example, with a limit of 2 and two other live
  // sessions of the same person, count reaches 2 and the login is refused.
  if (authorized > 0) {
    int count = 0;
    for (const LiveConnection& live : deps_.registry.LiveConnections())
      if (live.user == code && live.code != own) ++count;
    if (count >= authorized)
      return "Desculpe, \"" + user +
             Plural(
                 "\" você pode ter no máximo %c conex+ão*ões simultânea*s no "
                 "sistema.",
                 authorized);
  }

  const Result rules = deps_.statements.Run(
      "SELECT \"Regra\" FROM \"Fornecedores_Regras\" WHERE \"Fornecedor\" = $1 "
      "AND (COALESCE(\"Status\", 0) & 1) = 0",
      {P(code)});
  login.rights = 0;
  bool rule_one = false;
  for (int i = 0; i < rules.Rows(); ++i) {
    const int r = ToInt(rules.Text(i, 0));
    // Rule r sets bit 2^r, so rule 3 adds 8. Rules outside 1 to 62 grant no bit, but rule 1 still
    // marks the operator as administrator.
    if (r >= 1 && r <= 62) login.rights |= std::uint64_t{1} << r;
    if (r == 1) rule_one = true;
  }
  // The context is filled only here, after every check has passed, so a refused login leaves the
  // previous operator in place.
  login.user = user;
  login.password = password;
  login.code = code;
  login.name = person.Text(0, 1);
  login.nickname = person.Text(0, 2);
  login.admin_name = base::SameTextNoCase(user, "ADMIN");
  login.admin_rule = login.admin_name || rule_one;
  login.logged_in = true;
  return std::nullopt;
}

void OperatorLogin::EnsureFirstAdministrator(const std::string& user) {
  if (!base::SameTextNoCase(user, "ADMIN")) return;
  StartupStatements& sql = deps_.statements;
  const Result admin = sql.Run(
      "SELECT \"Código\", COALESCE(\"Usuário\", false) FROM \"Fornecedores\" "
      "WHERE upper(\"Nome\") = 'ADMIN' ORDER BY \"Código\" LIMIT 1");
  int code = 0;
  // With no ADMIN row, one is created with a newly allocated code, marked as a user, and given the
  // scrambled installation password.
  if (admin.Rows() == 0) {
    // Without an installation password there is no first administrator: an
    // ADMIN with an empty password would let anybody in.
    if (deps_.initial_admin_password.empty()) return;
    code = AllocateKey(sql.conn(), "Fornecedores", "Código");
    sql.Run(
        "INSERT INTO \"Fornecedores\" (\"Código\", \"Nome\", "
        "\"DataDaInclusão\", \"DataDeEdição\", \"Ativo\", \"Usuário\", "
        "\"Senha\") VALUES ($1, 'ADMIN', LOCALTIMESTAMP, LOCALTIMESTAMP, "
        "true, true, $2)",
        {P(code), P(base::ScrambleTwice(deps_.initial_admin_password, ""))});
  } else {
    code = ToInt(admin.Text(0, 0));
    // An existing ADMIN row that is not marked as a user gets marked as one.
    if (admin.Text(0, 1) != "t")
      sql.Run(
          "UPDATE \"Fornecedores\" SET \"Usuário\" = true WHERE \"Código\" = "
          "$1",
          {P(code)});
  }
  // Rule 1 is granted when missing, first creating rule 1 in "Regras" if it does not exist, so the
  // grant has a rule to refer to.
  if (sql.Run("SELECT 1 FROM \"Fornecedores_Regras\" WHERE \"Fornecedor\" = "
              "$1 AND \"Regra\" = 1",
              {P(code)})
          .Rows() == 0) {
    sql.Run(
        "INSERT INTO \"Regras\" (\"Código\", \"Descrição\") SELECT 1, "
        "'ADMINISTRADORES' WHERE NOT EXISTS (SELECT 1 FROM \"Regras\" WHERE "
        "\"Código\" = 1)");
    sql.Run(
        "INSERT INTO \"Fornecedores_Regras\" (\"Fornecedor\", \"Regra\") "
        "VALUES ($1, 1)",
        {P(code)});
  }
}

void OperatorLogin::Refuse(const std::string& message) {
  // MainSession::Start passes this on to FailStartup with the login-refused reason.
  throw StartupStepFailed(StartupEnded::Reason::kLoginRefused, message);
}

void OperatorLogin::Show(const std::string& message) {
  // Every login message is shown as an error kind.
  if (deps_.show) deps_.show(MessageKind::kError, message);
}

}  // namespace varlo::db
