/*
 * Reads a service's bill and orders from the database and queues bill print requests. BillData
 * assembles one query from fixed pieces and adds a column for the JSON form. ContaJson and Pedidos
 * turn the rows into list envelopes, falling back to a fixed empty envelope when there are no rows
 * or the query fails. ContaEnv and ContaEnv2 share ContaImprimir, which checks that the service is
 * open before calling the print procedure and answers either its status line or a status envelope.
 */
#include "orders/bills.h"

#include <string_view>
#include <vector>

#include "base/log.h"
#include "command/parameter_list.h"
#include "command/result_rows.h"
#include "encoding/answer_shapes.h"
#include "encoding/dataset_json.h"
#include "orders/service_checks.h"

namespace varlo::orders {
namespace {

// The bill data of service $2 of unit $1; the last column is left out for
// the page.
constexpr std::string_view kBillData = R"sql(
WITH p AS (
  SELECT * FROM dbo."fn_PALM_Pedido_CheckStatus"($1::integer, $2::integer, true, true) c
  WHERE c."Tipo" = 'P'
), v AS (
  SELECT s.subtotal, s.comissao, (s.subtotal + s.comissao)::numeric(10,2) AS total
  FROM (SELECT (SELECT sum(p."Total") FROM p)::numeric(10,2) AS subtotal,
               dbo."fn_GetLancamentoComissaoVendedor"($2::integer, 0::smallint)::numeric(10,2)
                 AS comissao) s
), t AS (
  SELECT ct."Abertura" > '1900-01-01'::timestamp AS aberto, ct."Dias", ct."Horas",
         ct."Minutos", ct."Segundos"
  FROM dbo."fn_PALM_Atendimento_CheckTempo"($1::integer, $2::integer) ct
  LIMIT 1
), a AS (
  SELECT (SELECT x."Adiantamento" FROM dbo."fn_PALM_Adiantamentos"($1::integer, $2::integer) x)
           ::numeric(10,2) AS adiantamento,
         (SELECT x."Desconto" FROM dbo."fn_PALM_Desconto"($1::integer, $2::integer) x)
           ::numeric(10,2) AS desconto
), s AS (
  SELECT x."Status" AS status, x."Mensagem" AS mensagem
  FROM dbo."fn_PALM_Atendimento_CheckStatus"($1::integer, $2::integer) x
)
SELECT LOCALTIMESTAMP::timestamp(3) AS "DataHora",
       p."Codigo" AS "ProdutoID",
       upper(p."Descricao") AS "ProdutoNome",
       p."Qde" AS "Qtd",
       (p."Total" / NULLIF(p."Qde", 0))::numeric(10,2) AS "Preco",
       upper(p."UN") AS "Un",
       p."Total" AS "TotalUn",
       v.subtotal AS "Subtotal",
       v.comissao AS "Taxa",
       v.total AS "Total",
       t.aberto AS "Aberto",
       t."Dias", t."Horas", t."Minutos", t."Segundos",
       s.status AS "Status",
       (CASE WHEN t.aberto AND s.status = 0 THEN 'Atendimento em andamento'
             ELSE s.mensagem END)::varchar(2000) AS "Mensagem",
       dbo."fn_GetLancamentoAtendentes"($2::integer) AS "Atendentes",
       a.adiantamento AS "Adiantamento",
       a.desconto AS "Desconto",
       (v.total - a.adiantamento - a.desconto)::numeric(10,2) AS "TotalAPagar"
)sql";

// The select list ends at "TotalAPagar" with no trailing comma, so this piece carries its own
// leading comma and must go between kBillData and kBillDataFrom.
constexpr std::string_view kBillDataJsonColumn = ",\n       p.\"Atendimento\"";
// Every CTE but p is cross joined, so its values repeat on each product row, and an empty p or
// empty joined CTE gives no rows at all. Ordering by "Codigo" keeps the product lines in code
// order.
constexpr std::string_view kBillDataFrom = R"sql(
FROM p CROSS JOIN v CROSS JOIN t CROSS JOIN a CROSS JOIN s
ORDER BY p."Codigo"
)sql";

constexpr char kContaJsonEmpty[] =
    "{\"DataSetName\":\"ContaJSON_DataSet\",\"DataSetCount\":0,"
    "\"DataFieldList\":[]}";

constexpr char kNotOpen[] = "O atendimento ainda não foi aberto";

// The 100-character line of a service that is not open.
std::string NotOpenLine() {
  // "1#" (2 characters), the 34-character message and "#" make 37 characters, counting "ã" as one.
  // The 62 blanks bring that to 99, and "$" brings it to 100.
  std::string line = "1#" + std::string(kNotOpen) + "#";
  line.append(62, ' ');
  return line + "$";
}

