/*
 * Builds the three HTML bill templates from fixed lines: each page is the shared Head, a body of
 * its own and the shared Tail, while the product-line template is a bare fragment. Head leaves a
 * courier paragraph open that each page body closes before Tail adds the footer, so the pieces
 * form matching markup only when joined in that order. Placeholders in braces stay as text for
 * later substitution; only the footer's site and phones are filled in here.
 */
#include "orders/bill_templates.h"

#include <initializer_list>
#include <string_view>

namespace varlo::orders {
namespace {

// Joins the lines and ends each one, the last included, with CR LF; an empty list gives an empty
// string. For {"a", "b"} the result is "a\r\nb\r\n".
std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string out;
  for (std::string_view line : lines) {
    out += line;
    out += "\r\n";
  }
  return out;
}

// Ends inside an open paragraph after the date and table lines, so whatever is appended to it must
// close that paragraph.
std::string Head() {
  return Lines({
      "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">",
      "<html>",
      "<head>",
      "<meta name=\"viewport\" content=\"width=device-width, "
      "initial-scale=1\">",
      "<meta http-equiv=\"refresh\" content=\"120\">",
      "<meta http-equiv=\"Content-Language\" content=\"pt-br\">",
      "<meta http-equiv=\"Content-Type\" content=\"text/html; "
      "charset=iso-8859-1\">",
      "<meta name=\"generator\" content=\"VarloWebServer\">",
      "<meta name=\"robots\" content=\"NOINDEX, NOFOLLOW\">",
      "<title>Valor da Conta</title>",
      "<style type=\"text/css\">",
      "p.courier { font-family: \"Courier New\", Courier, monospace; }",
      "p.sansserif { font-family: Arial, Helvetica, sans-serif; }",
      "div.alignleft { text-align: left; border: none; height: 0px; "
      "font-family: \"Courier New\", Courier, monospace; }",
      "div.aligncenter { text-align: center; border: none; height: 0px; "
      "font-family: \"Courier New\", Courier, monospace; }",
      "div.alignright { text-align: right; border: none; height: 0px; "
      "font-family: \"Courier New\", Courier, monospace; }",
      "</style>",
      "</head>",
      "<body bgcolor=\"#FFFFCC\">",
      "\t<p align=center class=\"courier\">",
      "\t\t<b><font style=\"font-size:16px\">- VALOR DA CONTA -</font></b><br>",
      "\t\t<font style=\"font-size:12px\">SIMPLES CONFERÊNCIA</font>",
      "\t</p>",
      "\t<p class=\"courier\" style=\"font-size:12px\">",
      "\t\tDATA/HORA .... : {DATAHORA}<br>",
      "\t\tMESA/CARTÃO .. : {ATENDIMENTO}",
      "\t\t<hr>",
  });
}

// The site and phones are inserted exactly as given, so any markup in them reaches the page. The
// middle lines carry their own CR LF so they end the same way as the lines Lines builds.
std::string Tail(const command::MakerFooter& footer) {
  return Lines({
             "\t<hr>",
             "{LOGOCLIENTE}",
             "\t<p align=center class=\"sansserif\">",
             "\t\t<font style=\"font-size:10px\">Tecnologia da<br>",
         }) +
         "\t\t<a href=\"" + footer.site +
         "\"><img src=\"/logo.jpg\" alt=\"Varlo\" border=\"0\"></a><br>\r\n"
         "\t\t" +
         footer.phones + "</font>\r\n" +
         Lines({
             "\t</p>",
             "</body>",
             "</html>",
         });
}

}  // namespace

std::string ContaMestreTemplate(const command::MakerFooter& footer) {
  return Head() +
         Lines({
             "\t\t<div class=\"alignleft\">PRODUTO</div><div "
             "class=\"alignright\">PREÇO(R$) &nbsp;&nbsp;&nbsp;&nbsp; "
             "QTD&nbsp;&nbsp;VALOR(R$)</div></br>",
             "\t\t<hr>",
             "{DETALHE}",
             "\t\t<hr>",
             "\t\t<b>",
             "{SECAO_TOTAIS}",
             "\t\t</b>",
             "\t\t<hr>",
             "\t\tPERMANÊNCIA .. : {PERMANENCIA}<br>",
             "\t\tATENDENTE .... : {ATENDENTE}",
             "\t\t<hr>",
             "\t</p>",
             "\t<p align=center>",
             "\t\t<a href=\"\" style=\"display:inline-block; padding:4px 16px; "
             "border:1px solid #767676; border-radius:3px; background:#EFEFEF; "
             "color:#000000; text-decoration:none; font-family:Arial, "
             "Helvetica, sans-serif; font-size:14px\">Atualizar</a>",
             "\t</p>",
         }) +
         Tail(footer);
}

// Two lines per product with no page frame. {PRECO}, {QTD} and {PRECOTOTAL} sit side by side with
// no separator, so any spacing between them must come from the values.
std::string ContaDetalheTemplate() {
  return Lines({
      "\t\t\t<div class=\"alignleft\">{ITEM} {PRODUTO}</div></br>",
      "\t\t\t<div class=\"alignright\">{PRECO}{QTD}{PRECOTOTAL}</div></br>",
  });
}

// Uses the same frame as the bill page, with one message in place of the columns, totals and
// refresh link.
std::string SemItensTemplate(const command::MakerFooter& footer) {
  return Head() +
         Lines({
             "\t\tA mesa n&aacute;o est&atilde; sendo atendida...",
             "\t</p>",
         }) +
         Tail(footer);
}

}  // namespace varlo::orders
