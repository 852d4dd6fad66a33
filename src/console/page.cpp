#include "console/page.h"

#include <cctype>
#include <set>

namespace varlo::console {
namespace {

constexpr std::string_view kStyle =
    "body{font-family:Tahoma,Verdana,sans-serif;font-size:10pt;margin:0}"
    "h1{font-size:12pt;margin:0;padding:6px;background:#0a246a;color:#fff}"
    "h2,h3{font-size:10pt;margin:8px 0 4px}"
    "main{padding:8px;margin-bottom:3em}"
    "form.inline{display:inline;margin:0}"
    "button{margin:2px;min-width:9em}"
    ".buttons a{display:inline-block;min-width:9em;margin:2px;padding:1px 6px;"
    "border:1px solid #767676;border-radius:2px;background:#efefef;"
    "color:#000;text-decoration:none;text-align:center;font-size:9pt}"
    "fieldset{margin:6px 0}"
    "nav.menubar{background:#ece9d8;border-bottom:1px solid #888;"
    "padding:2px 4px}"
    "details.menu{display:inline-block;position:relative;margin-right:8px}"
    "details.menu>summary{cursor:pointer;list-style:none;padding:2px 6px}"
    "details.menu[open]>summary{background:#316ac5;color:#fff}"
    "details.menu .items{position:absolute;z-index:10;background:#fff;"
    "border:1px solid #888;padding:2px;min-width:16em}"
    "details.sub{display:block}details.sub .items{left:100%;top:0}"
    ".items form,.items a,.items details{display:block}"
    ".items button,.items a{display:block;width:100%;text-align:left;"
    "border:0;background:none;padding:3px 8px;margin:0;font:inherit;"
    "color:#000;text-decoration:none}"
    ".items button:hover,.items a:hover{background:#316ac5;color:#fff}"
    ".items button:disabled{color:#999;background:none}"
    ".items hr{margin:2px 0}"
    ".dialog,.question{border:1px solid #444;background:#fff;padding:8px;"
    "margin:8px 0}"
    ".live{display:flex;flex-wrap:wrap;gap:16px;margin:8px 0}"
    ".live table{border-collapse:collapse;background:#fff}"
    ".live th,.live td{border:1px solid #aaa;padding:2px 6px;text-align:left}"
    "td.ok{color:#060}td.bad{color:#a00;font-weight:bold}"
    "ul.hosts{list-style:none;margin:0;padding:4px;min-height:3em;"
    "min-width:16em;font-family:monospace;color:#000}"
    ".status{position:fixed;bottom:0;left:0;right:0;display:flex;"
    "border-top:1px solid #888;background:#ece9d8}"
    ".status span{border-right:1px solid #888;padding:2px 8px}"
    "ul.messages{list-style:none;padding:0}"
    "ul.messages li{border-bottom:1px solid #ccc;padding:2px 0}"
    ".time{color:#555;margin-right:8px}";

std::string Head(std::string_view caption, bool script) {
  std::string h =
      "<!DOCTYPE html>\n<html lang=\"pt-BR\"><head><meta charset=\"utf-8\">";
  h += "<title>" + HtmlEscape(caption) + "</title><style>";
  h += kStyle;
  h += "</style>";
  if (script) h += "<script src=\"/console.js\" defer></script>";
  h += "</head>\n";
  return h;
}

std::string Body(bool server_active, std::string_view token = {}) {
  std::string b = "<body style=\"background-color:" +
                  WindowColour(server_active) + "\"";
  if (!token.empty()) b += " data-token=\"" + HtmlEscape(token) + "\"";
  return b + ">\n";
}

std::string TokenField(std::string_view token) {
  return "<input type=\"hidden\" name=\"token\" value=\"" + HtmlEscape(token) +
         "\">";
}

// How an entry offers its access key: as the browser's own accesskey at the
// top level, or to the script inside an open menu. A key already used in
// the scope is not offered again.
struct KeyScope {
  bool top = false;
  std::set<char> used{};

