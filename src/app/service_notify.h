// What the program tells the service manager (systemd) that started it,
// over the notification socket of sd_notify: that it serves (READY=1),
// what state it is in (STATUS=, one line), that a restart in place has
// begun (RELOADING=1: the same process carries on with a new image, which
// says READY=1 again once it serves), that it is ending (STOPPING=1), and
// that it is alive (WATCHDOG=1).
//
// Every call does nothing when no manager listens (NOTIFY_SOCKET absent),
// so the program runs the same from a terminal or a test. The environment
// is left as it is: the image a restart executes in place finds the socket
// and the watchdog's interval there again.
//
// Thread-safe; never throws.
#ifndef VARLO_APP_SERVICE_NOTIFY_H_
#define VARLO_APP_SERVICE_NOTIFY_H_

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace varlo::app {

// READY=1 with STATUS=`status`.
void NotifyReady(std::string_view status);
// STATUS=`status`.
void NotifyStatus(std::string_view status);
// RELOADING=1 with STATUS=`status`.
void NotifyReloading(std::string_view status);
// STOPPING=1 with STATUS=`status`.
void NotifyStopping(std::string_view status);
// WATCHDOG=1.
void NotifyWatchdog();

// True when a manager listens (NOTIFY_SOCKET is set).
bool ServiceManagerListens();

// The interval within which the manager expects WATCHDOG=1 from this
// process (WATCHDOG_USEC, when WATCHDOG_PID is absent or names this
// process); std::nullopt when it expects none.
std::optional<std::chrono::microseconds> WatchdogInterval();

// The state the console shows, as one status line: "Status: Ligado" or
// "Status: Desligado", "Porta <port>", "Banco de dados: <database>" and
// "Fila: <queue>", joined by " - ".
std::string ServiceStatusText(bool active, unsigned short port,
                              std::string_view database, std::size_t queue);

}  // namespace varlo::app

#endif  // VARLO_APP_SERVICE_NOTIFY_H_
