// HTML of the operator console: the main page (the main window's caption,
// menu bar, buttons, label, live panel, message list, pending questions and
// status bar), the confirmation page of a command, the frame around a
// registered page, and the page's script that keeps the main page live and
// gives the menus their access keys. Texts are UTF-8; every text taken from
// outside is escaped here.
//
// Pure functions; thread-safe.
#ifndef VARLO_CONSOLE_PAGE_H_
#define VARLO_CONSOLE_PAGE_H_

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "console/live_view.h"
#include "console/main_window.h"
#include "encoding/html_text.h"

namespace varlo::console {

// A command the layout does not place, shown after it.
struct ButtonView {
  std::string id{};       // posted to /command/<id>
  std::string caption{};  // "&" marks the access key ("&&" is a plain "&")
  bool enabled = true;
  std::string group{};  // box it sits in; "" for the main buttons
  bool new_tab = false;  // posted from a new browser tab
};

// A registered page the layout does not place, linked after it.
struct PageLinkView {
  std::string id{};  // shown at /page/<id>
  std::string caption{};
  std::string group{};
};

// A registered command as the layout shows it.
struct CommandState {
  bool enabled = true;
  // Posted from a new browser tab, which the command's answer leads on
  // ("Ver se está respondendo").
  bool new_tab = false;
};

struct MainPageView {
  std::string caption{};  // window caption
  std::string maker_panel{};
  std::string label{};  // "Atende: ..."
  std::string token{};  // put into every form
  MainWindowLayout layout{};
  std::map<std::string, CommandState> commands{};  // registered, by id
  std::set<std::string> pages{};                   // registered page ids
  std::vector<ButtonView> buttons{};               // not in the layout
  std::vector<PageLinkView> page_links{};          // not in the layout
  LiveView live{};
  std::optional<MessageView> dialog{};  // the message a command just showed
};

// The access-key form of a caption: "&Ativar" gives html "<u>A</u>tivar" and
// key 'a'; a caption without "&" gives key 0. The html is escaped.
struct AccessKeyCaption {
  std::string html{};
  char key = 0;
};
AccessKeyCaption RenderAccessKey(std::string_view caption);

// The caption without its access-key marks ("&Ativar" gives "Ativar").
std::string PlainCaption(std::string_view caption);

// The escape of every text the console's pages show (&, <, > and ").
using encoding::HtmlEscape;

// A message text as HTML: escaped, line breaks as <br>, and every
// "http://..." or "https://..." word as a link.
std::string TextToHtml(std::string_view text);

// The status bar's first panel: "Status: Ligado" or "Status: Desligado".
std::string StatusPanelText(bool server_active);
// The window colour: "#BEDAF8" while the server runs, "silver" while stopped.
std::string WindowColour(bool server_active);
// The host list's background: "#E6FFE6" while the feature runs, "maroon"
// while it is off.
std::string HostListColour(bool on);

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

// The main page's script, served as "/console.js": follows the event
// stream "/eventos" (status panel, colour, buttons, live panel, messages,
// questions, dialogs) and, while a menu is open, takes a letter as the
// access key of that menu's entries (Escape closes it).
std::string_view ConsoleScript();

}  // namespace varlo::console

#endif  // VARLO_CONSOLE_PAGE_H_
