#include "reports/report_page.h"

namespace varlo::reports {
namespace {

std::string Row(std::string_view tag,
                std::initializer_list<std::string_view> cells) {
  std::string out = "<tr> \r\n";
  for (std::string_view cell : cells) {
    out += "\t<";
    out += tag;
    out += '>';
    out += cell;
    out += "</";
    out += tag;
    out += "> \r\n";
  }
  out += "</tr> \r\n";
  return out;
}

}  // namespace

std::string_view TabelaDeDadosStyle() {
  static constexpr std::string_view kStyle =
      "\t<style>\r\n"
      "\t\tbody { background: #687EAB; font-size: 10px; }\r\n"
      "\t\ttable.stats { text-align: center; font-family: Verdana, Geneva, "
      "Arial, Helvetica, sans-serif ; font-weight: normal; font-size: 10px; "
      "color: #fff; width: 280px; background-color: #666; border: 0px; "
      "border-collapse: collapse; border-spacing: 0px; }\r\n"
      "\t\ttable.stats th { background: #687EAB; color: #FFFFFF; text-align: "
      "center; padding: 4px; border: 1px #fff solid; }\r\n"
      "\t\ttable.stats td { background-color: #CCC; color: #000; padding: "
      "4px; text-align: left; border: 1px #fff solid; }\r\n"
      "\t\ttable.stats td.hed { background-color: #666; color: #fff; padding: "
      "4px; text-align: left; border-bottom: 2px #fff solid; font-size: 12px; "
      "font-weight: bold; }\r\n"
      "\t\ttable.stats td.foo { background-color: #888; color: #fff; padding: "
      "4px; text-align: right; border-bottom: 2px #fff solid; font-size: "
      "12px; }\r\n"
      "\t\ttable.stats .col1 { background-color: #ffeeec; }\r\n"
      "\t\ttable.stats .col2 { background-color: #e8e8e8; }\r\n"
      "\t</style>\r\n";
  return kStyle;
}

std::string ReportPage(std::string_view title, std::string_view rows) {
  std::string out = "<html> \r\n<head> \r\n\t<title>";
  out += title;
  out += "</title> \r\n\t";
  out += TabelaDeDadosStyle();
  out += " \r\n</head> \r\n<body> \r\n";
  out += "<table class=\"stats\" cellspacing=\"0\"> \r\n";
  out += rows;
  out += "</table> \r\n</body> \r\n</html> \r\n";
  return out;
}

std::string SpanRow(std::string_view css_class, int colspan,
                    std::string_view text) {
  std::string out = "<tr><td class=\"";
  out += css_class;
  out += "\" colspan=\"";
  out += std::to_string(colspan);
  out += "\">";
  out += text;
  out += "</td></tr>";
  return out;
}

std::string HeaderRow(std::initializer_list<std::string_view> cells) {
  return Row("th", cells);
}

std::string DataRow(std::initializer_list<std::string_view> cells) {
  return Row("td", cells);
}

}  // namespace varlo::reports
