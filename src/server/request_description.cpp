#include "server/request_description.h"

#include "base/text.h"
#include "encoding/pack_mask.h"

namespace varlo::server {

using command::MakeRequest;
using command::Request;
using command::RequestPieces;
using command::Secret;

std::string MaskedItem(const Request& request, std::size_t k, Secret secret) {
  const std::string& item = request.parameters.Item(k);
  if (secret == Secret::kPasswordInItem2 && k == 2) {
    // A piece without "=" has its value from the second character on.
    std::size_t eq = item.find('=');
    std::size_t keep =
        eq != std::string::npos ? eq + 1 : (item.empty() ? 0 : 1);
    return item.substr(0, keep) + "***";
  }
  // Any item may carry a pack, whatever its row says: its secret members
  // never reach the log.
  return encoding::MaskPackSecrets(item);
}

std::string DescribeRequest(const Request& request, Secret secret,
                            std::string_view url_base) {
  const std::size_t count = request.parameters.size();
  std::string text;
  text.reserve(160 + request.document.size() * 2 + request.user_agent.size());
  // Request text is written with its control bytes escaped: a line break
  // in a path or a value cannot forge a line of the description.
  const std::string document = base::EscapeControls(request.document);
  text += "Comando: " + base::EscapeControls(request.method) + "\r\n";
  text += "Ip Remoto: " + request.remote_address + "\r\n";
  text += "Document: " + document + "\r\n";
  text += "User Agent: " + base::EscapeControls(request.user_agent) + "\r\n";
  std::string url = std::string(url_base) + document;
  if (count > 0) text += "Get List: \r\n";
  for (std::size_t k = 1; k <= count; ++k) {
    std::string item = base::EscapeControls(MaskedItem(request, k, secret));
    text += "[" + std::to_string(k) + "]=" + item + "\r\n";
    url += (k == 1 ? "?" : "&") + item;
  }
  text += "Url: " + url + "\r\n";
  return text;
}

}  // namespace varlo::server
