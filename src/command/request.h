// The request view: what the command table and the request log read of one
// HTTP request, without anything of the socket or the HTTP library.
//
// Plain value type; not thread-safe, lives for one request.
#ifndef VARLO_COMMAND_REQUEST_H_
#define VARLO_COMMAND_REQUEST_H_

#include <string>
#include <string_view>

#include "command/parameter_list.h"

namespace varlo::command {

struct Request {
  std::string method;          // as sent: "GET", "POST", "HEAD"
  std::string remote_address;  // the peer's IPv4 address in dotted form
  std::string document;        // the path, percent-decoded, without query
  std::string user_agent;      // "" when absent
  std::string host;            // "" when absent
  ParameterList parameters;
  // Set by the HTTP layer when the request broke a size limit (header,
  // query or body): no command runs and the default answer goes out.
  bool refused = false;
};

// Which item of a request holds a secret beyond the secret members of a
// pack, which are masked in every item (see server/request_description.h).
enum class Secret {
  kNone,
  kPasswordInItem2,  // the value of item 2 is a password
};

// The raw pieces the HTTP layer hands over.
struct RequestPieces {
  std::string_view method;
  std::string_view target;  // the request line's target: path and query
  std::string_view remote_address;
  std::string_view user_agent;
  std::string_view host;
  std::string_view content_type;
  std::string_view body;
};

// Builds the request view: the document is the target's path, percent-decoded
// (a "+" stays a "+"); an absolute target ("http://host/path") loses its
// scheme and authority. The parameter list is the query string's; for a POST
// whose content type is "application/x-www-form-urlencoded" (parameters of
// the content type ignored, case ignored) it is the body's followed by the
// query string's. Never fails: malformed escapes are kept as received.
Request MakeRequest(const RequestPieces& pieces);

// True when `content_type` names the form encoding, whatever its parameters
// ("application/x-www-form-urlencoded; charset=UTF-8").
bool IsFormContentType(std::string_view content_type);

}  // namespace varlo::command

#endif  // VARLO_COMMAND_REQUEST_H_
