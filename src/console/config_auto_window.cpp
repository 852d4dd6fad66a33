#include "console/config_auto_window.h"

#include "console/page.h"

namespace varlo::console {

std::string RenderConfigAutoWindow(const autoconfig::HostAutoConfig::View& view,
                                   std::string_view token) {
  const AccessKeyCaption button = RenderAccessKey(view.caption);
  std::string hosts;
  for (const std::string& line : view.hosts) hosts += HtmlEscape(line) + "\n";
  std::string html =
      "<div id=\"T_fmConfigAuto\" style=\"width:384px;height:475px;"
      "display:flex;flex-direction:column;font-family:Tahoma,sans-serif;"
      "font-size:8pt;border:1px solid #888;background:#ece9d8\">"
      "<div style=\"padding:4px;background:#0a246a;color:#fff\" "
      "id=\"window-caption\">" +
      HtmlEscape(autoconfig::kWindowCaption) +
      "</div>"
      "<label for=\"memHosts\" id=\"label\" style=\"padding:4px\">" +
      HtmlEscape(autoconfig::kHostsLabel) +
      "</label>"
      "<textarea id=\"memHosts\" readonly wrap=\"off\" style=\"flex:1;"
      "margin:0 4px;resize:none;overflow-y:scroll;font:inherit;"
      "background-color:" +
      HtmlEscape(view.colour) + "\">\n" + hosts +
      "</textarea>"
      "<div id=\"panel\" style=\"padding:4px\">"
      "<form class=\"inline\" method=\"post\" action=\"/command/" +
      std::string(kConfigAutoCommandId) +
      "\"><input type=\"hidden\" name=\"token\" value=\"" + HtmlEscape(token) +
      "\"><input type=\"hidden\" name=\"return\" value=\"/page/" +
      std::string(kConfigAutoPageId) +
      "\"><button type=\"submit\" id=\"btnStartConfigAuto\" "
      "style=\"width:100%\"";
  if (button.key != 0) html += std::string(" accesskey=\"") + button.key + "\"";
  html += ">" + button.html +
          "</button></form></div></div>\n"
          "<script>setTimeout(function(){location.reload();},2000);</script>";
  return html;
}

void RegisterConfigAutoWindow(Console& console,
                              autoconfig::HostAutoConfig& feature) {
  console.AddPage({.id = kConfigAutoPageId,
                   .caption = kConfigAutoButtonCaption,
                   .renderer = [&console, &feature](const Fields&) {
                     return RenderConfigAutoWindow(feature.view(),
                                                   console.token());
                   }});
  console.AddCommand({.id = kConfigAutoCommandId,
                      .caption = autoconfig::kDesignButtonCaption,
                      .handler =
                          [&feature](const Fields&) {
                            feature.btnStartConfigAutoClick();
                            return std::string();
                          },
                      .on_main_page = false});
}

}  // namespace varlo::console
