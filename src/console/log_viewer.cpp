#include "console/log_viewer.h"

#include <stdexcept>
#include <utility>

#include "base/integer_text.h"
#include "base/text.h"
#include "console/page.h"

namespace varlo::console {
namespace {

constexpr std::size_t kGridTextLength = 160;

std::string PagePath() { return std::string("/page/") + kLogViewerPageId; }

std::string Shortened(std::string text) {
  if (text.size() > kGridTextLength) text = text.substr(0, kGridTextLength) + "...";
  return text;
}

std::optional<long long> NumberField(const Fields& query, const char* name) {
  const auto it = query.find(name);
  if (it == query.end()) return std::nullopt;
  return base::ParseInteger(it->second);
}

std::string Link(std::string_view href, std::string_view caption,
                 std::string_view id) {
  const AccessKeyCaption c = RenderAccessKey(caption);
  std::string html = "<a href=\"" + HtmlEscape(href) + "\" id=\"" +
                     std::string(id) + "\"";
  if (c.key != 0) html += std::string(" accesskey=\"") + c.key + "\"";
  return html + ">" + c.html + "</a>";
}

// The page's address with the filter of `query` and the given position.
std::string PageUrl(const db::LogQuery& query, std::string_view position) {
  std::string url = PagePath();
  std::string sep = "?";
  auto add = [&](std::string_view name, std::string_view value) {
    if (value.empty()) return;
    url += sep + std::string(name) + "=" + base::PercentEncode(value);
    sep = "&";
  };
  add("documento", query.document);
  add("texto", query.text);
  if (!position.empty()) url += sep + std::string(position);
  return url;
}

std::string Position(const db::LogQuery& query) {
  if (query.before) return "antes=" + std::to_string(*query.before);
  if (query.after) return "depois=" + std::to_string(*query.after);
  return "";
}

std::string FilterForm(const db::LogQuery& query) {
  return "<form method=\"get\" action=\"" + PagePath() +
         "\" id=\"filtro\"><label>Documento <input name=\"documento\" "
         "id=\"documento\" value=\"" +
         HtmlEscape(query.document) +
         "\" placeholder=\"/cg.asp\"></label> <label>Texto <input "
         "name=\"texto\" id=\"texto\" value=\"" +
         HtmlEscape(query.text) +
         "\"></label> <button type=\"submit\" id=\"filtrar\" "
         "accesskey=\"l\">Fi<u>l</u>trar</button> <a href=\"" +
         PagePath() + "\" id=\"limpar\">Limpar o filtro</a></form>\n";
}

}  // namespace

LogSummary SummariseLogText(std::string_view msg) {
  LogSummary s;
  std::string first_line;
  bool document_seen = false;
  std::string sep;
  while (!msg.empty()) {
    const std::size_t end = msg.find('\n');
    std::string_view line = msg.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (first_line.empty()) first_line = std::string(line);
    if (line.starts_with("Document: ")) {
      s.document = std::string(line.substr(10));
      document_seen = true;
    } else if (line.starts_with("[")) {
      const std::size_t close = line.find("]=");
      if (close != std::string_view::npos) {
        s.parameters += sep + std::string(line.substr(close + 2));
        sep = "&";
      }
    }
    if (end == std::string_view::npos) break;
    msg.remove_prefix(end + 1);
  }
  if (!document_seen) s.document = first_line;
  return s;
}

db::LogQuery LogQueryOf(const Fields& query) {
  db::LogQuery q;
  q.before = NumberField(query, "antes");
  if (!q.before) q.after = NumberField(query, "depois");
  if (const auto it = query.find("documento"); it != query.end())
    q.document = std::string(base::TrimBlanks(it->second));
  if (const auto it = query.find("texto"); it != query.end())
    q.text = it->second;
  return q;
}

std::string RenderLogViewer(const db::LogPage& page, const db::LogQuery& query,
                            std::optional<long long> chosen) {
  const std::vector<db::LogRow>& rows = page.rows;
  const db::LogRow* shown = rows.empty() ? nullptr : &rows.front();
  for (const db::LogRow& row : rows)
    if (chosen && row.id == *chosen) shown = &row;

  const std::string here = Position(query);
  std::string html = "<h3>Log de Eventos</h3>\n" + FilterForm(query) + "<p>" +
                     Link(PageUrl(query, here), "&Atualizar", "atualizar") +
                     " " + Link("/", "&Fechar (X)", "fechar");
  if (page.has_newer && !rows.empty()) {
    html += " " + Link(PageUrl(query, "depois=" + std::to_string(rows.front().id)),
                       "Mais &recentes", "mais-recentes");
  }
  if (page.has_older && !rows.empty()) {
    html += " " + Link(PageUrl(query, "antes=" + std::to_string(rows.back().id)),
                       "Mais a&ntigos", "mais-antigos");
  }
  html += "</p>\n";
  html +=
      "<table class=\"log\" id=\"grid\">\n<tr><th>ID</th><th>DataHora</th>"
      "<th>Documento</th><th>Parâmetros</th></tr>\n";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const db::LogRow& row = rows[i];
    const LogSummary summary = SummariseLogText(row.msg);
    const std::string id = std::to_string(row.id);
    std::string position = here.empty() ? "" : here + "&";
    html += "<tr id=\"row-" + id + "\"";
    if (i % 2 == 1) html += " style=\"background:#EBEBEB\"";
    if (&row == shown) html += " class=\"chosen\"";
    html += "><td><a href=\"" + HtmlEscape(PageUrl(query, position + "id=" + id)) +
            "\">" + id + "</a></td><td>" + HtmlEscape(row.data_hora) +
            "</td><td>" + HtmlEscape(Shortened(summary.document)) +
            "</td><td>" + HtmlEscape(Shortened(summary.parameters)) +
            "</td></tr>\n";
  }
  html += "</table>\n";
  if (rows.empty()) html += "<p id=\"empty\">Nenhum registro.</p>\n";
  html +=
      "<p>Texto do Log</p>\n"
      "<textarea readonly wrap=\"off\" rows=\"16\" cols=\"100\" "
      "id=\"texto-do-log\">\n";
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
          [connection = std::move(connection)](const Fields& fields) {
            db::Connection* conn = connection ? connection() : nullptr;
            if (conn == nullptr)
              throw std::runtime_error("Sem conexão com o banco de dados.");
            const db::LogQuery query = LogQueryOf(fields);
            db::LogPage page;
            try {
              page = db::ListLogRows(*conn, query);
            } catch (const db::SqlError& e) {
              if (e.sqlstate() != db::kListingTimedOut) throw;
              throw std::runtime_error(
                  "A busca no log demorou demais e foi interrompida. "
                  "Restrinja o filtro pelo documento.");
            }
            return RenderLogViewer(page, query, NumberField(fields, "id"));
          },
      .uses_database = true,
  });
}

}  // namespace varlo::console
