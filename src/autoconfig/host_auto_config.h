// Host auto-configuration: so that the handhelds need no manual server
// address, the server announces itself once a second while the feature is
// on, sending "IPServer=" + its IPv4 address to the broadcast address of its
// /24 subnet on the announce port (the listen port plus one, 9652). The
// datagrams that reach its own listen port (9651) are listed, one line each,
// in the window "Configuração Automática dos Hosts Android". The operator
// switches the feature on and off there; the choice is kept in the
// protected settings file "configSecure.ini" under "ativarudp".
//
// The announced address is [ConfigAuto] EnderecoLocal of System.ini when
// set, otherwise the last address the host's own name resolves to. Nothing
// is ever sent anywhere but to that address's /24 broadcast address.
//
// Thread-safety: tmUdpTimer, ReceivePending, NativeHandle, StartAnnouncer,
// StopAnnouncer, SendAnnouncement and Close on the main loop's thread (the
// socket is that thread's alone); btnStartConfigAutoClick, View and
// IsEnabled from any thread (the console calls them on its own).
#ifndef VARLO_AUTOCONFIG_HOST_AUTO_CONFIG_H_
#define VARLO_AUTOCONFIG_HOST_AUTO_CONFIG_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "autoconfig/udp_socket.h"
#include "base/ini_file.h"
#include "base/scramble.h"

namespace varlo::autoconfig {

inline constexpr std::uint16_t kListenPort = 9651;
using base::kSecureSettingsFile;
inline constexpr char kAtivarUdpKey[] = "ativarudp";
// The longest announcement sent; "IPServer=" and a dotted address fit.
inline constexpr std::size_t kAnnouncementLimit = 255;
// The host list keeps this many newest lines, so that a chatty or hostile
// network cannot fill the memory.
inline constexpr std::size_t kHostLinesKept = 1000;

inline constexpr char kWindowCaption[] =
    "Configuração Automática dos Hosts Android";
inline constexpr char kHostsLabel[] = "Hosts Android";
// The button's caption before the first tick.
inline constexpr char kDesignButtonCaption[] =
    "&Ativar Configuração Automática";
inline constexpr char kHostListOnColour[] = "#E6FFE6";
inline constexpr char kHostListOffColour[] = "maroon";

// "Desativar Config. Auto : Porta " + port, shown while the socket runs.
std::string DeactivateCaption(std::uint16_t listen_port);
// "Ativar Config. Auto : Porta " + port, shown while it is off.
std::string ActivateCaption(std::uint16_t listen_port);

// "a.b.c.255" for the dotted IPv4 address "a.b.c.d"; "" for any other text
// (then nothing is announced).
std::string BroadcastAddressFor(std::string_view local_address);

// The line of the host list for a datagram: sender + ": " + its bytes, each
// byte one Windows-1252 character.
std::string HostLine(std::string_view sender, const unsigned char* data,
                     int count);

class HostAutoConfig {
 public:
  struct Options {
    std::uint16_t listen_port = kListenPort;
    // The announced address; "" when none is known.
    std::string local_address;
    std::filesystem::path secure_file = kSecureSettingsFile;
  };

  // What the window shows.
  struct View {
    bool created = false;
    std::string caption;  // the button's
    std::string colour;   // the host list's background
    std::vector<std::string> hosts;
  };

  // The start of the feature: the broadcast address, the socket (listen
  // port, stop-on-error, no error reports, datagrams to the host list) and
  // the operator's choice read from "ativarudp" (on exactly when "S";
  // absent means "S"). A settings file that cannot be read is logged and
  // the feature starts on.
  explicit HostAutoConfig(Options options);
  // Closes the socket without writing the choice (see Close).
  ~HostAutoConfig();
  HostAutoConfig(const HostAutoConfig&) = delete;
  HostAutoConfig& operator=(const HostAutoConfig&) = delete;

  // The window comes into being in its design state (the caption
  // "&Ativar Configuração Automática", an empty list on #E6FFE6).
  void CreateWindow();

  // The broadcast timer's tick, once a second: starts the socket while the
  // feature is on and stops it while off; a start that fails switches the
  // feature off. While the socket runs, the button offers "Desativar", the
  // announcement goes out and the list is #E6FFE6; otherwise the button
  // offers "Ativar", the list is cleared and maroon. A send that fails
  // stops the socket (stop-on-error); the next tick starts it again.
  void tmUdpTimer();

  // True when the socket runs (already running, or started now on `port`).
  bool StartAnnouncer(std::uint16_t port);
  // True when the socket is not running afterwards.
  bool StopAnnouncer();
  // Sends `text` to `host`:`port`. False, sending nothing, when the feature
  // is off, the socket is not running, the host is blank, the text is
  // empty or longer than kAnnouncementLimit; false when the send fails.
  // An exception switches the feature off and gives false.
  bool SendAnnouncement(std::string_view host, std::string_view text,
                        std::uint16_t port);

  // The window's button: switches the feature; the next tick acts on it.
  void btnStartConfigAutoClick();
  bool IsEnabled() const;

  // The descriptor the main loop watches; -1 while the socket is not bound.
  int NativeHandle() const;
  // Lists the datagrams waiting (see EUDPSocket::ReceivePending).
  void ReceivePending();

  // The end of the feature: writes "ativarudp" ("S" when on, "N" when off)
  // and closes the socket for good. A file that cannot be written is
  // logged. Idempotent.
  void Close();

  View view() const;
  const std::string& local_address() const { return local_address_; }
  const std::string& broadcast_address() const { return broadcast_address_; }
  std::uint16_t listen_port() const { return listen_port_; }
  std::uint16_t announce_port() const {
    return static_cast<std::uint16_t>(listen_port_ + 1);
  }
  // The socket, for tests and the tick; null after Close.
  EUDPSocket* socket() { return socket_.get(); }

 private:
  void SetEnabled(bool enabled);
  void OnHostDatagram(const std::string& host, const unsigned char* data,
                      int count);

  const std::uint16_t listen_port_;
  const std::string local_address_;
  const std::string broadcast_address_;
  const std::filesystem::path secure_file_;
  std::unique_ptr<EUDPSocket> socket_;

  mutable std::mutex mu_;
  bool enabled_ = true;
  View view_;
};

// The options the program starts the feature with: [ConfigAuto] PortaUDP
// (1 to 65534; otherwise 9651, logged) and EnderecoLocal (a dotted IPv4
// address; another text is logged and nothing is announced) of System.ini,
// the host's own address when EnderecoLocal is absent or empty, and
// "configSecure.ini" in `folder`.
HostAutoConfig::Options ReadAutoConfigOptions(
    const base::IniFile& system_ini, const std::filesystem::path& folder);

// The host's own address as announced by default: the last IPv4 address its
// name resolves to; "" when it does not resolve.
std::string HostOwnAddress();

}  // namespace varlo::autoconfig

#endif  // VARLO_AUTOCONFIG_HOST_AUTO_CONFIG_H_