  std::string Attribute(char key) {
    if (key == 0 || !used.insert(key).second) return "";
    return std::string(top ? " accesskey=\"" : " data-key=\"") + key + "\"";
  }
};

std::string Hint(const std::string& hint) {
  return hint.empty() ? "" : " title=\"" + HtmlEscape(hint) + "\"";
}

std::string CommandForm(const std::string& id, const std::string& element_id,
                        const std::string& caption, const std::string& hint,
                        const CommandState& state, std::string_view token,
                        KeyScope& keys) {
  const AccessKeyCaption ak = RenderAccessKey(caption);
  std::string f = "<form class=\"inline\" method=\"post\" action=\"/command/" +
                  HtmlEscape(id) + "\"";
  if (state.new_tab) f += " target=\"_blank\"";
  f += ">" + TokenField(token) + "<button type=\"submit\" id=\"" +
       HtmlEscape(element_id) + "\" data-command=\"" + HtmlEscape(id) + "\"" +
       keys.Attribute(ak.key) + Hint(hint);
  if (!state.enabled) f += " disabled";
  f += ">" + ak.html + "</button></form>";
  return f;
}

std::string PageAnchor(const std::string& id, const std::string& element_id,
                       const std::string& caption, KeyScope& keys) {
  const AccessKeyCaption ak = RenderAccessKey(caption);
  return "<a href=\"/page/" + HtmlEscape(id) + "\" id=\"" +
         HtmlEscape(element_id) + "\"" + keys.Attribute(ak.key) + ">" +
         ak.html + "</a>";
}

// Element ids stay unique when the same command shows in several places.
std::string UniqueId(std::string base, std::set<std::string>& taken) {
  std::string id = base;
  for (int n = 2; !taken.insert(id).second; ++n)
    id = base + "-" + std::to_string(n);
  return id;
}

bool Placed(const MenuItem& item, const MainPageView& view) {
  if (!item.command.empty()) return view.commands.contains(item.command);
  if (!item.page.empty()) return view.pages.contains(item.page);
  if (item.caption == kSeparator) return true;
  for (const MenuItem& child : item.items)
    if (child.caption != kSeparator && Placed(child, view)) return true;
  return false;
}

// "menu-movimentacoes" for "&Movimentações": the caption's letters without
// their accents, other characters as "-".
std::string MenuId(std::string_view caption) {
  static constexpr std::pair<std::string_view, char> kAccented[] = {
      {"á", 'a'}, {"à", 'a'}, {"â", 'a'}, {"ã", 'a'}, {"é", 'e'}, {"ê", 'e'},
      {"í", 'i'}, {"ó", 'o'}, {"ô", 'o'}, {"õ", 'o'}, {"ú", 'u'}, {"ç", 'c'}};
  const std::string plain = PlainCaption(caption);
  std::string id = "menu-";
  for (std::size_t i = 0; i < plain.size();) {
    char c = plain[i];
    std::size_t width = 1;
    for (const auto& [accented, base] : kAccented) {
      if (std::string_view(plain).substr(i).starts_with(accented)) {
        c = base;
        width = accented.size();
      }
    }
    i += width;
    if (std::isalnum(static_cast<unsigned char>(c))) {
      id += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (id.back() != '-') {
      id += '-';
    }
  }
  return id;
}

std::string Entry(const MenuItem& item, const MainPageView& view,
                  KeyScope& keys, std::string_view prefix,
                  std::set<std::string>& ids) {
  if (item.caption == kSeparator) return "<hr>";
  if (!item.command.empty()) {
    return CommandForm(item.command,
                       UniqueId(std::string(prefix) + item.command, ids),
                       item.caption, item.hint, view.commands.at(item.command),
                       view.token, keys);
  }
  if (!item.page.empty()) {
    return PageAnchor(item.page, UniqueId(std::string(prefix) + item.page, ids),
                      item.caption, keys);
  }
  const AccessKeyCaption ak = RenderAccessKey(item.caption);
  std::string html = std::string("<details class=\"menu") +
                     (keys.top ? "" : " sub") + "\" id=\"" +
                     UniqueId(MenuId(item.caption), ids) + "\"><summary" +
                     keys.Attribute(ak.key) + ">" + ak.html +
                     "</summary><div class=\"items\">";
  KeyScope inner;
  for (const MenuItem& child : item.items)
    if (Placed(child, view)) html += Entry(child, view, inner, "mnu-", ids);
  return html + "</div></details>";
}

std::string QuestionHtml(const QuestionView& q, std::string_view token) {
  const std::string id = std::to_string(q.id);
  std::string html = "<div class=\"question\" id=\"question-" + id + "\"><p>" +
                     TextToHtml(q.text) + "</p>";
  for (const auto& [value, caption] :
       {std::pair{"sim", "Sim"}, std::pair{"nao", "Não"}}) {
    html += "<form class=\"inline\" method=\"post\" action=\"/answer\">" +
            TokenField(token) + "<input type=\"hidden\" name=\"id\" value=\"" +
            id + "\"><input type=\"hidden\" name=\"answer\" value=\"" + value +
            "\"><button type=\"submit\">" + caption + "</button></form>";
  }
  return html + "</div>\n";
}

std::string LivePanel(const LiveView& live) {
  std::string html =
      "<section class=\"live\" id=\"live\">\n<table class=\"state\">"
      "<tr><th>Servidor</th><td id=\"live-server\">" +
      StatusPanelText(live.server_active) +
      "</td></tr><tr><th>Pedidos atendidos</th><td id=\"live-served\">" +
      std::to_string(live.served) +
      "</td></tr><tr><th>Pedidos por minuto</th><td id=\"live-per-minute\">" +
      std::to_string(live.per_minute) +
      "</td></tr><tr><th>Na fila</th><td id=\"live-queue\">" +
      std::to_string(live.queue) +
      "</td></tr><tr><th>Banco de dados</th><td id=\"live-database\" "
      "class=\"" +
      (live.database_ok ? "ok" : "bad") + "\">" + HtmlEscape(live.database) +
      "</td></tr><tr><th>Em andamento</th><td id=\"live-busy\">" +
      HtmlEscape(live.busy) + "</td></tr></table>\n";
  html +=
      "<div><h3>Últimos pedidos</h3><table id=\"live-recent\"><thead><tr>"
      "<th>Hora</th><th>Documento</th><th>Linha</th><th>Resultado</th>"
      "<th>Tempo</th></tr></thead><tbody>";
  for (const RecentRequestView& r : live.recent) {
    html += "<tr><td>" + HtmlEscape(r.time) + "</td><td>" +
            HtmlEscape(r.document) + "</td><td>" + std::to_string(r.row) +
            "</td><td>" + HtmlEscape(r.outcome) + "</td><td>" +
            HtmlEscape(r.took) + "</td></tr>";
  }
  html += "</tbody></table></div>\n";
  if (live.hosts_known) {
    html += "<div><h3>Hosts Android</h3><ul class=\"hosts\" id=\"live-hosts\" "
            "style=\"background-color:" +
            HostListColour(live.hosts_on) + "\">";
    for (const std::string& h : live.hosts)
      html += "<li>" + HtmlEscape(h) + "</li>";
    html += "</ul></div>\n";
  }
  return html + "</section>\n";
}

bool IsUrlChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) ||
         std::string_view("-._~:/?#[]@!$&'()*+,;=%").find(c) !=
             std::string_view::npos;
}

}  // namespace

