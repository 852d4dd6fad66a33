#include "catalog/price_query.h"

#include <string>
#include <string_view>
#include <vector>

#include "base/log.h"
#include "database/pg.h"
#include "database/result_value.h"
#include "encoding/value_text.h"

namespace varlo::catalog {
namespace {

// The SQLSTATE of a function the database does not have.
constexpr std::string_view kUndefinedFunction = "42883";

}  // namespace

void QueryPrice(command::CommandContext& ctx, int unidade, int ambiente,
                int produto, command::Answer& answer) {
  db::Connection& conn = ctx.Conn();
  answer.SetText("-");
  struct Attempt {
    std::string_view sql;
    std::vector<db::Param> params;
  };
  const Attempt attempts[] = {
      {"SELECT dbo.\"fn_GetPrecoDeVendaPorAmbiente\"(0, $1::integer, "
       "$2::integer, $3::integer) AS \"Preco\"",
       {db::P(unidade), db::P(ambiente), db::P(produto)}},
      {"SELECT COALESCE(dbo.\"fn_GetPrecoDeVenda_PorUnidade\"($1::integer, "
       "$2::integer), 0) AS \"Preco\"",
       {db::P(produto), db::P(unidade)}},
      {"SELECT dbo.\"fn_GetPrecoDeVenda\"($1::integer, 1) AS \"Preco\"",
       {db::P(produto)}},
  };
  std::string price = "0";
  for (const Attempt& attempt : attempts) {
    try {
      const db::Result result = conn.Exec(attempt.sql, attempt.params);
      price = std::string(db::OptionalText(result).value_or(price));
      break;
    } catch (const db::SqlError& e) {
      if (e.IsConnectionLoss()) throw;
      if (e.sqlstate() != kUndefinedFunction)
        LogLine("Consulta de preço: falhou: " + OneLine(e.what()));
    }
  }
  answer.SetText(encoding::CurrencyText(price));
}

}  // namespace varlo::catalog
