/*
 * Queues one order line by calling an order procedure with positional parameters and answers the
 * status line it returns. The three commands share LineParameters for the seven common items, then
 * append the options and after them a client. IncludeLine sizes the procedure's argument list to
 * the vector's length, so the items must be pushed in that order.
 */
#include "orders/order_by_parameters.h"

#include <vector>

#include "base/counters.h"
#include "encoding/value_text.h"

namespace varlo::orders {
namespace {

// Drops every apostrophe and keeps everything else: "d'agua" becomes "dagua", and an empty text
// stays empty.
std::string WithoutApostrophes(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\'') out += c;
  return out;
}

// Runs the procedure with the line's parameters and the form's extras
// ($8, $9) and answers the status line of its row.
void IncludeLine(command::CommandContext& ctx, std::string_view procedure,
                 std::vector<db::Param> params, command::Answer& answer) {
  std::string sql = "SELECT \"Linha\" FROM dbo.\"";
  sql += procedure;
  sql +=
      "\"($1::integer, $2::integer, $3::integer, $4::integer, $5::numeric, "
      "$6::varchar, $7::integer";
  // The argument list follows the vector's size: 7 items call the procedure with $1 to $7, 8 add
  // the options as $8, and 9 add the client as $9. This keeps the SQL text and the bound values in
  // step.
  if (params.size() > 7) sql += ", $8::varchar";
  if (params.size() > 8) sql += ", $9::integer";
  sql += ")";
  const db::Result r = ctx.Conn().Exec(sql, params);
  // With no row the answer is empty and nothing is counted.
  const std::string line = r.Rows() > 0 ? std::string(r.Text(0, 0)) : "";
  // Status 0: the line was queued; any other status refused it.
  if (line.starts_with("0#")) base::OrdersWritten().Add();
  answer.SetText(line);
}

// Items 1 to 7 bind to $1 to $7 in IncludeLine's SQL. The remarks text has its apostrophes removed
// before it is bound.
std::vector<db::Param> LineParameters(int unidade, int atendimento, int garcon,
                                      int produto, double qtd,
                                      const std::string& obs, int local) {
  // The quantity as the procedure reads it: "." and at most 15 significant
  // digits (1,5 is 1.5).
  return {db::P(unidade),
          db::P(atendimento),
          db::P(garcon),
          db::P(produto),
          encoding::FloatText(qtd, '.'),
          WithoutApostrophes(obs),
          db::P(local)};
}

}  // namespace

void PediEnv(command::CommandContext& ctx, int unidade, int atendimento,
             int garcon, int produto, double qtd, const std::string& obs,
             int local, command::Answer& answer) {
  IncludeLine(
      ctx, "sp_PALM_Pedido_Incluir",
      LineParameters(unidade, atendimento, garcon, produto, qtd, obs, local),
      answer);
}

void PediEnv2(command::CommandContext& ctx, int unidade, int atendimento,
              int garcon, int produto, double qtd, const std::string& obs,
              int local, const std::string& opcionais,
              command::Answer& answer) {
  std::vector<db::Param> params =
      LineParameters(unidade, atendimento, garcon, produto, qtd, obs, local);
  params.push_back(WithoutApostrophes(opcionais));
  IncludeLine(ctx, "sp_PALM_Pedido_Incluir2", std::move(params), answer);
}

void PediEnv3(command::CommandContext& ctx, int unidade, int atendimento,
              int garcon, int produto, double qtd, const std::string& obs,
              int local, const std::string& opcionais, int cliente,
              command::Answer& answer) {
  std::vector<db::Param> params =
      LineParameters(unidade, atendimento, garcon, produto, qtd, obs, local);
  params.push_back(WithoutApostrophes(opcionais));
  // The client must come after the options so that it binds to $9.
  params.push_back(db::P(cliente));
  IncludeLine(ctx, "sp_PALM_Pedido_Incluir3", std::move(params), answer);
}

}  // namespace varlo::orders
