#include "orders/bill_page.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "base/ini_file.h"
#include "base/integer_text.h"
#include "base/moment.h"
#include "base/text.h"
#include "command/parameter_list.h"
#include "database/result_value.h"
#include "encoding/html_text.h"
#include "orders/bill_templates.h"
#include "orders/bills.h"

namespace varlo::orders {
namespace {

using encoding::Money;

// "dd/mm/yyyy hh:nn".
std::string DayAndMinute(const base::LocalMoment& m) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d", m.day, m.month,
                m.year, m.hour, m.minute);
  return text;
}

// A timestamp as the server writes it ("2018-12-25 19:05:00.123") as
// "25/12/2018 19:05"; the text unchanged when it has another form.
std::string DayAndMinute(std::string_view timestamp) {
  if (timestamp.size() < 16 || timestamp[4] != '-' || timestamp[10] != ' ')
    return std::string(timestamp);
  const auto year = base::ParseInt(timestamp.substr(0, 4));
  const auto month = base::ParseInt(timestamp.substr(5, 2));
  const auto day = base::ParseInt(timestamp.substr(8, 2));
  const auto hour = base::ParseInt(timestamp.substr(11, 2));
  const auto minute = base::ParseInt(timestamp.substr(14, 2));
  if (!year || !month || !day || !hour || !minute)
    return std::string(timestamp);
  base::LocalMoment m;
  m.year = *year;
  m.month = *month;
  m.day = *day;
  m.hour = *hour;
  m.minute = *minute;
  return DayAndMinute(m);
}

// The values of the bill data by column name; "" for NULL, 0 for an
// amount or a count that is NULL. A count that is not a whole number fails.
class BillRows {
 public:
  explicit BillRows(const db::Result& rows) : rows_(rows) {}
  std::string_view Text(int row, std::string_view column) const {
    const int c = rows_.ColumnIndex(column);
    return c < 0 ? std::string_view() : rows_.Text(row, c);
  }
  Money Amount(int row, std::string_view column) const {
    return Money::Parse(Text(row, column), '.').value_or(Money());
  }
  int Integer(int row, std::string_view column) const {
    const int c = rows_.ColumnIndex(column);
    return c < 0 ? 0 : db::OptionalInt(rows_, row, c).value_or(0);
  }

 private:
  const db::Result& rows_;
};

// One "&nbsp;" for each of 10000, 1000, 100 and 10 that `value` is below,
// so that the figures of the lines end in one column.
std::string Filler(Money value) {
  std::string out;
  for (std::int64_t threshold : {10000, 1000, 100, 10})
    if (value < Money::FromUnits(threshold * Money::kUnitsPerWhole))
      out += "&nbsp;";
  return out;
}

std::string DetailLines(const BillRows& rows, int count) {
  const std::string pattern = ContaDetalheTemplate();
  std::string out;
  for (int r = 0; r < count; ++r) {
    std::string line = pattern;
    line = base::ReplaceText(
        line, "{ITEM}",
        std::to_string(r + 1) + " " + std::string(rows.Text(r, "ProdutoID")));
    line = base::ReplaceText(line, "{PRODUTO}",
                             encoding::HtmlEscape(rows.Text(r, "ProdutoNome")));
    line = base::ReplaceText(line, "{PRECO}",
                             DecimalsText(rows.Amount(r, "Preco"), 2));
    const Money qtd = rows.Amount(r, "Qtd");
    line = base::ReplaceText(line, "{QTD}",
                             "&nbsp" + Filler(qtd) + DecimalsText(qtd, 3));
    const Money total = rows.Amount(r, "TotalUn");
    line = base::ReplaceText(
        line, "{PRECOTOTAL}",
        "&nbsp;&nbsp;&nbsp;" + Filler(total) + DecimalsText(total, 2));
    out += line;
  }
  return out;
}

std::string Plural(int n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n < 2 ? one : many);
}

std::string TotalsLine(std::string_view label, std::string_view placeholder) {
  return "\t\t\t\t<div class=\"aligncenter\">" + std::string(label) +
         " : R$</div><div class=\"alignright\">" + std::string(placeholder) +
         "</div></br> \r\n";
}

CustomerLogo ReadCustomerLogo() {
  return {base::ReadSystemConfig2("LogoCliente", "Arquivo", ""),
          base::ReadSystemConfig2("LogoCliente", "AlturaPixels", ""),
          base::ReadSystemConfig2("LogoCliente", "LarguraPixels", ""),
          base::ReadSystemConfig2("LogoCliente", "DirecionarPara", "")};
}

}  // namespace

std::string DecimalsText(Money value, int decimals) {
  std::int64_t divisor = 1;
  for (int i = decimals; i < 4; ++i) divisor *= 10;
  const bool negative = value.units() < 0;
  // Halves away from zero.
  const std::int64_t magnitude = negative ? -value.units() : value.units();
  const std::int64_t scaled = (magnitude + divisor / 2) / divisor;
  std::int64_t unit = 1;
  for (int i = 0; i < decimals; ++i) unit *= 10;
  std::string out =
      (negative && scaled != 0 ? "-" : "") + std::to_string(scaled / unit);
  if (decimals > 0) {
    std::string fraction = std::to_string(scaled % unit);
    out += "," + std::string(decimals - fraction.size(), '0') + fraction;
  }
  return out;
}

