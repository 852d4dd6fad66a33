// The server's own commands on the operator console: "&Ativar",
// "&Desativar", "Meus IPs", "Visualizar IPs do Servidor", "&Exibir",
// "&Ver se está respondendo", the picture folders "&Categorias" and
// "&Produtos", and "Sai&r". The program supplies what they act on through
// OperatorHooks.
//
// Thread-safety: the hooks are called on the console's thread.
#ifndef VARLO_CONSOLE_OPERATOR_COMMANDS_H_
#define VARLO_CONSOLE_OPERATOR_COMMANDS_H_

#include <functional>
#include <string>
#include <vector>

#include "console/console.h"

namespace varlo::console {

struct OperatorHooks {
  std::function<bool()> is_active{};
  // Starts the server; throws what the start threw (its text is shown).
  std::function<void()> activate{};
  std::function<void()> deactivate{};
  std::function<unsigned short()> port{};  // the handhelds' port
  // The host's IPv4 addresses in dotted form.
  std::function<std::vector<std::string>()> local_ip_list{};
  // Opens a file, folder or URL with the desktop's default program (or names
  // it in the log when there is no desktop).
  std::function<void(const std::string&)> open_with_shell{};
  // Ends the program cleanly (returns at once; the program ends afterwards).
  std::function<void()> request_exit{};
  // The picture folder of the categories (true) or of the products (false).
  std::function<std::string(bool categories)> picture_folder{};
};

// "Meus IPs:" + CR LF + the addresses, one a line.
std::string MeusIpsMessage(const std::vector<std::string>& ips);
// "Lista de IPs:" + CR LF + the addresses, one a line.
std::string ListaDeIpsMessage(const std::vector<std::string>& ips);
// The address the communication check opens: "http://" + first address +
// ":" + port + "/checkcomunicacao". REQUIRES: !ips.empty().
std::string CheckComunicacaoUrl(const std::vector<std::string>& ips,
                                unsigned short port);

// Registers the commands above. "&Ver se está respondendo" is posted from a
// new browser tab: with an address, that tab goes to the load-test page and
// the main page shows "A janela do browser irá abrir.  Verifique nela a
// comunicação."; without one, both show "Não há IP algum ativo na
// máquina.".
void RegisterOperatorCommands(Console& console, OperatorHooks hooks);

}  // namespace varlo::console

#endif  // VARLO_CONSOLE_OPERATOR_COMMANDS_H_
