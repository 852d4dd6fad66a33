#include "orders/service_checks.h"

#include "database/result_value.h"
#include "encoding/answer_shapes.h"

namespace varlo::orders {
namespace {

// The first row's first column as text; "" without a row or for NULL.
std::string FirstText(const db::Result& r) {
  return std::string(db::OptionalText(r).value_or(""));
}

bool FirstIsTrue(const db::Result& r) { return db::OptionalText(r) == "t"; }

}  // namespace

bool AtendimentoExiste(db::Connection& conn, int unidade, int atendimento) {
  return FirstIsTrue(conn.Exec(
      "SELECT count(*) > 0 AS \"Existe\" FROM dbo.\"vw_PALM_Cg_Atendimentos\" "
      "WHERE \"Unidade\" = $1::integer AND \"Atendimento\" = $2::integer",
      {db::P(unidade), db::P(atendimento)}));
}

bool AtendimentoAberto(db::Connection& conn, int unidade, int atendimento) {
  return FirstIsTrue(conn.Exec(
      "SELECT dbo.\"fn_PALM_AtendimentoAberto\"($1::integer, $2::integer) "
      "AS \"Aberto\"",
      {db::P(unidade), db::P(atendimento)}));
}

std::string AtendimentoCheckTempo(db::Connection& conn, int unidade,
                                  int atendimento) {
  return FirstText(
      conn.Exec("SELECT \"Linha\" FROM "
                "dbo.\"fn_PALM_Atendimento_CheckTempo\"($1::integer, "
                "$2::integer)",
                {db::P(unidade), db::P(atendimento)}));
}

std::string AtendimentoCheckStatus(db::Connection& conn, int unidade,
                                   int atendimento, StatusForm form) {
  if (form == StatusForm::kPlain) {
    return FirstText(conn.Exec(
        "SELECT \"Linha\" FROM dbo.\"fn_PALM_Atendimento_CheckStatus\"("
        "$1::integer, $2::integer)",
        {db::P(unidade), db::P(atendimento)}));
  }
  const db::Result r = conn.Exec(
      "SELECT \"Status\", \"Mensagem\" FROM "
      "dbo.\"fn_PALM_Atendimento_CheckStatus\"($1::integer, $2::integer)",
      {db::P(unidade), db::P(atendimento)});
  if (r.Rows() == 0) {
    return encoding::StatusEnvelope(
        "AtendCheckStatus_DataSet", "999",
        "Erro, não é possível checar o atendimento.");
  }
  return encoding::StatusEnvelope("AtendCheckStatus_DataSet", r.Text(0, 0),
                                  r.Text(0, 1));
}

}  // namespace varlo::orders
