#include "reports/table_report.h"

#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.h"
#include "command/result_rows.h"
#include "database/pg.h"
#include "database/result_value.h"
#include "encoding/answer_shapes.h"
#include "encoding/money.h"
#include "encoding/value_text.h"
#include "reports/report_page.h"

namespace varlo::reports {
namespace {

constexpr std::string_view kStatusSql =
    "SELECT \"Status\", \"Mensagem\" "
    "FROM dbo.\"fn_PALM_Atendimento_CheckStatus\"($1::integer, $2::integer)";

// The default row the time function gives for a table without an open
// account (opening on 01/01/1900) is no time at all.
constexpr std::string_view kTimeSql =
    "SELECT COALESCE(t.\"Dias\", 0), COALESCE(t.\"Horas\", 0), "
    "COALESCE(t.\"Minutos\", 0), COALESCE(t.\"Segundos\", 0), "
    "COALESCE(t.\"ContaImpressa\", false) "
    "FROM dbo.\"fn_PALM_Atendimento_CheckTempo\"($1::integer, $2::integer) t "
    "WHERE t.\"Abertura\" > '1900-01-01' "
    "LIMIT 1";

// The columns of the items, in the order and under the names the report
// envelope writes them; the function's own row order is kept.
constexpr std::string_view kItemsSql =
    "SELECT i.\"Tipo\", i.\"Codigo\" AS \"ProdutoID\", i.\"Descricao\" AS "
    "\"Nome\", i.\"Qde\" AS \"Qtd\", i.\"UN\", i.\"Total\" "
    "FROM dbo.\"fn_PALM_Pedido_Listar\"($1::integer, $2::integer, true, true) "
    "WITH ORDINALITY i "
    "ORDER BY i.ordinality";
enum ItemColumn { kTipo, kProdutoId, kNome, kQtd, kUn, kTotal };

struct TableTime {
  int dias = 0;
  int horas = 0;
  int minutos = 0;
  int segundos = 0;
  bool conta_impressa = false;
};

int IntegerAt(const db::Result& r, int column) {
  return db::IntValue(r, 0, column);
}

// The time at the table; nullopt when it is not open.
std::optional<TableTime> ReadTableTime(db::Connection& conn, int unidade,
                                       int atendimento) {
  const db::Result r =
      conn.Exec(kTimeSql, {db::P(unidade), db::P(atendimento)});
  if (r.Rows() == 0) return std::nullopt;
  return TableTime{IntegerAt(r, 0), IntegerAt(r, 1), IntegerAt(r, 2),
                   IntegerAt(r, 3), r.Text(0, 4) == "t"};
}

std::string TwoDigits(int value) {
  return (value < 10 ? "0" : "") + std::to_string(value);
}

// "3 dias, 2:05:09hs"; days and hours only when above zero.
std::string ClockText(const TableTime& t) {
  std::string out;
  if (t.dias > 0) out += std::to_string(t.dias) + " dias, ";
  if (t.horas > 0) out += std::to_string(t.horas) + ":";
  out += TwoDigits(t.minutos) + ":" + TwoDigits(t.segundos) + "hs";
  return out;
}

// "3 dias, 2hs e 5min"; days and hours only when above zero.
std::string PageTimeText(const TableTime& t) {
  std::string out;
  if (t.dias > 0) out += std::to_string(t.dias) + " dias, ";
  if (t.horas > 0) out += std::to_string(t.horas) + "hs e ";
  out += std::to_string(t.minutos) + "min";
  return out;
}

std::string BillMark(const std::optional<TableTime>& time) {
  if (!time) return "-";
  return time->conta_impressa ? "S" : "N";
}

// A decimal as the server writes it, as money; NULL reads 0.
encoding::Money MoneyOf(std::string_view decimal) {
  if (decimal.empty()) return encoding::Money();
  const std::optional<encoding::Money> money =
      encoding::Money::Parse(decimal, '.');
  if (!money) {
    throw std::runtime_error("table report: amount not readable: " +
                             std::string(decimal));
  }
  return *money;
}

encoding::Money Plus(encoding::Money a, encoding::Money b) {
  return encoding::Money::FromUnits(a.units() + b.units());
}

std::string Currency(encoding::Money amount) {
  return encoding::CurrencyText(amount.SqlText());
}

// What the item rows add up to: the service charge (the last "C" row) and
// the table total (every "C" and "T" row).
struct ItemTotals {
  encoding::Money comissao;
  encoding::Money total;
};

ItemTotals TotalsOf(const db::Result& items) {
  ItemTotals totals;
  for (int row = 0; row < items.Rows(); ++row) {
    const std::string_view tipo = items.Text(row, kTipo);
    if (tipo != "C" && tipo != "T") continue;
    const encoding::Money value = MoneyOf(items.Text(row, kTotal));
    if (tipo == "C") totals.comissao = value;
    totals.total = Plus(totals.total, value);
  }
  return totals;
}

db::Result ReadItems(db::Connection& conn, int unidade, int atendimento) {
  return conn.Exec(kItemsSql, {db::P(unidade), db::P(atendimento)});
}

std::string WithoutQuotes(std::string_view text) {
  return base::ReplaceText(text, "\"", "");
}

// One envelope item per product row: its position, then every column of
// the items, the total as money.
std::vector<encoding::ReportItem> ProductItems(const db::Result& items) {
  const command::ResultRows rows(items);
  std::vector<encoding::ReportItem> out;
  std::string scratch;
  for (int row = 0; row < items.Rows(); ++row) {
    if (items.Text(row, kTipo) != "P") continue;
    encoding::ReportItem item;
    item.members.emplace_back("Id", std::to_string(out.size() + 1));
    for (int column = 0; column < items.Columns(); ++column) {
      std::string value =
          column == kTotal
              ? encoding::CurrencyText(items.Text(row, column))
              : WithoutQuotes(rows.ValueText(row, column, &scratch));
      item.members.emplace_back(std::string(items.ColumnName(column)),
                                std::move(value));
    }
    out.push_back(std::move(item));
  }
  return out;
}

}  // namespace

void RptTotaisDaMesa(command::CommandContext& ctx, int unidade, int atendimento,
                     command::Answer& answer) {
  db::Connection& conn = ctx.Conn();
  const db::Result status =
      conn.Exec(kStatusSql, {db::P(unidade), db::P(atendimento)});
  const std::string status_id =
      status.Rows() > 0 ? std::string(status.Text(0, 0)) : "";
  const std::string status_text =
      status.Rows() > 0 ? WithoutQuotes(status.Text(0, 1)) : "";
  const std::optional<TableTime> time =
      ReadTableTime(conn, unidade, atendimento);
  const db::Result items = ReadItems(conn, unidade, atendimento);
  const ItemTotals totals = TotalsOf(items);
  const std::vector<encoding::ReportItem> products = ProductItems(items);

  const std::string unidade_text = std::to_string(unidade);
  const std::string atendimento_text = std::to_string(atendimento);
  const std::string tempo = time ? ClockText(*time) : "-";
  const std::string conta_impressa = BillMark(time);
  const std::string comissao = Currency(totals.comissao);
  const std::string total = Currency(totals.total);
  answer.SetText(encoding::ReportEnvelope("rptTotaisMesa_DataSet",
                                          "POSIÇÃO DA MESA",
                                          {{"Unidade", unidade_text},
                                           {"Atendimento", atendimento_text},
                                           {"StatusId", status_id},
                                           {"StatusTxt", status_text},
                                           {"Tempo", tempo},
                                           {"ContaImpressa", conta_impressa},
                                           {"Comissao", comissao},
                                           {"Total", total}},
                                          &products));
}

void RptTotaisDaMesaHtml(command::CommandContext& ctx, int unidade,
                         int atendimento, command::Answer& answer) {
  db::Connection& conn = ctx.Conn();
  const std::optional<TableTime> time =
      ReadTableTime(conn, unidade, atendimento);
  const db::Result items = ReadItems(conn, unidade, atendimento);

  std::string rows;
  rows += SpanRow("hed", 4, "Atendimento: " + std::to_string(atendimento));
  rows += "\r\n";
  rows += SpanRow("hed", 4, "Tempo: " + (time ? PageTimeText(*time) : "-"));
  rows += "\r\n";
  rows += SpanRow("hed", 4, "Conta Impressa? " + BillMark(time));
  rows += "\r\n";
  rows += HeaderRow({"Produto", "Qtd", "Un", "Total"});
  for (int row = 0; row < items.Rows(); ++row) {
    const std::string_view tipo = items.Text(row, kTipo);
    if (tipo == "P") {
      const std::string produto = std::string(items.Text(row, kNome)) + " - " +
                                  std::string(items.Text(row, kProdutoId));
      rows += DataRow({produto, encoding::AmountText(items.Text(row, kQtd)),
                       items.Text(row, kUn),
                       encoding::CurrencyText(items.Text(row, kTotal))});
    } else if (tipo == "C") {
      rows += SpanRow(
          "foo", 4,
          "Comiss&atilde;o: " + Currency(MoneyOf(items.Text(row, kTotal))));
    } else if (tipo == "T") {
      rows += SpanRow(
          "foo", 4, "Subtotal: " + Currency(MoneyOf(items.Text(row, kTotal))));
    }
  }
  rows += SpanRow("foo", 4, "Total: " + Currency(TotalsOf(items).total));
  answer.SetText(ReportPage("Relatório", rows));
}

}  // namespace varlo::reports
