// The log viewer "Log de Eventos" as a console page ("Visualizar Log"): a
// grid of the request log, newest first, one request a row with its time,
// its document and its parameters (masked as the log stores them); the
// full text of the chosen row below it under "Texto do Log"; "&Atualizar"
// to read the rows again and "&Fechar (X)" to go back; a filter by
// document or by any text; and paging through the log a hundred rows at a
// time ("Mais &recentes", "Mais a&ntigos") without reading the rest of it.
// Rows alternate in #EBEBEB. The rows are read in the request order.
//
// Query of the page: "documento", "texto" (the filter), "antes" / "depois"
// (the row number the page is next to), "id" (the chosen row).
//
// Thread-safety: the page is rendered on the console's database lane, its
// rows read inside the request order.
#ifndef VARLO_CONSOLE_LOG_VIEWER_H_
#define VARLO_CONSOLE_LOG_VIEWER_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "database/pg.h"
#include "database/request_log.h"

namespace varlo::console {

inline constexpr char kLogViewerPageId[] = "log-de-eventos";

// What the grid shows of a stored request description.
struct LogSummary {
  std::string document{};    // the "Document: " line; the first line if none
  std::string parameters{};  // the "[k]=" items joined by "&"
};
LogSummary SummariseLogText(std::string_view msg);

// The page's query read into a listing; bad numbers are ignored.
db::LogQuery LogQueryOf(const Fields& query);

// The page body for `page`, listed for `query`, with the row whose ID is
// `chosen` shown whole (the first row when `chosen` is empty or not
// listed). Texts are escaped.
std::string RenderLogViewer(const db::LogPage& page, const db::LogQuery& query,
                            std::optional<long long> chosen);

// Registers the page. `connection` gives the program's connection (null when
// there is none: the page then says so). An error of the listing shows on
// the page, which stays without rows.
void RegisterLogViewer(Console& console,
                       std::function<db::Connection*()> connection);

}  // namespace varlo::console

#endif  // VARLO_CONSOLE_LOG_VIEWER_H_
