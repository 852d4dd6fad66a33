// The request description written to the transaction log before a command
// runs: method, peer, document, user agent, the parameter items and the URL,
// one line each, every line ending in CR LF. Secrets never reach it.
//
// Pure functions; thread-safe.
#ifndef VARLO_SERVER_REQUEST_DESCRIPTION_H_
#define VARLO_SERVER_REQUEST_DESCRIPTION_H_

#include <string>
#include <string_view>

#include "command/request.h"

namespace varlo::server {

// The description of `request`:
//   "Comando: " method, "Ip Remoto: " address, "Document: " document,
//   "User Agent: " agent, and when there are parameters "Get List: " followed
//   by "[k]=" item k for each item; then "Url: " + `url_base` + document and,
//   when there are parameters, "?" item 1 and "&" item k for the others.
// Secret values are written as "***" in both places that show items, and
// control bytes of the request's texts as percent escapes.
std::string DescribeRequest(const command::Request& request,
                            command::Secret secret,
                            std::string_view url_base);

// The item as the description shows it: for kPasswordInItem2, item 2 keeps
// its name and "=" and its value becomes "***"; in every other item the
// secret members of a pack ("Senha", "CartaoNumero", "CartaoValidade",
// "CartaoCS") become "***", whatever the row (any item may carry a pack).
std::string MaskedItem(const command::Request& request, std::size_t k,
                       command::Secret secret);

}  // namespace varlo::server

#endif  // VARLO_SERVER_REQUEST_DESCRIPTION_H_
