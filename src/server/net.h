// Namespace aliases for Boost.Asio and Boost.Beast. Include only in the
// files that talk to the network.
#ifndef VARLO_SERVER_NET_H_
#define VARLO_SERVER_NET_H_

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace varlo::server {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = boost::asio::ip::tcp;

}  // namespace varlo::server

#endif  // VARLO_SERVER_NET_H_
