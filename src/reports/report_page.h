// The small HTML pages of the reports that the handheld shows in a web view:
// the page frame with its style element, and the few kinds of table row the
// pages are made of. Pages use no script and only their own inline style, so
// they work under the server's content security policy.
//
// Every function returns UTF-8 text, to be answered with Answer::SetText
// (it goes out as Windows-1252). Texts are written as given, without HTML
// escaping. Pure functions; thread-safe.
#ifndef VARLO_REPORTS_REPORT_PAGE_H_
#define VARLO_REPORTS_REPORT_PAGE_H_

#include <initializer_list>
#include <string>
#include <string_view>

namespace varlo::reports {

// The item "tabeladedados" of the style texts: a <style> element, one tab
// in, its rules two tabs in, every line ended by CR LF.
std::string_view TabelaDeDadosStyle();

// "<html> \r\n<head> \r\n\t<title>" title "</title> \r\n\t" style " \r\n"
// "</head> \r\n<body> \r\n<table class=\"stats\" cellspacing=\"0\"> \r\n"
// rows "</table> \r\n</body> \r\n</html> \r\n".
std::string ReportPage(std::string_view title, std::string_view rows);

// "<tr><td class=\"" css_class "\" colspan=\"" colspan "\">" text
// "</td></tr>", without a line break.
std::string SpanRow(std::string_view css_class, int colspan,
                    std::string_view text);

// "<tr> \r\n", then "\t<th>" cell "</th> \r\n" per cell, then "</tr> \r\n".
std::string HeaderRow(std::initializer_list<std::string_view> cells);

// "<tr> \r\n", then "\t<td>" cell "</td> \r\n" per cell, then "</tr> \r\n".
std::string DataRow(std::initializer_list<std::string_view> cells);

}  // namespace varlo::reports

#endif  // VARLO_REPORTS_REPORT_PAGE_H_
