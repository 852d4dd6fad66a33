// The log viewer "Log de Eventos" as a console page ("Visualizar Log"): the
// 100 newest rows of the transaction log, newest first, the full text of the
// chosen row below them, "&Atualizar" to read the rows again and
// "&Fechar (X)" to go back. The rows are read in the request order.
//
// Thread-safety: the page is rendered on the console's thread, its rows read
// inside the request order.
#ifndef VARLO_CONSOLE_LOG_VIEWER_H_
#define VARLO_CONSOLE_LOG_VIEWER_H_

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "database/pg.h"
#include "database/request_log.h"

namespace varlo::console {

inline constexpr char kLogViewerPageId[] = "log-de-eventos";

// The page body: the grid (ID, DataHora, first line of Msg; alternate rows
// in #EBEBEB; each ID links to its row), then "Texto do Log" with the whole
// Msg of the row whose ID is `chosen` (the first row when `chosen` is empty
// or not listed). Texts are escaped.
std::string RenderLogViewer(const std::vector<db::LogRow>& rows,
                            std::optional<long long> chosen);

// Registers the page. `connection` gives the program's connection (null when
// there is none: the page then says so). An error of the listing shows on
// the page, which stays without rows.
void RegisterLogViewer(Console& console,
                       std::function<db::Connection*()> connection);

}  // namespace varlo::console

#endif  // VARLO_CONSOLE_LOG_VIEWER_H_