// The bill print request: `call` (a procedure with `params`) runs only for an
// open service.
void ContaImprimir(command::CommandContext& ctx, int unidade, int atendimento,
                   std::string_view call, const std::vector<db::Param>& params,
                   bool envelope, command::Answer& answer) {
  db::Connection& conn = ctx.Conn();
  // Emptied before any query, so a thrown database error leaves an empty answer rather than an
  // earlier one.
  answer.SetText("");
  std::string line = NotOpenLine();
  std::string json =
      encoding::StatusEnvelope("PedidoDaConta_DataSet", "1", kNotOpen);
  if (AtendimentoAberto(conn, unidade, atendimento)) {
    // In this file `call` is always one of two fixed procedure calls. Its placeholders bind to
    // `params` in order, from $1 onward.
    const db::Result r = conn.Exec(
        "SELECT \"Status\", \"Mensagem\", \"Linha\" FROM " + std::string(call),
        params);
    // Column 0 is Status, 1 is Mensagem and 2 is Linha. With no row every column reads as an empty
    // text, so the answer becomes an empty line or an envelope with an empty status and message.
    const auto text = [&](int column) {
      return r.Rows() > 0 ? std::string(r.Text(0, column)) : std::string();
    };
    line = text(2);
    json = encoding::StatusEnvelope("PedidoDaConta_DataSet", text(0), text(1));
  }
  answer.SetText(envelope ? json : line);
}

}  // namespace

db::Result BillData(db::Connection& conn, int unidade, int atendimento,
                    BillColumns columns) {
  // Preco in the query divides by NULLIF(Qde, 0), so a line with quantity 0 gets NULL instead of a
  // division error. A line with Total 15.00 and Qde 2 gives 7.50.
  std::string sql(kBillData);
  if (columns == BillColumns::kJson) sql += kBillDataJsonColumn;
  sql += kBillDataFrom;
  return conn.Exec(sql, {db::P(unidade), db::P(atendimento)});
}

std::string ContaJson(db::Connection& conn, int unidade, int atendimento) {
  try {
    const db::Result rows =
        BillData(conn, unidade, atendimento, BillColumns::kJson);
    // No rows, meaning no product line, falls through to the empty envelope, whose data set name
    // differs from that of a filled one.
    if (rows.Rows() > 0) {
      return encoding::DataSetToJson("AtendimentosPosicao_DataSet",
                                     command::ResultRows(rows));
    }
  } catch (const db::SqlError& e) {
    LogLine(std::string("Conta do atendimento ") + std::to_string(atendimento) +
            " não lida: " + e.what());
  }
  return kContaJsonEmpty;
}

void ContaJsonCommand(command::CommandContext& ctx, const std::string& unidade,
                      const std::string& atendimento, command::Answer& answer) {
  db::Connection& conn = ctx.Conn();
  answer.SetBytes(kContaJsonEmpty);
  answer.SetBytes(ContaJson(conn, command::ParseInteger(unidade),
                            command::ParseInteger(atendimento)));
}

void Pedidos(command::CommandContext& ctx, int unidade, int atendimento,
             command::Answer& answer) {
  db::Connection& conn = ctx.Conn();
  // Preset so that both the no-row case and a logged database error answer the empty envelope;
  // only rows replace it.
  answer.SetBytes(kContaJsonEmpty);
  try {
    const db::Result rows = conn.Exec(
        "SELECT * FROM dbo.\"fn_PALM_Pedido_Listar\"($1::integer, $2::integer, "
        "false, false)",
        {db::P(unidade), db::P(atendimento)});
    if (rows.Rows() > 0) {
      answer.SetBytes(encoding::DataSetToJson("ListaPedidos_DataSet",
                                              command::ResultRows(rows)));
    }
  } catch (const db::SqlError& e) {
    LogLine(std::string("Pedidos do atendimento ") +
            std::to_string(atendimento) + " não lidos: " + e.what());
  }
}

void ContaEnv(command::CommandContext& ctx, int unidade, int atendimento,
              bool envelope, command::Answer& answer) {
  ContaImprimir(ctx, unidade, atendimento,
                "dbo.\"sp_PALM_Conta_Imprimir\"($1::integer, $2::integer)",
                {db::P(unidade), db::P(atendimento)}, envelope, answer);
}

void ContaEnv2(command::CommandContext& ctx, int unidade, int atendimento,
               int garcon, int homens, int mulheres, int criancas,
               bool envelope, command::Answer& answer) {
  // The six parameters bind to $1 through $6 in the order listed: unit, service, waiter, men,
  // women, children.
  ContaImprimir(ctx, unidade, atendimento,
                "dbo.\"sp_PALM_Conta_Imprimir2\"($1::integer, $2::integer, "
                "$3::integer, $4::integer, $5::integer, $6::integer)",
                {db::P(unidade), db::P(atendimento), db::P(garcon),
                 db::P(homens), db::P(mulheres), db::P(criancas)},
                envelope, answer);
}

}  // namespace varlo::orders
