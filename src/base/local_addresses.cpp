/*
 * Resolves the host's own name to its IPv4 addresses and lists each address once, in dotted text.
 */
#include "base/local_addresses.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace varlo::base {

std::vector<std::string> LocalIPList() {
  std::vector<std::string> out;
  char host[64] = {};
  // The zeroed buffer and the size one short keep a terminating zero even when the name fills it.
  if (gethostname(host, sizeof host - 1) != 0) return out;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // One socket type keeps getaddrinfo from listing each address once per type; remaining repeats
  // are dropped below.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &list) != 0) return out;
  for (const addrinfo* a = list; a != nullptr; a = a->ai_next) {
    char text[INET_ADDRSTRLEN] = {};
    const auto* sin = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
    if (inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text) == nullptr)
      continue;
    if (std::find(out.begin(), out.end(), text) == out.end())
      out.emplace_back(text);
  }
  freeaddrinfo(list);
  return out;
}

}  // namespace varlo::base
