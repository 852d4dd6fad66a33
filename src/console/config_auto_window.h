// The host auto-configuration window "Configuração Automática dos Hosts
// Android" as a console page, opened by "Config. Auto. dos Hosts": the label
// "Hosts Android", the host list (no word wrap, a vertical scroll bar, its
// background #E6FFE6 while the feature runs and maroon while it is off) and
// the button that switches the feature, its caption following the ticks
// ("Desativar Config. Auto : Porta 9651" / "Ativar Config. Auto : Porta
// 9651"). The page reloads itself every two seconds, as the window follows
// the ticks.
//
// Thread-safety: the page and its command run on the console's thread and
// reach the feature only through its thread-safe members.
#ifndef VARLO_CONSOLE_CONFIG_AUTO_WINDOW_H_
#define VARLO_CONSOLE_CONFIG_AUTO_WINDOW_H_

#include <string>
#include <string_view>

#include "autoconfig/host_auto_config.h"
#include "console/console.h"

namespace varlo::console {

inline constexpr char kConfigAutoPageId[] = "config-auto";
inline constexpr char kConfigAutoCommandId[] = "config-auto-botao";
inline constexpr char kConfigAutoButtonCaption[] = "Config. Auto. dos Hosts";

// The page body for `view`; its form posts the button with `token` and
// comes back to the page. Texts are escaped.
std::string RenderConfigAutoWindow(const autoconfig::HostAutoConfig::View& view,
                                   std::string_view token);

// Registers the page and its button's command. `feature` outlives `console`'s
// listening.
void RegisterConfigAutoWindow(Console& console,
                              autoconfig::HostAutoConfig& feature);

}  // namespace varlo::console

#endif  // VARLO_CONSOLE_CONFIG_AUTO_WINDOW_H_