AccessKeyCaption RenderAccessKey(std::string_view caption) {
  AccessKeyCaption result;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    const char c = caption[i];
    if (c != '&' || i + 1 == caption.size()) {
      result.html += HtmlEscape(std::string_view(&caption[i], 1));
      continue;
    }
    const char next = caption[++i];
    if (next == '&') {
      result.html += "&amp;";
    } else if (result.key == 0 &&
               std::isalnum(static_cast<unsigned char>(next))) {
      result.key =
          static_cast<char>(std::tolower(static_cast<unsigned char>(next)));
      result.html += "<u>" + HtmlEscape(std::string_view(&next, 1)) + "</u>";
    } else {
      // A mark before a non-ASCII letter or a second mark only hides itself.
      --i;
    }
  }
  return result;
}

std::string PlainCaption(std::string_view caption) {
  std::string out;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&' && i + 1 < caption.size()) {
      ++i;
    }
    out += caption[i];
  }
  return out;
}

std::string TextToHtml(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::string_view rest = text.substr(i);
    if (rest.starts_with("http://") || rest.starts_with("https://")) {
      std::size_t end = 0;
      while (end < rest.size() && IsUrlChar(rest[end])) ++end;
      const std::string url = HtmlEscape(rest.substr(0, end));
      out += "<a href=\"" + url + "\" target=\"_blank\" rel=\"noopener\">" +
             url + "</a>";
      i += end;
    } else if (rest.starts_with("\r\n")) {
      out += "<br>";
      i += 2;
    } else if (rest[0] == '\n' || rest[0] == '\r') {
      out += "<br>";
      ++i;
    } else {
      out += HtmlEscape(rest.substr(0, 1));
      ++i;
    }
  }
  return out;
}

std::string StatusPanelText(bool server_active) {
  return server_active ? "Status: Ligado" : "Status: Desligado";
}

std::string WindowColour(bool server_active) {
  return server_active ? "#BEDAF8" : "silver";
}

std::string HostListColour(bool on) { return on ? "#E6FFE6" : "maroon"; }

