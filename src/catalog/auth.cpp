#include "catalog/auth.h"

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "command/pack_trace.h"
#include "database/result_value.h"
#include "encoding/answer_shapes.h"
#include "encoding/json_pack.h"

namespace varlo::catalog {
namespace {

constexpr int kPermissionCount = 14;
// fn_Autenticar adds this to the id of an administrator.
constexpr long long kAdminOffset = 9000000;

// "001" .. "014".
std::string PermissionNumber(int n) {
  char digits[4];
  std::snprintf(digits, sizeof digits, "%03d", n);
  return digits;
}

// One row with the columns P001 .. P014: 1 when one of the rules of the
// person named $1 grants the permission, else 0.
std::string PermissionsQuery() {
  std::string sql = "SELECT ";
  for (int n = 1; n <= kPermissionCount; ++n) {
    const std::string number = PermissionNumber(n);
    if (n > 1) sql += ", ";
    sql += "COALESCE(MAX(COALESCE(r.\"MobilePermissao" + number +
           "\"::integer, 0)), 0) AS \"P" + number + "\"";
  }
  sql +=
      " FROM dbo.\"Regras\" r"
      " JOIN dbo.\"Fornecedores_Regras\" fr ON fr.\"Regra\" = r.\"Código\""
      " JOIN dbo.\"Fornecedores\" f ON f.\"Código\" = fr.\"Fornecedor\""
      " WHERE upper(f.\"Nome\") = upper($1)";
  return sql;
}

// The permission envelope; a flag is "True" where `granted` holds "1".
std::string PermissionsEnvelope(const db::Result* granted) {
  std::vector<std::string> names;
  std::vector<encoding::TextMember> members;
  names.reserve(kPermissionCount);
  for (int n = 1; n <= kPermissionCount; ++n)
    names.push_back("P" + PermissionNumber(n));
  for (int n = 0; n < kPermissionCount; ++n) {
    const bool on = granted != nullptr && granted->Text(0, n) == "1";
    members.emplace_back(names[static_cast<std::size_t>(n)],
                         on ? "True" : "False");
  }
  return encoding::FlagEnvelope("Permissoes_DataSet", members);
}

// Tells the throttle whether the request's peer gave a right password, and
// holds the answer back as long as the throttle says.
void NotePassword(const command::CommandContext& ctx, bool right,
                  command::Answer& answer) {
  if (ctx.password_throttle == nullptr || ctx.request == nullptr) return;
  const std::string& address = ctx.request->remote_address;
  answer.SetHoldBack(right ? ctx.password_throttle->NoteSuccess(address)
                           : ctx.password_throttle->NoteFailure(address));
}

}  // namespace

std::string AdminRelationshipFlag(db::Connection& conn,
                                  std::string_view user_id) {
  // A missing person, a bad id or a failing query all mean "not an
  // administrator of the relationship features".
  try {
    const db::Result r = conn.Exec(
        "SELECT COALESCE((SELECT f.\"AdministraRelacionamento\" "
        "FROM dbo.\"Fornecedores\" f WHERE f.\"Código\" = $1::integer "
        "ORDER BY f.\"Código\" LIMIT 1), false) AS "
        "\"AdministraRelacionamento\"",
        {db::P(user_id)});
    return r.Rows() > 0 && r.Text(0, 0) == "t" ? "S" : "N";
  } catch (const std::exception&) {
    return "N";
  }
}

int CheckPassword(db::Connection& conn, int person_id,
                  std::string_view password) {
  const db::Result r = conn.Exec(
      "SELECT p.\"PessoaID\" FROM dbo.\"vwPessoas\" p "
      "WHERE p.\"senha\" = left(dbo.\"CriptoStr255\"(left($2::varchar, 20), "
      "''), 20) "
      "AND p.\"PessoaID\" = $1::integer AND p.\"Ativo\" "
      "ORDER BY p.\"PessoaID\" LIMIT 1",
      {db::P(person_id), db::P(password)});
  return db::OptionalInt(r).value_or(0);
}

bool CheckRight(db::Connection& conn, int person_id, std::string_view right) {
  const db::Result r = conn.Exec(
      "SELECT (EXISTS (SELECT 1 FROM dbo.\"vwUsuariosRegras\" u "
      "WHERE u.\"UsuarioID\" = $1::integer AND u.\"RegraID\" = 1 "
      "AND (COALESCE(u.\"Status\", 0) & 1) = 0) "
      "OR EXISTS (SELECT 1 FROM dbo.\"vwPessoasRegras\" p "
      "JOIN dbo.\"vwRegras\" r ON r.\"RegraID\" = p.\"RegraID\" "
      "JOIN dbo.\"vwRegrasDireitos\" d ON d.\"RegraID\" = p.\"RegraID\" "
      "WHERE p.\"PessoaID\" = $1::integer "
      "AND upper(d.\"Direito\") = upper(left($2::varchar, 240)) "
      "AND ((d.\"Status\" | r.\"Status\" | p.\"Status\") & 1) = 0)) "
      "AS \"Retorno\"",
      {db::P(person_id), db::P(right)});
  return r.Rows() > 0 && r.Text(0, 0) == "t";
}

void Auth(command::CommandContext& ctx, const std::string& user,
          const std::string& password, bool json, command::Answer& answer) {
  // With the stored-password log-in off, no stored form is right.
  long long code = 0;
  if (ctx.stored_password_login) {
    const db::Result r =
        ctx.Conn().Exec("SELECT dbo.\"fn_Autenticar\"($1, $2) AS \"Autenticado\"",
                        {db::P(user), db::P(password)});
    code = db::OptionalInteger(r).value_or(0);
  }
  if (code <= 0) {
    answer.SetText(json
                       ? encoding::FlagEnvelope(
                             "Auth_DataSet", {{"IsAdmin", "*"},
                                              {"AdministraRelacionamento", "N"},
                                              {"UserId", "*"}})
                       : "**");
    NotePassword(ctx, false, answer);
    return;
  }
  db::Connection& conn = ctx.Conn();
  const bool admin = code > kAdminOffset;
  const std::string id = std::to_string(admin ? code - kAdminOffset : code);
  const std::string flag = AdminRelationshipFlag(conn, id);
  const std::string_view admin_text = admin ? "1" : "0";
  answer.SetText(json ? encoding::FlagEnvelope(
                            "Auth_DataSet", {{"IsAdmin", admin_text},
                                             {"AdministraRelacionamento", flag},
                                             {"UserId", id}})
                      : std::string(admin_text) + id);
  NotePassword(ctx, true, answer);
}

void Auth2(command::CommandContext& ctx, const std::string& user,
           const std::string& password, command::Answer& answer) {
  // This command never fails: whatever goes wrong is a refused log-in.
  try {
    db::Connection& conn = ctx.Conn();
    const db::Result r = conn.Exec(
        "SELECT CASE WHEN a.\"Autenticado\" THEN 'S' ELSE 'N' END AS "
        "\"IsUser\", "
        "CASE WHEN a.\"Administrador\" THEN 'S' ELSE 'N' END AS \"IsAdmin\", "
        "a.\"UsuarioId\" AS \"UserID\" "
        "FROM dbo.\"fn_Autenticar3\"($1, $2) a",
        {db::P(user), db::P(password)});
    if (r.Rows() == 0) throw std::runtime_error("fn_Autenticar3 gave no row");
    const std::string user_id(r.Text(0, 2));
    const std::string flag = AdminRelationshipFlag(conn, user_id);
    answer.SetText(encoding::FlagEnvelope("Auth_DataSet",
                                          {{"IsUser", r.Text(0, 0)},
                                           {"IsAdmin", r.Text(0, 1)},
                                           {"AdministraRelacionamento", flag},
                                           {"UserId", user_id}},
                                          /*with_field_list=*/false));
    NotePassword(ctx, r.Text(0, 0) == "S", answer);
  } catch (const std::exception&) {
    // Nothing was learnt of the password: the throttle is not told.
    answer.SetText(std::string(kAuth2Refused));
  }
}

void UsuarioValidar(command::CommandContext& ctx, const std::string& pack,
                    command::Answer& answer) {
  command::WritePackTrace(pack);
  const encoding::JsonValue root = encoding::ReadJsonPack(pack);
  const auto records = encoding::PackRecords(root);
  if (records.empty())
    throw std::runtime_error("pacote de validação de usuário sem registros");
  int person = 0;
  std::string password;
  std::string right;
  // Every record is read, so a broken one fails the command; the last counts.
  for (const encoding::JsonValue& record : records) {
    person = encoding::PackInt(record, "Usuario");
    password = encoding::PackText(record, "Senha");
    right = encoding::PackText(record, "Chave");
  }
  db::Connection& conn = ctx.Conn();
  const int checked = CheckPassword(conn, person, password);
  answer.SetText(CheckRight(conn, checked, right) ? "True" : "False");
  NotePassword(ctx, checked != 0, answer);
}

void Permissoes(command::CommandContext& ctx, const std::string& user,
                command::Answer& answer) {
  answer.SetText(PermissionsEnvelope(nullptr));
  static const std::string kQuery = PermissionsQuery();
  const db::Result r = ctx.Conn().Exec(kQuery, {db::P(user)});
  if (r.Rows() > 0) answer.SetText(PermissionsEnvelope(&r));
}

}  // namespace varlo::catalog
