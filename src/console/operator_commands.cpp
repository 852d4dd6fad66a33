#include "console/operator_commands.h"

#include <memory>

namespace varlo::console {
namespace {

std::string AddressLines(std::string head,
                         const std::vector<std::string>& ips) {
  for (const std::string& ip : ips) head += "\r\n" + ip;
  return head;
}

}  // namespace

std::string MeusIpsMessage(const std::vector<std::string>& ips) {
  return AddressLines("Meus IPs:", ips);
}

std::string ListaDeIpsMessage(const std::vector<std::string>& ips) {
  return AddressLines("Lista de IPs:", ips);
}

std::string CheckComunicacaoUrl(const std::vector<std::string>& ips,
                                unsigned short port) {
  return "http://" + ips.front() + ":" + std::to_string(port) +
         "/checkcomunicacao";
}

void RegisterOperatorCommands(Console& console, OperatorHooks hooks) {
  auto h = std::make_shared<const OperatorHooks>(std::move(hooks));

  // Both commands act only when the server is in the other state, and the
  // buttons follow the state the server is really in afterwards.
  console.AddCommand({.id = "ativar",
                      .caption = "&Ativar",
                      .handler =
                          [h](const Fields&) {
                            if (!h->is_active()) h->activate();
                            return std::string();
                          },
                      .enabled = [h] { return !h->is_active(); }});
  console.AddCommand({.id = "desativar",
                      .caption = "&Desativar",
                      .handler =
                          [h](const Fields&) {
                            if (h->is_active()) h->deactivate();
                            return std::string();
                          },
                      .enabled = [h] { return h->is_active(); }});
  console.AddCommand(
      {.id = "meus-ips", .caption = "Meus IPs", .handler = [h](const Fields&) {
         return MeusIpsMessage(h->local_ip_list());
       }});
  console.AddCommand({.id = "sair",
                      .caption = "Sai&r",
                      .confirm_text = "Deseja encerrar o programa?",
                      .handler =
                          [](const Fields&) {
                            return std::string(
                                "O programa está sendo encerrado.");
                          },
                      .ends_program = true,
                      .after_answer = [h] { h->request_exit(); }});
  console.AddCommand(
      {.id = "ips-servidor",
       .caption = "Visualizar &IPs do Servidor",
       .handler = [h](const Fields&) {
         return ListaDeIpsMessage(h->local_ip_list());
       }});
  // The console page is the window: showing it is going back to it.
  console.AddCommand({.id = "exibir",
                      .caption = "&Exibir",
                      .handler = [](const Fields&) { return std::string(); }});
  // The browser that pressed the button is the one to open the page: its
  // new tab is led there.
  console.AddCommand(
      {.id = "ver-respondendo",
       .caption = "&Ver se está respondendo",
       .run =
           [h](const Fields&) {
             const std::vector<std::string> ips = h->local_ip_list();
             if (ips.empty())
               return CommandResult{"Não há IP algum ativo na máquina.", ""};
             return CommandResult{
                 "A janela do browser irá abrir.  Verifique nela a "
                 "comunicação.",
                 CheckComunicacaoUrl(ips, h->port())};
           },
       .new_tab = true});
  if (!h->picture_folder) return;
  for (const bool categories : {true, false}) {
    console.AddCommand(
        {.id = categories ? "imagens-categorias" : "imagens-produtos",
         .caption = categories ? "&Categorias" : "&Produtos",
         .handler = [h, categories](const Fields&) {
           h->open_with_shell(h->picture_folder(categories));
           return std::string();
         }});
  }
}

}  // namespace varlo::console
