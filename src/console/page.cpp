#include "console/page.h"

#include <cctype>
#include <map>

namespace varlo::console {
namespace {

constexpr std::string_view kStyle =
    "body{font-family:Tahoma,Verdana,sans-serif;font-size:10pt;margin:0}"
    "h1{font-size:12pt;margin:0;padding:6px;background:#0a246a;color:#fff}"
    "main{padding:8px}"
    "form.inline{display:inline;margin:0}"
    "button{margin:2px;min-width:9em}"
    "fieldset{margin:6px 0}"
    ".dialog,.question{border:1px solid #444;background:#fff;padding:8px;"
    "margin:8px 0}"
    ".status{position:fixed;bottom:0;left:0;right:0;display:flex;"
    "border-top:1px solid #888;background:#ece9d8}"
    ".status span{border-right:1px solid #888;padding:2px 8px}"
    "ul.messages{list-style:none;padding:0;margin-bottom:3em}"
    "ul.messages li{border-bottom:1px solid #ccc;padding:2px 0}"
    ".time{color:#555;margin-right:8px}";

std::string Head(std::string_view caption, bool refresh) {
  std::string h =
      "<!DOCTYPE html>\n<html lang=\"pt-BR\"><head><meta charset=\"utf-8\">";
  if (refresh) h += "<meta http-equiv=\"refresh\" content=\"5\">";
  h += "<title>" + HtmlEscape(caption) + "</title><style>";
  h += kStyle;
  h += "</style></head>\n";
  return h;
}

std::string Body(bool server_active) {
  return "<body style=\"background-color:" + WindowColour(server_active) +
         "\">\n";
}

std::string TokenField(std::string_view token) {
  return "<input type=\"hidden\" name=\"token\" value=\"" + HtmlEscape(token) +
         "\">";
}

std::string Button(const ButtonView& b, std::string_view token) {
  const AccessKeyCaption ak = RenderAccessKey(b.caption);
  std::string f = "<form class=\"inline\" method=\"post\" action=\"/command/" +
                  HtmlEscape(b.id) + "\">" + TokenField(token) +
                  "<button type=\"submit\" id=\"btn-" + HtmlEscape(b.id) + "\"";
  if (ak.key != 0) f += std::string(" accesskey=\"") + ak.key + "\"";
  if (!b.enabled) f += " disabled";
  f += ">" + ak.html + "</button></form>";
  return f;
}

std::string PageLink(const PageLinkView& p) {
  const AccessKeyCaption ak = RenderAccessKey(p.caption);
  std::string a = "<a href=\"/page/" + HtmlEscape(p.id) + "\"";
  if (ak.key != 0) a += std::string(" accesskey=\"") + ak.key + "\"";
  return a + ">" + ak.html + "</a> ";
}

bool IsUrlChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) ||
         std::string_view("-._~:/?#[]@!$&'()*+,;=%").find(c) !=
             std::string_view::npos;
}

}  // namespace

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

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

std::string RenderMainPage(const MainPageView& view) {
  std::string page = Head(view.caption, /*refresh=*/true) +
                     Body(view.server_active) + "<h1 id=\"caption\">" +
                     HtmlEscape(view.caption) + "</h1>\n<main>\n";
  if (view.dialog) {
    page += "<div class=\"dialog\" id=\"dialog\"><p>" +
            TextToHtml(view.dialog->text) + "</p><a href=\"/\">OK</a></div>\n";
  }
  for (const QuestionView& q : view.questions) {
    const std::string id = std::to_string(q.id);
    page += "<div class=\"question\" id=\"question-" + id + "\"><p>" +
            TextToHtml(q.text) + "</p>";
    for (const auto& [value, caption] :
         {std::pair{"sim", "Sim"}, std::pair{"nao", "Não"}}) {
      page += "<form class=\"inline\" method=\"post\" action=\"/answer\">" +
              TokenField(view.token) +
              "<input type=\"hidden\" name=\"id\" value=\"" + id +
              "\"><input type=\"hidden\" name=\"answer\" value=\"" + value +
              "\"><button type=\"submit\">" + caption + "</button></form>";
    }
    page += "</div>\n";
  }
  page += "<p id=\"label\">" + HtmlEscape(view.label) + "</p>\n";

  // Main buttons first, then one box per menu in the order menus first appear.
  std::vector<std::string> groups{""};
  std::map<std::string, std::string> html_by_group;
  auto note_group = [&](const std::string& g) {
    if (!html_by_group.contains(g) && g != "") groups.push_back(g);
    html_by_group[g];
  };
  for (const ButtonView& b : view.buttons) {
    note_group(b.group);
    html_by_group[b.group] += Button(b, view.token);
  }
  for (const PageLinkView& p : view.pages) {
    note_group(p.group);
    html_by_group[p.group] += PageLink(p);
  }
  for (const std::string& g : groups) {
    if (g.empty()) {
      page += "<div class=\"buttons\">" + html_by_group[g] + "</div>\n";
    } else {
      page += "<fieldset><legend>" + RenderAccessKey(g).html + "</legend>" +
              html_by_group[g] + "</fieldset>\n";
    }
  }

  page += "<h2>Mensagens</h2>\n<ul class=\"messages\" id=\"messages\">\n";
  for (const MessageView& m : view.messages) {
    page += "<li><span class=\"time\">" + HtmlEscape(m.time) + "</span>" +
            TextToHtml(m.text) + "</li>\n";
  }
  page += "</ul>\n</main>\n<div class=\"status\"><span id=\"panel0\">" +
          StatusPanelText(view.server_active) +
          "</span><span id=\"panel1\">Porta " +
          std::to_string(view.server_port) + "</span><span id=\"panel2\">" +
          HtmlEscape(view.maker_panel) + "</span></div>\n</body></html>\n";
  return page;
}

std::string RenderConfirmPage(std::string_view caption, bool server_active,
                              std::string_view command_id,
                              std::string_view question,
                              std::string_view token) {
  return Head(caption, /*refresh=*/false) + Body(server_active) + "<h1>" +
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
  return Head(caption, /*refresh=*/false) + Body(server_active) + "<h1>" +
         HtmlEscape(caption) + "</h1>\n<main><h2>" +
         RenderAccessKey(page_caption).html +
         "</h2>\n<p><a href=\"/\">Voltar</a></p>\n" + std::string(body_html) +
         "\n</main></body></html>\n";
}

std::string RenderMessagePage(std::string_view caption, std::string_view text) {
  return Head(caption, /*refresh=*/false) + "<body>\n<h1>" +
         HtmlEscape(caption) + "</h1>\n<main><p id=\"message\">" +
         TextToHtml(text) + "</p></main></body></html>\n";
}

}  // namespace varlo::console
