#include "autoconfig/udp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <optional>
#include <vector>

#include "autoconfig/socket_errors.h"
#include "base/log.h"

namespace varlo::autoconfig {
namespace {

namespace net = boost::asio;
using net::ip::udp;

// Read by the default error handler of every instance.
std::atomic<bool> g_report_errors{true};

std::string ErrorText(const boost::system::error_code& ec) {
  return SocketErrorText(SocketErrorCode(ec.value()));
}

void DefaultErrorHandler(const std::string& message) {
  if (g_report_errors) LogLine("UDP: Ocorreu um erro\r\nErro:\r\n" + message);
}

void DefaultReceiveHandler(const std::string& host, std::uint16_t port,
                           const unsigned char*, int count) {
  LogLine("UDP: Recepção de dados\r\n" + DefaultReceiveText(host, port, count));
}

// The destination of SendData: a dotted address as it is, otherwise the
// first IPv4 address of the name; nullopt when neither gives one or the
// result is 255.255.255.255 (the value a failed conversion gives, so that
// address is refused like an unknown host).
std::optional<net::ip::address_v4> ResolveHost(net::io_context& io,
                                               const std::string& host) {
  in_addr numeric{};
  if (inet_aton(host.c_str(), &numeric) != 0) {
    const net::ip::address_v4 a(ntohl(numeric.s_addr));
    if (a == net::ip::address_v4::broadcast()) return std::nullopt;
    return a;
  }
  udp::resolver resolver(io);
  boost::system::error_code ec;
  // No address-configuration filter: a host with only its loopback address
  // up still finds names listed for it.
  const auto results =
      resolver.resolve(udp::v4(), host, "", udp::resolver::flags(), ec);
  if (ec || results.empty()) return std::nullopt;
  const net::ip::address a = results.begin()->endpoint().address();
  if (!a.is_v4() || a.to_v4() == net::ip::address_v4::broadcast())
    return std::nullopt;
  return a.to_v4();
}

}  // namespace

struct EUDPSocket::Net {
  net::io_context io;
  udp::socket socket{io};
  bool bound = false;
};

std::string DefaultReceiveText(const std::string& host, std::uint16_t port,
                               int count) {
  return "Dados recebidos!\r\n"
         "Os dados foram recebidos pela função padrão de recepção\r\n"
         "pois a propriedade \"OnReiceive\" não foi atribuída.\r\n"
         "- Equipamento/Host .: " +
         host + "\r\n- Porta ............: " + std::to_string(port) +
         "\r\n- Tamanho ..........: " + std::to_string(count);
}

EUDPSocket::EUDPSocket()
    : OnReceive(DefaultReceiveHandler),
      OnError(DefaultErrorHandler),
      net_(std::make_unique<Net>()),
      receive_buffer_(std::make_unique<unsigned char[]>(kMaxPacketSize)) {}

EUDPSocket::~EUDPSocket() { CloseSocket(); }

bool EUDPSocket::IsBound() const { return net_->bound; }

void EUDPSocket::SetReportErrors(bool report) {
  report_errors_ = report;
  g_report_errors = report;
}

void EUDPSocket::ReportError(const std::string& message) {
  error_flag_ = true;
  if (stop_on_error) Stop();
  if (report_errors_ && OnError) OnError(message);
}

void EUDPSocket::CloseSocket() {
  boost::system::error_code ignored;
  net_->socket.close(ignored);
  net_->bound = false;
}

bool EUDPSocket::Start() {
  active_ = true;
  CloseSocket();
  boost::system::error_code ec;
  net_->socket.open(udp::v4(), ec);
  if (ec) {
    active_ = false;
    ReportError("Start: Não foi possível criar o socket.");
    return false;
  }
  // Programs this one starts (the desktop opener, a restarted copy) must not
  // keep the port after it ends.
  const int fd = net_->socket.native_handle();
  fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);

  const char* failure = nullptr;
  net_->socket.bind(udp::endpoint(net::ip::address_v4::any(), port_), ec);
  if (ec) {
    failure = "Start: Não foi possível ligar o socket.";
  } else {
    // Reads are made only when the main loop has seen data waiting; a read
    // must never block the loop.
    net_->socket.non_blocking(true, ec);
    if (ec) failure = "Start: Não foi possível selecionar o socket.";
  }
  if (failure != nullptr) {
    active_ = false;
    ReportError(failure);
    CloseSocket();
    return false;
  }
  net_->bound = true;

  net::socket_base::send_buffer_size send_size;
  net_->socket.get_option(send_size, ec);
  if (!ec && send_size.value() < max_packet_size_)
    max_packet_size_ = send_size.value();
  net::socket_base::receive_buffer_size receive_size;
  net_->socket.get_option(receive_size, ec);
  if (!ec && receive_size.value() < max_packet_size_)
    max_packet_size_ = receive_size.value();
  net_->socket.set_option(net::socket_base::broadcast(true), ec);
  return true;
}

void EUDPSocket::Stop() {
  active_ = false;
  CloseSocket();
}

int EUDPSocket::NativeHandle() const {
  return net_->bound ? net_->socket.native_handle() : -1;
}

int EUDPSocket::SendData(std::string_view host, std::uint16_t port,
                         std::size_t count, const void* data) {
  if (host.empty()) {
    ReportError("SendData: Nenhum equipamento/host foi especificado.");
    return 0;
  }
  if (!net_->bound) {
    ReportError("SendData: O socket não foi limitado.");
    return 0;
  }
  if (count > static_cast<std::size_t>(max_packet_size_)) {
    ReportError("SendData: O pacote é muito grande.  Máximo de " +
                std::to_string(max_packet_size_) + " bytes.");
    return 0;
  }
  const auto address = ResolveHost(net_->io, std::string(host));
  if (!address) {
    ReportError("SendData: O equipamento/host não foi encontrado.");
    return 0;
  }
  boost::system::error_code ec;
  const std::size_t sent = net_->socket.send_to(
      net::buffer(data, count), udp::endpoint(*address, port), 0, ec);
  if (ec) {
    ReportError("SendData: " + ErrorText(ec));
    return 0;
  }
  return static_cast<int>(sent);
}

void EUDPSocket::ReceivePending() {
  for (int i = 0; i < kDatagramsPerWakeUp && net_->bound; ++i) {
    udp::endpoint sender;
    boost::system::error_code ec;
    // MSG_TRUNC makes the kernel tell the datagram's whole length, so one
    // longer than the buffer is seen as too long instead of cut short.
    const std::size_t n = net_->socket.receive_from(
        net::buffer(receive_buffer_.get(),
                    static_cast<std::size_t>(max_packet_size_)),
        sender, MSG_TRUNC, ec);
    if (ec == net::error::would_block || ec == net::error::try_again) return;
    if (ec) {
      ReportError("OnReceive: " + ErrorText(ec));
      continue;
    }
    if (n > static_cast<std::size_t>(max_packet_size_)) {
      ReportError("OnReceive: " + SocketErrorText(SocketErrorCode(EMSGSIZE)));
      continue;
    }
    if (OnReceive)
      OnReceive(sender.address().to_v4().to_string(), sender.port(),
                receive_buffer_.get(), static_cast<int>(n));
  }
}

}  // namespace varlo::autoconfig
