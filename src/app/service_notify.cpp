#include "app/service_notify.h"

#include <systemd/sd-daemon.h>

#include <time.h>

#include <cstdint>
#include <cstdlib>

#include "base/log.h"

namespace varlo::app {
namespace {

void Notify(const std::string& message) {
  // The environment stays: a new image of the program uses it again.
  sd_notify(/*unset_environment=*/0, message.c_str());
}

// A line break would end the assignment: the status is kept to one line.
std::string StatusField(std::string_view status) {
  return "STATUS=" + OneLine(status);
}

}  // namespace

void NotifyReady(std::string_view status) {
  Notify("READY=1\n" + StatusField(status));
}
void NotifyStatus(std::string_view status) { Notify(StatusField(status)); }
void NotifyReloading(std::string_view status) {
  // Newer managers want the moment the reload began with it.
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const long long usec =
      static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
  Notify("RELOADING=1\nMONOTONIC_USEC=" + std::to_string(usec) + "\n" +
         StatusField(status));
}
void NotifyStopping(std::string_view status) {
  Notify("STOPPING=1\n" + StatusField(status));
}
void NotifyWatchdog() { Notify("WATCHDOG=1"); }

bool ServiceManagerListens() { return std::getenv("NOTIFY_SOCKET") != nullptr; }

std::optional<std::chrono::microseconds> WatchdogInterval() {
  std::uint64_t usec = 0;
  if (sd_watchdog_enabled(/*unset_environment=*/0, &usec) <= 0 || usec == 0)
    return std::nullopt;
  return std::chrono::microseconds(usec);
}

std::string ServiceStatusText(bool active, unsigned short port,
                              std::string_view database, std::size_t queue) {
  return std::string(active ? "Status: Ligado" : "Status: Desligado") +
         " - Porta " + std::to_string(port) + " - Banco de dados: " +
         std::string(database) + " - Fila: " + std::to_string(queue);
}

}  // namespace varlo::app
