#include "console/main_window.h"

#include <map>

#include "console/page.h"

namespace varlo::console {
namespace {

MenuItem Command(std::string caption, std::string id, std::string hint = "") {
  return {.caption = std::move(caption),
          .command = std::move(id),
          .hint = std::move(hint)};
}

MenuItem Page(std::string caption, std::string id) {
  return {.caption = std::move(caption), .page = std::move(id)};
}

MenuItem Menu(std::string caption, std::vector<MenuItem> items) {
  return {.caption = std::move(caption), .items = std::move(items)};
}

MenuItem Separator() { return {.caption = kSeparator}; }

void CollectClashes(const std::string& scope, const std::vector<MenuItem>& items,
                    std::vector<std::string>& clashes) {
  std::map<char, int> uses;
  for (const MenuItem& item : items) {
    const char key = RenderAccessKey(item.caption).key;
    if (key != 0 && ++uses[key] == 2)
      clashes.push_back(scope + ": " + std::string(1, key));
    if (!item.items.empty())
      CollectClashes(PlainCaption(item.caption), item.items, clashes);
  }
}

}  // namespace

MainWindowLayout ProgramMainWindow() {
  MainWindowLayout layout;
  layout.buttons = {
      Command("&Ativar", "ativar"),
      Command("&Desativar", "desativar"),
      Command("Meus IPs", "meus-ips"),
      Page("Config. Auto. dos Hosts", "config-auto"),
      Page("Visualizar Log", "log-de-eventos"),
      Command("Gerar Carga Manual", "gerar-carga-manual"),
      Command("Correções", "correcoes"),
      Command("Sai&r", "sair"),
  };
  layout.menus = {
      Menu("&Pastas de Conteúdo",
           {Menu("&Imagens",
                 {Command("&Categorias", "imagens-categorias",
                          "Imagens png no formato <id da categoria>.png  Ex.: "
                          "10.png, 30.png, 127.png"),
                  Command("&Produtos", "imagens-produtos",
                          "Imagens png no formato <id do produto>.png  Ex.: "
                          "10.png, 30.png, 127.png")})}),
      Menu("&Movimentações",
           {Page("Visualizar &Log de Transações", "log-de-eventos"),
            Command("Visualizar &IPs do Servidor", "ips-servidor"),
            Command("&Exibir", "exibir"),
            Menu("&Comunicação",
                 {Command("&Ver se está respondendo", "ver-respondendo")}),
            Menu("&Atualização",
                 {Command("&Forçar Atualização", "forcar-atualizacao"),
                  Command("&Banco Atualizado?", "banco-atualizado"),
                  Command("Banco Desatualizado?", "banco-desatualizado"),
                  Command("&Exibir Script de Atualização",
                          "exibir-script-atualizacao")}),
            Command("&Gerar Carga Manual", "gerar-carga-manual"),
            Separator(),
            Command("Sai&r", "sair")}),
  };
  return layout;
}

std::vector<std::string> AccessKeyClashes(const MainWindowLayout& layout) {
  std::vector<std::string> clashes;
  std::vector<MenuItem> top = layout.buttons;
  top.insert(top.end(), layout.menus.begin(), layout.menus.end());
  std::map<char, int> uses;
  for (const MenuItem& item : top) {
    const char key = RenderAccessKey(item.caption).key;
    if (key != 0 && ++uses[key] == 2) clashes.push_back(": " + std::string(1, key));
  }
  for (const MenuItem& menu : layout.menus)
    CollectClashes(PlainCaption(menu.caption), menu.items, clashes);
  return clashes;
}

}  // namespace varlo::console
