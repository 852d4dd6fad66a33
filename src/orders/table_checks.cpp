#include "orders/table_checks.h"

#include <string>

#include "command/result_rows.h"
#include "encoding/dataset_json.h"
#include "orders/service_checks.h"

namespace varlo::orders {
namespace {

// A decimal of the bill written as the handheld shows it: "R$ " and two
// decimals with a decimal comma.
std::string Reais(std::string_view expression) {
  return "'R$ ' || replace((" + std::string(expression) +
         ")::numeric(10,2)::text, '.', ',')";
}

// Runs "SELECT <columns> FROM" the bill lines of the service (every kind,
// alias c) followed by `rest`.
db::Result BillLines(db::Connection& conn, std::string_view columns,
                     std::string_view rest, int unidade, int atendimento) {
  return conn.Exec(
      "SELECT " + std::string(columns) +
          " FROM dbo.\"fn_PALM_Pedido_CheckStatus\"($1::integer, $2::integer, "
          "true, true) c " +
          std::string(rest),
      {db::P(unidade), db::P(atendimento)});
}

void AnswerRows(std::string_view name, const db::Result& rows,
                command::Answer& answer) {
  if (rows.Rows() > 0)
    answer.SetBytes(encoding::DataSetToJson(name, command::ResultRows(rows)));
}

}  // namespace

void AtendAberto(command::CommandContext& ctx, int unidade, int atendimento,
                 command::Answer& answer) {
  answer.SetText("2");
  db::Connection& conn = ctx.Conn();
  if (!AtendimentoExiste(conn, unidade, atendimento)) return;
  answer.SetText(AtendimentoAberto(conn, unidade, atendimento) ? "1" : "0");
}

void AtendCheckPerm(command::CommandContext& ctx, int unidade, int atendimento,
                    command::Answer& answer) {
  answer.SetText(AtendimentoCheckTempo(ctx.Conn(), unidade, atendimento));
}

void AtendCheckStatus(command::CommandContext& ctx, int unidade,
                      int atendimento, bool envelope, command::Answer& answer) {
  db::Connection& conn = ctx.Conn();
  answer.SetText("");
  answer.SetText(AtendimentoCheckStatus(
      conn, unidade, atendimento,
      envelope ? StatusForm::kEnvelope : StatusForm::kPlain));
}

void AtendCheckItens(command::CommandContext& ctx, int unidade, int atendimento,
                     command::Answer& answer) {
  db::Connection& conn = ctx.Conn();
  answer.SetText("");
  const db::Result rows = BillLines(
      conn,
      "c.\"Codigo\" AS \"ProdutoID\", c.\"Descricao\" AS \"ProdutoNome\", " +
          Reais("c.\"Total\" / NULLIF(c.\"Qde\", 0)") +
          " AS \"ProdutoPreco\", "
          "replace(c.\"Qde\"::numeric(10,2)::text, '.', ',') AS \"Qtd\", "
          "c.\"UN\" AS \"UN\", " +
          Reais("c.\"Total\"") + " AS \"Total\"",
      "WHERE c.\"Tipo\" = 'P'", unidade, atendimento);
  AnswerRows("AtendCheckItens_DataSet", rows, answer);
}

void AtendCheckTotal(command::CommandContext& ctx, int unidade, int atendimento,
                     command::Answer& answer) {
  db::Connection& conn = ctx.Conn();
  answer.SetText("");
  // The "T" rows hold the products and the "C" rows the service charge, so
  // the bill is their sum.
  const std::string products =
      "sum(c.\"Total\") FILTER (WHERE c.\"Tipo\" = 'T')";
  const std::string charge = "sum(c.\"Total\") FILTER (WHERE c.\"Tipo\" = 'C')";
  const db::Result rows = BillLines(
      conn,
      "COALESCE(bool_or(c.\"Tipo\" = 'P' AND c.\"Qde\" > 0), false) AS "
      "\"TemItens\", " +
          Reais(products) + " AS \"SubTotal\", CASE WHEN " + charge +
          " > 0 THEN " + Reais(charge) + " ELSE '-' END AS \"Comissao\", " +
          Reais(products + " + COALESCE(" + charge + ", 0)") + " AS \"Total\"",
      "", unidade, atendimento);
  AnswerRows("AtendCheckTotal_DataSet", rows, answer);
}

void ContaCheckTotais(command::CommandContext& ctx, int unidade,
                      int atendimento, bool envelope, command::Answer& answer) {
  db::Connection& conn = ctx.Conn();
  answer.SetText("");
  if (envelope) {
    const db::Result rows = BillLines(
        conn,
        "\"Tipo\", \"Codigo\", \"Descricao\", \"Qde\", \"UN\" AS \"Un\", "
        "\"Total\"",
        "", unidade, atendimento);
    answer.SetBytes(encoding::DataSetToJson("ContaTotais_DataSet",
                                            command::ResultRows(rows)));
    return;
  }
  const db::Result rows =
      BillLines(conn, "\"Linha\"", "", unidade, atendimento);
  std::string lines;
  for (int r = 0; r < rows.Rows(); ++r) {
    lines += rows.Text(r, 0);
    lines += '\n';
  }
  answer.SetText(std::move(lines));
}

}  // namespace varlo::orders