std::string RenderMainPage(const MainPageView& view) {
  const LiveView& live = view.live;
  std::string page = Head(view.caption, /*script=*/true) +
                     Body(live.server_active, view.token) +
                     "<h1 id=\"caption\">" + HtmlEscape(view.caption) +
                     "</h1>\n";
  KeyScope top{.top = true};
  std::set<std::string> ids;

  page += "<nav class=\"menubar\" id=\"menubar\">";
  for (const MenuItem& menu : view.layout.menus)
    if (Placed(menu, view)) page += Entry(menu, view, top, "mnu-", ids);
  page += "</nav>\n<main>\n";

  if (view.dialog) {
    page += "<div class=\"dialog\" id=\"dialog\"><p>" +
            TextToHtml(view.dialog->text) + "</p><a href=\"/\">OK</a></div>\n";
  }
  page += "<div id=\"questions\">";
  for (const QuestionView& q : live.questions)
    page += QuestionHtml(q, view.token);
  page += "</div>\n";

  page += "<div class=\"buttons\" id=\"buttons\">";
  for (const MenuItem& button : view.layout.buttons)
    if (Placed(button, view)) page += Entry(button, view, top, "btn-", ids);

  // What the layout does not place: main buttons, then one box per group
  // in the order the groups first appear.
  std::vector<std::string> groups{""};
  std::map<std::string, std::string> html_by_group;
  auto note_group = [&](const std::string& g) {
    if (!html_by_group.contains(g) && g != "") groups.push_back(g);
    html_by_group[g];
  };
  for (const ButtonView& b : view.buttons) {
    note_group(b.group);
    html_by_group[b.group] +=
        CommandForm(b.id, UniqueId("btn-" + b.id, ids), b.caption, "",
                    {.enabled = b.enabled, .new_tab = b.new_tab}, view.token,
                    top);
  }
  for (const PageLinkView& p : view.page_links) {
    note_group(p.group);
    html_by_group[p.group] +=
        PageAnchor(p.id, UniqueId("btn-" + p.id, ids), p.caption, top) + " ";
  }
  page += html_by_group[""] + "</div>\n";
  for (const std::string& g : groups) {
    if (g.empty()) continue;
    page += "<fieldset><legend>" + RenderAccessKey(g).html + "</legend>" +
            html_by_group[g] + "</fieldset>\n";
  }

  page += "<p id=\"label\">" + HtmlEscape(view.label) + "</p>\n";
  page += LivePanel(live);

  std::uint64_t last_seq = 0;
  for (const MessageView& m : live.messages) last_seq = std::max(last_seq, m.seq);
  page += "<h2>Mensagens</h2>\n<ul class=\"messages\" id=\"messages\" "
          "data-last-seq=\"" +
          std::to_string(last_seq) + "\">\n";
  for (const MessageView& m : live.messages) {
    page += "<li><span class=\"time\">" + HtmlEscape(m.time) + "</span>" +
            TextToHtml(m.text) + "</li>\n";
  }
  page += "</ul>\n</main>\n<div class=\"status\"><span id=\"panel0\">" +
          StatusPanelText(live.server_active) +
          "</span><span id=\"panel1\">Porta " + std::to_string(live.port) +
          "</span><span id=\"panel2\">" + HtmlEscape(view.maker_panel) +
          "</span></div>\n</body></html>\n";
  return page;
}

std::string RenderConfirmPage(std::string_view caption, bool server_active,
                              std::string_view command_id,
                              std::string_view question,
                              std::string_view token) {
  return Head(caption, /*script=*/false) + Body(server_active) + "<h1>" +
         HtmlEscape(caption) +
         "</h1>\n<main><div class=\"question\" id=\"confirm\"><p>" +
         TextToHtml(question) +
         "</p><form class=\"inline\" method=\"post\" action=\"/command/" +
         HtmlEscape(command_id) + "\">" + TokenField(token) +
         "<input type=\"hidden\" name=\"confirmed\" value=\"1\">"
         "<button type=\"submit\" accesskey=\"s\"><u>S</u>im</button></form>"
         "<form class=\"inline\" method=\"get\" action=\"/\">"
         "<button type=\"submit\" accesskey=\"n\"><u>N</u>ão</button></form>"
         "</div></main></body></html>\n";
}

std::string RenderSubPage(std::string_view caption, bool server_active,
                          std::string_view page_caption,
                          std::string_view body_html) {
  return Head(caption, /*script=*/false) + Body(server_active) + "<h1>" +
         HtmlEscape(caption) + "</h1>\n<main><h2>" +
         RenderAccessKey(page_caption).html +
         "</h2>\n<p><a href=\"/\">Voltar</a></p>\n" + std::string(body_html) +
         "\n</main></body></html>\n";
}

std::string RenderMessagePage(std::string_view caption, std::string_view text) {
  return Head(caption, /*script=*/false) + "<body>\n<h1>" +
         HtmlEscape(caption) + "</h1>\n<main><p id=\"message\">" +
         TextToHtml(text) + "</p></main></body></html>\n";
}

}  // namespace varlo::console
