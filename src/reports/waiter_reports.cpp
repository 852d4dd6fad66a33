#include "reports/waiter_reports.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <vector>

#include "base/desktop.h"
#include "base/files.h"
#include "base/log.h"
#include "command/result_rows.h"
#include "database/pg.h"
#include "encoding/answer_shapes.h"
#include "encoding/dataset_json.h"
#include "encoding/money.h"
#include "encoding/value_text.h"
#include "reports/report_page.h"

namespace varlo::reports {
namespace {

constexpr std::string_view kVendasSql =
    "SELECT v.\"Nome\", v.\"TotalVendido\", v.\"TotalComissao\" "
    "FROM dbo.\"fn_PALM_Garcon_CheckVendas\"($1::integer, "
    "(SELECT d.\"NOW\" FROM dbo.\"vw_DataHora\" d)) v "
    "LIMIT 1";
enum VendasColumn { kVendasNome, kTotalVendido, kTotalComissao };

constexpr std::string_view kMetaSql =
    "SELECT m.\"Inicio\", m.\"Conclusao\", m.\"Meta\", m.\"Vendido\", "
    "m.\"Percentual\" "
    "FROM dbo.\"fn_PALM_CheckMeta\"($1::integer, $2::integer, "
    "(SELECT d.\"NOW\" FROM dbo.\"vw_DataHora\" d)) m "
    "LIMIT 1";
enum MetaColumn { kInicio, kConclusao, kMeta, kVendido, kPercentual };

// The period runs from the first of the days at midnight to the last
// millisecond the database keeps of today; the envelope's columns are
// answered as they are named here.
constexpr std::string_view kPeriodoSql = R"sql(
SELECT COALESCE(c."ValorVendido", 0)::numeric(19,4) AS "ValorVendido",
       COALESCE(c."ValorDaComissao", 0)::numeric(19,4) AS "ValorComissao",
       COALESCE(c."Atendimentos", 0) AS "QtdAtendimentos",
       (COALESCE(c."ValorVendido", 0)
        / CASE WHEN COALESCE(c."Atendimentos", 0) > 0 THEN c."Atendimentos" ELSE 1 END
       )::numeric(19,4) AS "MediaPorAtendimento"
FROM (SELECT date_trunc('day', d."NOW") AS hoje FROM dbo."vw_DataHora" d) h
LEFT JOIN LATERAL (
  SELECT x."ValorVendido", x."ValorDaComissao", x."Atendimentos"
  FROM dbo."fn_ANDROID_VendedorComissao"(
         $1::integer,
         h.hoje - make_interval(days => $2::integer - 1),
         h.hoje + interval '1 day' - interval '3 milliseconds') x
  WHERE x."Posicao" = 0
  LIMIT 1) c ON true
)sql";
enum PeriodoColumn { kValorVendido, kValorComissao };

std::string Currency(const db::Result& r, int column) {
  return encoding::CurrencyText(r.Text(0, column));
}

// At least eight characters, zeros in front.
std::string ZeroPadded(std::string text) {
  if (text.size() < 8) text.insert(0, 8 - text.size(), '0');
  return text;
}

// Writes `text` to `name` in the current folder and opens it on the
// server's desktop.
void ShowOnDesktop(std::string_view text, const char* name) {
  const std::filesystem::path file = std::filesystem::current_path() / name;
  base::SaveTextToFile(text, file);
  base::OpenWithShell(file.string());
}

}  // namespace

std::string PlainMoneyText(std::string_view decimal) {
  const std::optional<encoding::Money> money =
      encoding::Money::Parse(decimal, '.');
  if (!money) {
    throw std::runtime_error("amount not readable: " + std::string(decimal));
  }
  const std::int64_t units = money->units();
  const std::int64_t cents = (std::llabs(units) + 50) / 100;
  char text[32];
  std::snprintf(
      text, sizeof text, "%s%lld.%02lld", units < 0 && cents > 0 ? "-" : "",
      static_cast<long long>(cents / 100), static_cast<long long>(cents % 100));
  return text;
}

void RptComissaoDoGarcon(command::CommandContext& ctx, int garcon,
                         command::Answer& answer) {
  const db::Result r = ctx.Conn().Exec(kVendasSql, {db::P(garcon)});
  if (r.Rows() == 0) {
    answer.SetText(encoding::ReportEnvelope(
        "rptComissaoDoGarcon_DataSet", "COMISSÃO DO ATENDENTEN",
        {{"TemDados", "N"}, {"TotalVendido", ""}, {"TotalComissao", ""}}));
    return;
  }
  const std::string vendido = Currency(r, kTotalVendido);
  const std::string comissao = Currency(r, kTotalComissao);
  answer.SetText(encoding::ReportEnvelope("rptComissaoDoGarcon_DataSet",
                                          "COMISSÃO DO ATENDENTEN",
                                          {{"TemDados", "S"},
                                           {"TotalVendido", vendido},
                                           {"TotalComissao", comissao}}));
}

