// EUDPSocket: one IPv4 UDP socket bound to a local port on every local
// address, with broadcast allowed, that sends datagrams to a named or
// numeric host and hands received ones to a callback. Errors are reported as
// Portuguese texts through an error callback; none raises.
//
// Reading is driven by the program's main loop: while the socket is bound,
// NativeHandle() is the descriptor to watch, and ReceivePending() is called
// on the main thread when it is readable, so OnReceive runs there, never at
// the same time as the loop's timers.
//
// Reporting an error: the error flag is set; with stop_on_error the socket
// is stopped; with error reporting on, OnError is called with the message.
//
// Thread-safety: none; one thread (the main loop's) uses an instance. The
// process-wide switch of SetReportErrors may be read from any thread.
#ifndef VARLO_AUTOCONFIG_UDP_SOCKET_H_
#define VARLO_AUTOCONFIG_UDP_SOCKET_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace varlo::autoconfig {

inline constexpr std::uint16_t kDefaultUdpPort = 6008;
// The largest datagram sent or received unless the socket's buffers are
// smaller.
inline constexpr int kMaxPacketSize = 8192;
// How many datagrams one ReceivePending call takes at most, so that a flood
// cannot hold the main loop away from its timers.
inline constexpr int kDatagramsPerWakeUp = 64;

class EUDPSocket {
 public:
  // (sender address in dotted form, sender port, the bytes, their count).
  // The bytes live until the callback returns.
  using ReceiveHandler =
      std::function<void(const std::string& host, std::uint16_t port,
                         const unsigned char* data, int count)>;
  using ErrorHandler = std::function<void(const std::string& message)>;

  // Inactive and unbound, port kDefaultUdpPort, stop_on_error false, error
  // reporting on, the default handlers below.
  EUDPSocket();
  // Closes the socket if bound.
  ~EUDPSocket();
  EUDPSocket(const EUDPSocket&) = delete;
  EUDPSocket& operator=(const EUDPSocket&) = delete;

  // Opens the socket and binds it to every local address on port(). Returns
  // true when bound; false after reporting "Start: Não foi possível criar o
  // socket.", "Start: Não foi possível ligar o socket." (the port is held by
  // another program, for one) or "Start: Não foi possível selecionar o
  // socket.", leaving the socket inactive and unbound. On success the
  // maximum packet size is lowered to the socket's send and receive buffer
  // sizes where they are smaller, and broadcast is allowed. A socket
  // already bound is closed first.
  bool Start();
  // Closes the socket: inactive and unbound. Safe when not bound.
  void Stop();
  bool IsActive() const { return active_; }
  bool IsBound() const;

  // The port the next Start binds.
  void SetPort(std::uint16_t port) { port_ = port; }
  std::uint16_t port() const { return port_; }

  // Turns the calling of OnError on or off, for this instance and for the
  // default error handler of every instance.
  void SetReportErrors(bool report);
  bool report_errors() const { return report_errors_; }

  // Set whenever an error has been reported; never cleared.
  bool error_flag() const { return error_flag_; }
  int max_packet_size() const { return max_packet_size_; }

  // Sends `count` bytes of `data` as one datagram to `host` (a dotted IPv4
  // address, taken as it is, or a name, whose first IPv4 address is taken)
  // on `port`. Returns the number of bytes sent; 0 after reporting
  //   "SendData: Nenhum equipamento/host foi especificado." (empty host),
  //   "SendData: O socket não foi limitado." (not bound),
  //   "SendData: O pacote é muito grande.  Máximo de <max> bytes.",
  //   "SendData: O equipamento/host não foi encontrado." (no such name, or
  //     the address 255.255.255.255),
  //   "SendData: " + SocketErrorText of the failure (no route, say).
  int SendData(std::string_view host, std::uint16_t port, std::size_t count,
               const void* data);

  // The descriptor to watch for datagrams; -1 when not bound.
  int NativeHandle() const;
  // Receives the datagrams waiting, up to kDatagramsPerWakeUp, and calls
  // OnReceive for each; a datagram longer than the maximum packet size is
  // dropped and reported as "OnReceive: mensagem muito longa", other
  // failures as "OnReceive: " + their text. Returns when none waits, when
  // the socket stops, or after the limit. Does nothing when not bound.
  void ReceivePending();

  // Replace these to receive datagrams and errors. The default receive
  // handler writes "UDP: Recepção de dados" and a description of the
  // datagram to the program log (where a desktop program would show a
  // message box); the default error handler writes "UDP: Ocorreu um erro"
  // and "Erro:" + the message there while the process-wide switch is on.
  ReceiveHandler OnReceive;
  ErrorHandler OnError;
  // When true, every reported error also stops the socket.
  bool stop_on_error = false;

 private:
  struct Net;  // the Asio objects, kept out of this header

  void ReportError(const std::string& message);
  void CloseSocket();

  bool active_ = false;
  std::uint16_t port_ = kDefaultUdpPort;
  bool error_flag_ = false;
  bool report_errors_ = true;
  int max_packet_size_ = kMaxPacketSize;
  std::unique_ptr<Net> net_;
  std::unique_ptr<unsigned char[]> receive_buffer_;
};

// The text the default receive handler writes for a datagram.
std::string DefaultReceiveText(const std::string& host, std::uint16_t port,
                               int count);

}  // namespace varlo::autoconfig

#endif  // VARLO_AUTOCONFIG_UDP_SOCKET_H_
