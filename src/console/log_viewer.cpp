#include "console/log_viewer.h"

#include <charconv>
#include <stdexcept>
#include <utility>

#include "console/page.h"

namespace varlo::console {
namespace {

constexpr std::size_t kGridTextLength = 120;

std::string PagePath() { return std::string("/page/") + kLogViewerPageId; }

// The grid shows the description's first line; the text box below shows it
// whole.
std::string GridText(const std::string& msg) {
  std::string line = msg.substr(0, msg.find_first_of("\r\n"));
  if (line.size() > kGridTextLength)
    line = line.substr(0, kGridTextLength) + "...";
  return line;
}

std::string Link(std::string_view href, std::string_view caption) {
  const AccessKeyCaption c = RenderAccessKey(caption);
  std::string html = "<a href=\"" + HtmlEscape(href) + "\"";
  if (c.key != 0) html += std::string(" accesskey=\"") + c.key + "\"";
  return html + ">" + c.html + "</a>";
}

std::optional<long long> ChosenId(const Fields& query) {
  const auto it = query.find("id");
  if (it == query.end()) return std::nullopt;
  long long id = 0;
  const auto [end, ec] = std::from_chars(
      it->second.data(), it->second.data() + it->second.size(), id);
  if (ec != std::errc() || end != it->second.data() + it->second.size())
    return std::nullopt;
  return id;
}

}  // namespace

std::string RenderLogViewer(const std::vector<db::LogRow>& rows,
                            std::optional<long long> chosen) {
  const db::LogRow* shown = rows.empty() ? nullptr : &rows.front();
  for (const db::LogRow& row : rows)
    if (chosen && row.id == *chosen) shown = &row;

  std::string html = "<h3>Log de Eventos</h3>\n<p>" +
                     Link(PagePath(), "&Atualizar") + " " +
                     Link("/", "&Fechar (X)") + "</p>\n";
  html +=
      "<table "
      "class=\"log\">\n<tr><th>ID</th><th>DataHora</th><th>Msg</th></tr>\n";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const db::LogRow& row = rows[i];
    const std::string id = std::to_string(row.id);
    html += "<tr";
    if (i % 2 == 1) html += " style=\"background:#EBEBEB\"";
    if (&row == shown) html += " class=\"chosen\"";
    html += "><td><a href=\"" + PagePath() + "?id=" + id + "\">" + id +
            "</a></td><td>" + HtmlEscape(row.data_hora) + "</td><td>" +
            HtmlEscape(GridText(row.msg)) + "</td></tr>\n";
  }
  html +=
      "</table>\n<p>Texto do Log</p>\n"
      "<textarea readonly wrap=\"off\" rows=\"16\" cols=\"100\">\n";
  if (shown != nullptr) html += HtmlEscape(shown->msg);
  html += "</textarea>\n";
  return html;
}

void RegisterLogViewer(Console& console,
                       std::function<db::Connection*()> connection) {
  console.AddPage({
      .id = kLogViewerPageId,
      .caption = "Visualizar Log",
      .renderer =
          [connection = std::move(connection)](const Fields& query) {
            db::Connection* conn = connection ? connection() : nullptr;
            if (conn == nullptr)
              throw std::runtime_error("Sem conexão com o banco de dados.");
            return RenderLogViewer(db::ListRecentLogRows(*conn),
                                   ChosenId(query));
          },
      .uses_database = true,
  });
}

}  // namespace varlo::console