void RptComissaoDoGarconHtml(command::CommandContext& ctx, int garcon,
                             command::Answer& answer) {
  const db::Result r = ctx.Conn().Exec(kVendasSql, {db::P(garcon)});
  const std::string nome =
      r.Rows() > 0 ? std::string(r.Text(0, kVendasNome)) : "";
  std::string rows =
      SpanRow("hed", 2, "Garcon: " + nome + " / " + std::to_string(garcon));
  rows += "\r\n";
  if (r.Rows() == 0) {
    rows += SpanRow("foo", 4, "Vendas ainda não computadas");
  } else {
    rows += HeaderRow({"Total Vendido", "Total da Comissão"});
    rows += DataRow({Currency(r, kTotalVendido), Currency(r, kTotalComissao)});
  }
  answer.SetText(ReportPage("Relatorio", rows));
}

void RptMetas(command::CommandContext& ctx, int unidade, int garcon,
              command::Answer& answer) {
  const db::Result r =
      ctx.Conn().Exec(kMetaSql, {db::P(unidade), db::P(garcon)});
  if (r.Rows() == 0) {
    answer.SetText(encoding::ReportEnvelope("rptMetas_DataSet",
                                            "METAS A ALCANÇAR",
                                            {{"TemMeta", "N"},
                                             {"Inicio", ""},
                                             {"Conclusao", ""},
                                             {"Meta", ""},
                                             {"Vendido", ""},
                                             {"Percentual", ""}}));
    return;
  }
  const std::string meta = Currency(r, kMeta);
  const std::string vendido = Currency(r, kVendido);
  const std::string percentual = encoding::AmountText(r.Text(0, kPercentual));
  answer.SetText(encoding::ReportEnvelope("rptMetas_DataSet",
                                          "METAS A ALCANÇAR",
                                          {{"TemMeta", "S"},
                                           {"Inicio", r.Text(0, kInicio)},
                                           {"Conclusao", r.Text(0, kConclusao)},
                                           {"Meta", meta},
                                           {"Vendido", vendido},
                                           {"Percentual", percentual}}));
}

void RptMetasHtml(command::CommandContext& ctx, int unidade, int garcon,
                  command::Answer& answer) {
  const db::Result r =
      ctx.Conn().Exec(kMetaSql, {db::P(unidade), db::P(garcon)});
  std::string rows = SpanRow("hed", 5, "Dados de Meta");
  rows += "\r\n";
  if (r.Rows() == 0) {
    rows += SpanRow("foo", 4, "Sem informações de metas");
  } else {
    rows += HeaderRow({"De", "Ate", "Meta", "Vendido", "Atingido"});
    rows += DataRow({r.Text(0, kInicio), r.Text(0, kConclusao),
                     Currency(r, kMeta), Currency(r, kVendido),
                     encoding::AmountText(r.Text(0, kPercentual)) + " %"});
  }
  answer.SetText(ReportPage("Relatorio", rows));
}

void GarconCheckTotalVendido(command::CommandContext& ctx, int garcon, int dias,
                             bool json, command::Answer& answer) {
  db::Connection& conn = ctx.Conn();
  const std::vector<db::Param> params = {db::P(garcon),
                                         db::P(std::clamp(dias, 1, 31))};
  if (!json) {
    const db::Result r = conn.Exec(kPeriodoSql, params);
    answer.SetText(ZeroPadded(PlainMoneyText(r.Text(0, kValorVendido))) + "#" +
                   ZeroPadded(PlainMoneyText(r.Text(0, kValorComissao))) + "$");
    return;
  }
  // The handheld gets nothing; the operator gets the failure on the
  // server's desktop.
  try {
    const db::Result r = conn.Exec(kPeriodoSql, params);
    answer.SetBytes(encoding::DataSetToJson("GarconComissao_DataSet",
                                            command::ResultRows(r)));
  } catch (const db::SqlError& e) {
    answer.SetText("");
    LogLine("Total vendido do garçom: " + OneLine(e.what()));
    ShowOnDesktop(e.what(), "errosql.txt");
    ShowOnDesktop(e.query(), "codigosql.txt");
  }
}

}  // namespace varlo::reports
