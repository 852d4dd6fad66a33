// Where the main window's commands sit: its buttons and its menu bar, each
// entry with its own caption (the same command may show under several
// captions, as "Gerar Carga Manual" does). The console renders this layout
// on its main page; an entry whose command or page is not registered is
// left out.
//
// Access keys ("&" in a caption) work per scope, as in a menu: the top
// level (buttons and menu titles), and each menu. Within one scope each key
// is used once.
//
// Pure data and functions; thread-safe.
#ifndef VARLO_CONSOLE_MAIN_WINDOW_H_
#define VARLO_CONSOLE_MAIN_WINDOW_H_

#include <string>
#include <vector>

namespace varlo::console {

struct MenuItem {
  std::string caption{};  // "&Categorias"; kSeparator for a separator line
  std::string command{};  // the command it runs, or
  std::string page{};     // the page it opens; both "" for a submenu
  std::string hint{};     // shown when the pointer rests on it
  std::vector<MenuItem> items{};  // a submenu's entries
};

inline constexpr char kSeparator[] = "-";

struct MainWindowLayout {
  std::vector<MenuItem> buttons{};
  std::vector<MenuItem> menus{};  // the menu bar: each holds its items
};

// The main window of the program: the buttons "&Ativar", "&Desativar",
// "Meus IPs", "Config. Auto. dos Hosts", "Visualizar Log", "Gerar Carga
// Manual", "Correções", "Sai&r"; the menus "&Pastas de Conteúdo" (with
// "&Imagens": "&Categorias", "&Produtos") and "&Movimentações" (with
// "&Comunicação" and "&Atualização").
MainWindowLayout ProgramMainWindow();

// The access keys used twice in one scope, as "scope: key" texts (the
// scope named by its menu's caption, "" for the top level); empty when
// every key is used once.
std::vector<std::string> AccessKeyClashes(const MainWindowLayout& layout);

}  // namespace varlo::console

#endif  // VARLO_CONSOLE_MAIN_WINDOW_H_
