#include "autoconfig/host_auto_config.h"

#include <arpa/inet.h>

#include <stdexcept>

#include "base/local_addresses.h"
#include "base/log.h"
#include "base/scramble.h"
#include "base/text.h"
#include "encoding/cp1252.h"

namespace varlo::autoconfig {
namespace {

constexpr char kSection[] = "ConfigAuto";

bool IsDottedIPv4(std::string_view text) {
  in_addr ignored{};
  return inet_pton(AF_INET, std::string(text).c_str(), &ignored) == 1;
}

std::uint16_t ListenPortSetting(const base::IniFile& ini) {
  // The announce port is the next one, so the last port cannot listen.
  return base::SettingPort(ini, kSection, "PortaUDP", kListenPort, 65534);
}

std::string LocalAddressSetting(const base::IniFile& ini) {
  const auto value = ini.Get(kSection, "EnderecoLocal");
  if (!value || value->empty()) return HostOwnAddress();
  if (IsDottedIPv4(*value)) return *value;
  // Never fall back to the host's address: the operator chose where the
  // announcements go, and a slip must not send them to another network.
  LogLine("System.ini: [ConfigAuto] EnderecoLocal=" + *value +
          " não é um endereço IPv4; o endereço não será anunciado.");
  return "";
}

bool ReadEnabled(const std::filesystem::path& file) {
  try {
    return base::ReadSecureValue(kAtivarUdpKey, "S", file) == "S";
  } catch (const std::exception& e) {
    LogLine(e.what());
    return true;
  }
}

}  // namespace

std::string DeactivateCaption(std::uint16_t listen_port) {
  return "Desativar Config. Auto : Porta " + std::to_string(listen_port);
}

std::string ActivateCaption(std::uint16_t listen_port) {
  return "Ativar Config. Auto : Porta " + std::to_string(listen_port);
}

std::string BroadcastAddressFor(std::string_view local_address) {
  if (!IsDottedIPv4(local_address)) return "";
  return std::string(local_address.substr(0, local_address.rfind('.'))) +
         ".255";
}

std::string HostLine(std::string_view sender, const unsigned char* data,
                     int count) {
  const std::string_view bytes(reinterpret_cast<const char*>(data),
                               static_cast<std::size_t>(count));
  return std::string(sender) + ": " + encoding::Windows1252ToUtf8(bytes);
}

std::string HostOwnAddress() {
  const std::vector<std::string> list = base::LocalIPList();
  return list.empty() ? std::string() : list.back();
}

HostAutoConfig::Options ReadAutoConfigOptions(
    const base::IniFile& system_ini, const std::filesystem::path& folder) {
  HostAutoConfig::Options options;
  options.listen_port = ListenPortSetting(system_ini);
  options.local_address = LocalAddressSetting(system_ini);
  options.secure_file = folder / kSecureSettingsFile;
  return options;
}

HostAutoConfig::HostAutoConfig(Options options)
    : listen_port_(options.listen_port),
      local_address_(std::move(options.local_address)),
      broadcast_address_(BroadcastAddressFor(local_address_)),
      secure_file_(std::move(options.secure_file)),
      socket_(std::make_unique<EUDPSocket>()) {
  socket_->OnReceive = [this](const std::string& host, std::uint16_t,
                              const unsigned char* data,
                              int count) { OnHostDatagram(host, data, count); };
  socket_->SetPort(listen_port_);
  socket_->stop_on_error = true;
  socket_->SetReportErrors(false);
  enabled_ = ReadEnabled(secure_file_);
}

HostAutoConfig::~HostAutoConfig() = default;

void HostAutoConfig::CreateWindow() {
  std::scoped_lock lock(mu_);
  view_ = View{.created = true,
               .caption = kDesignButtonCaption,
               .colour = kHostListOnColour,
               .hosts = {}};
}

void HostAutoConfig::tmUdpTimer() {
  if (!view().created) CreateWindow();
  if (!socket_) return;
  if (IsEnabled()) {
    StartAnnouncer(listen_port_);
  } else {
    StopAnnouncer();
  }
  if (!socket_->IsActive()) SetEnabled(false);
  if (socket_->IsActive()) {
    {
      std::scoped_lock lock(mu_);
      view_.caption = DeactivateCaption(listen_port_);
    }
    SendAnnouncement(broadcast_address_, "IPServer=" + local_address_,
                     announce_port());
    std::scoped_lock lock(mu_);
    view_.colour = kHostListOnColour;
  } else {
    std::scoped_lock lock(mu_);
    view_.caption = ActivateCaption(listen_port_);
    view_.hosts.clear();
    view_.colour = kHostListOffColour;
  }
}

bool HostAutoConfig::StartAnnouncer(std::uint16_t port) {
  if (socket_->IsActive()) return true;
  socket_->SetPort(port);
  return socket_->Start();
}

bool HostAutoConfig::StopAnnouncer() {
  if (!socket_->IsActive()) return true;
  socket_->Stop();
  return !socket_->IsActive();
}

bool HostAutoConfig::SendAnnouncement(std::string_view host,
                                      std::string_view text,
                                      std::uint16_t port) {
  if (!IsEnabled()) return false;
  try {
    if (!socket_ || !socket_->IsActive()) return false;
    if (base::TrimBlanks(host).empty() || text.empty()) return false;
    if (text.size() > kAnnouncementLimit) return false;
    return socket_->SendData(host, port, text.size(), text.data()) > 0;
  } catch (const std::exception&) {
    SetEnabled(false);
    return false;
  }
}

void HostAutoConfig::btnStartConfigAutoClick() {
  std::scoped_lock lock(mu_);
  enabled_ = !enabled_;
}

bool HostAutoConfig::IsEnabled() const {
  std::scoped_lock lock(mu_);
  return enabled_;
}

void HostAutoConfig::SetEnabled(bool enabled) {
  std::scoped_lock lock(mu_);
  enabled_ = enabled;
}

int HostAutoConfig::NativeHandle() const {
  return socket_ ? socket_->NativeHandle() : -1;
}

void HostAutoConfig::ReceivePending() {
  if (socket_) socket_->ReceivePending();
}

void HostAutoConfig::OnHostDatagram(const std::string& host,
                                    const unsigned char* data, int count) {
  try {
    std::string line = HostLine(host, data, count);
    std::scoped_lock lock(mu_);
    view_.hosts.push_back(std::move(line));
    if (view_.hosts.size() > kHostLinesKept)
      view_.hosts.erase(view_.hosts.begin(),
                        view_.hosts.end() - kHostLinesKept);
  } catch (const std::exception&) {
    SetEnabled(false);
  }
}

void HostAutoConfig::Close() {
  if (!socket_) return;
  try {
    base::WriteSecureValue(kAtivarUdpKey, IsEnabled() ? "S" : "N",
                           secure_file_);
  } catch (const std::exception& e) {
    LogLine(e.what());
  }
  socket_.reset();
}

HostAutoConfig::View HostAutoConfig::view() const {
  std::scoped_lock lock(mu_);
  return view_;
}

}  // namespace varlo::autoconfig
