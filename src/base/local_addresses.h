// The host's own addresses, as the operator and the address broadcast see
// them. Plain function, thread-safe.
#ifndef VARLO_BASE_LOCAL_ADDRESSES_H_
#define VARLO_BASE_LOCAL_ADDRESSES_H_

#include <string>
#include <vector>

namespace varlo::base {

// The host's IPv4 addresses in dotted form, in the order the name service
// lists them for the host's own name, without repeats; empty when the name
// cannot be resolved.
std::vector<std::string> LocalIPList();

}  // namespace varlo::base

#endif  // VARLO_BASE_LOCAL_ADDRESSES_H_
