// HTML of the operator console: the main page (the main window's caption,
// status bar, label, command buttons, message list and pending questions),
// the confirmation page of a command and the frame around a registered page.
// Texts are UTF-8; every text taken from outside is escaped here.
//
// Pure functions; thread-safe.
#ifndef VARLO_CONSOLE_PAGE_H_
#define VARLO_CONSOLE_PAGE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varlo::console {

// A command as the page shows it.
struct ButtonView {
  std::string id;       // posted to /command/<id>
  std::string caption;  // "&" marks the access key ("&&" is a plain "&")
  bool enabled = true;
  std::string group;  // menu the button sits in; "" for the main buttons
};

// A registered page as the main page links it.
struct PageLinkView {
  std::string id;  // shown at /page/<id>
  std::string caption;
  std::string group;
};

// One line of the message list.
struct MessageView {
  std::uint64_t seq = 0;
  std::string time;  // "dd/MM/yyyy HH:mm:ss"
  std::string text;  // lines separated by CR LF or LF
};

// A question waiting for the operator's Sim or Não.
struct QuestionView {
  std::uint64_t id = 0;
  std::string text;
};

struct MainPageView {
  std::string caption;  // window caption
  bool server_active = false;
  unsigned short server_port = 0;
  std::string maker_panel;
  std::string label;  // "Atende: ..."
  std::vector<ButtonView> buttons;
  std::vector<PageLinkView> pages;
  std::vector<QuestionView> questions;
  std::vector<MessageView> messages;  // newest first
  std::optional<MessageView> dialog;  // the message a command just showed
  std::string token;                  // put into every form
};

// The access-key form of a caption: "&Ativar" gives html "<u>A</u>tivar" and
// key 'a'; a caption without "&" gives key 0. The html is escaped.
struct AccessKeyCaption {
  std::string html;
  char key = 0;
};
AccessKeyCaption RenderAccessKey(std::string_view caption);

// The caption without its access-key marks ("&Ativar" gives "Ativar").
std::string PlainCaption(std::string_view caption);

// Escapes &, <, >, " and '.
std::string HtmlEscape(std::string_view text);

// A message text as HTML: escaped, line breaks as <br>, and every
// "http://..." or "https://..." word as a link.
std::string TextToHtml(std::string_view text);

// The status bar's first panel: "Status: Ligado" or "Status: Desligado".
std::string StatusPanelText(bool server_active);
// The window colour: "#BEDAF8" while the server runs, "silver" while stopped.
std::string WindowColour(bool server_active);

std::string RenderMainPage(const MainPageView& view);

// Asks `question` before command `command_id` runs: "Sim" posts the command
// again with confirmed=1, "Não" goes back to the main page.
std::string RenderConfirmPage(std::string_view caption, bool server_active,
                              std::string_view command_id,
                              std::string_view question,
                              std::string_view token);

// A registered page: its caption, its body (HTML made by its renderer) and a
// way back to the main page.
std::string RenderSubPage(std::string_view caption, bool server_active,
                          std::string_view page_caption,
                          std::string_view body_html);

// A page with only a message: the end of the program, a refused request.
std::string RenderMessagePage(std::string_view caption, std::string_view text);

}  // namespace varlo::console

#endif  // VARLO_CONSOLE_PAGE_H_