std::string PermanenceText(int dias, int horas, int minutos) {
  std::string text;
  if (dias > 0) text += Plural(dias, "dia", "dias");
  if (horas > 0) {
    if (!text.empty()) text += ", ";
    text += Plural(horas, "hora", "horas");
  }
  if (minutos > 0) {
    if (!text.empty()) text += " e ";
    text += Plural(minutos, "minuto", "minutos");
  }
  return text;
}

std::string TotalsSection(const BillTotals& t) {
  const Money zero;
  std::string out;
  if (t.total_a_pagar != t.subtotal)
    out += TotalsLine("Subtotal .........", "{SUBTOTAL}");
  if (t.taxa > zero) out += TotalsLine("(+)Taxa Serviço ..", "{TAXA}");
  if ((t.taxa > zero || t.adiantamento > zero || t.desconto > zero) &&
      t.total_a_pagar != t.total)
    out += TotalsLine("Total de Pedidos..", "{TOTAL}");
  if (t.adiantamento > zero)
    out += TotalsLine("(-)Adiantamento ..", "{ADIANTAMENTO}");
  if (t.desconto > zero) out += TotalsLine("(-)Desconto ......", "{DESCONTO}");
  if (t.total_a_pagar > zero)
    out += TotalsLine("Total a Pagar ....", "{TOTALAPAGAR}");
  else
    out += TotalsLine("Troco a Receber ..", "{TOTALAPAGAR}");
  return out;
}

std::string LogoParagraph(const CustomerLogo& logo) {
  if (logo.arquivo.empty() || !std::filesystem::is_regular_file(logo.arquivo))
    return "";
  std::string image =
      "<img src=\"" + encoding::HtmlEscape(logo.arquivo) + "\" ";
  if (!logo.altura_pixels.empty())
    image += " height=\"" + encoding::HtmlEscape(logo.altura_pixels) + "px\"";
  if (!logo.largura_pixels.empty())
    image += " width=\"" + encoding::HtmlEscape(logo.largura_pixels) + "px\"";
  image += ">";
  std::string block = image;
  if (!logo.direcionar_para.empty()) {
    std::string address = logo.direcionar_para;
    if (base::LowerAscii(address.substr(0, 4)) != "http")
      address = "http://" + address;
    block = "<a href=\"" + encoding::HtmlEscape(address) + "\">" + image +
            "</a></br>";
  }
  return "\t<p align=center class=\"sansserif\"> \r\n"
         "\t\t<font color=\"#000000\" style=\"font-size:10px\"> \r\n"
         "\t\t\t\t" +
         block +
         " \r\n"
         "\t\t</font> \r\n"
         "\t</p> \r\n";
}

void ContaWeb(command::CommandContext& ctx, const std::string& unidade_text,
              const std::string& atendimento_text, command::Answer& answer) {
  db::Connection& conn = ctx.Conn();
  const int unidade = command::ParseInteger(unidade_text);
  const int atendimento = command::ParseInteger(atendimento_text);
  answer.SetText("");
  const db::Result result =
      BillData(conn, unidade, atendimento, BillColumns::kPage);
  const BillRows rows(result);
  std::string page;
  if (result.Rows() == 0) {
    page = SemItensTemplate(ctx.footer);
    page = base::ReplaceText(
        page, "{DATAHORA}",
        DayAndMinute(base::ToLocalMoment(std::chrono::system_clock::now())));
    page =
        base::ReplaceText(page, "{ATENDIMENTO}", std::to_string(atendimento));
  } else {
    page = ContaMestreTemplate(ctx.footer);
    page = base::ReplaceText(page, "{DATAHORA}",
                             DayAndMinute(rows.Text(0, "DataHora")));
    page =
        base::ReplaceText(page, "{ATENDIMENTO}", std::to_string(atendimento));
    const BillTotals totals{
        rows.Amount(0, "Subtotal"), rows.Amount(0, "Taxa"),
        rows.Amount(0, "Total"),    rows.Amount(0, "Adiantamento"),
        rows.Amount(0, "Desconto"), rows.Amount(0, "TotalAPagar")};
    page = base::ReplaceText(page, "{SECAO_TOTAIS}", TotalsSection(totals));
    page =
        base::ReplaceText(page, "{SUBTOTAL}", DecimalsText(totals.subtotal, 2));
    page = base::ReplaceText(page, "{TAXA}", DecimalsText(totals.taxa, 2));
    page = base::ReplaceText(page, "{TOTAL}", DecimalsText(totals.total, 2));
    page = base::ReplaceText(page, "{ADIANTAMENTO}",
                             DecimalsText(totals.adiantamento, 2));
    page =
        base::ReplaceText(page, "{DESCONTO}", DecimalsText(totals.desconto, 2));
    const Money to_pay = totals.total_a_pagar;
    page = base::ReplaceText(
        page, "{TOTALAPAGAR}",
        DecimalsText(Money::FromUnits(to_pay.units() < 0 ? -to_pay.units()
                                                         : to_pay.units()),
                     2));
    page = base::ReplaceText(
        page, "{PERMANENCIA}",
        PermanenceText(rows.Integer(0, "Dias"), rows.Integer(0, "Horas"),
                       rows.Integer(0, "Minutos")));
    page = base::ReplaceText(page, "{ATENDENTE}",
                             encoding::HtmlEscape(rows.Text(0, "Atendentes")));
    page =
        base::ReplaceText(page, "{DETALHE}", DetailLines(rows, result.Rows()));
  }
  page = base::ReplaceText(page, "{LOGOCLIENTE}",
                           LogoParagraph(ReadCustomerLogo()));
  answer.SetText(std::move(page));
}

}  // namespace varlo::orders
