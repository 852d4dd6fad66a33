#include "command/request.h"

#include "base/text.h"

namespace varlo::command {

using base::LowerAscii;
using base::PercentDecode;
using base::TrimBlanks;
namespace {

// The path-and-query part of an absolute target; other targets unchanged.
std::string_view OriginForm(std::string_view target) {
  std::size_t scheme = target.find("://");
  if (scheme == std::string_view::npos || target.substr(0, 1) == "/") {
    return target;
  }
  std::size_t path = target.find('/', scheme + 3);
  if (path == std::string_view::npos) return "/";
  return target.substr(path);
}

}  // namespace

bool IsFormContentType(std::string_view content_type) {
  std::string_view media = content_type.substr(0, content_type.find(';'));
  return base::LowerAscii(base::TrimBlanks(media)) == "application/x-www-form-urlencoded";
}

Request MakeRequest(const RequestPieces& pieces) {
  Request request;
  request.method = pieces.method;
  request.remote_address = pieces.remote_address;
  request.user_agent = pieces.user_agent;
  request.host = pieces.host;

  std::string_view target = OriginForm(pieces.target);
  std::size_t question = target.find('?');
  std::string_view path = target.substr(0, question);
  std::string_view query = question == std::string_view::npos
                               ? std::string_view()
                               : target.substr(question + 1);
  request.document = base::PercentDecode(path, false);

  if (pieces.method == "POST" && IsFormContentType(pieces.content_type) &&
      !pieces.body.empty()) {
    std::string encoded(pieces.body);
    if (!query.empty()) {
      encoded += '&';
      encoded += query;
    }
    request.parameters = ParameterList::Parse(encoded);
  } else {
    request.parameters = ParameterList::Parse(query);
  }
  return request;
}

}  // namespace varlo::command
