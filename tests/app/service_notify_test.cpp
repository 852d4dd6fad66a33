// The notifications a service manager receives, on a socket the test binds
// as systemd would.
#include "app/service_notify.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>

#include "app/notify_listener.h"
#include "support/test_util.h"

namespace varlo::app {
namespace {

using varlo::testing::EnvVar;

TEST(ServiceNotifyTest, WithoutAManagerNothingIsSent) {
  EnvVar socket("NOTIFY_SOCKET", std::nullopt);
  EnvVar usec("WATCHDOG_USEC", "2000000");
  EXPECT_FALSE(ServiceManagerListens());
  NotifyReady("Status: Ligado");  // and nothing happens
  NotifyWatchdog();
}

TEST(ServiceNotifyTest, MessagesAsTheManagerReadsThem) {
  NotifyListener listener;
  EnvVar socket("NOTIFY_SOCKET", listener.path().string());
  ASSERT_TRUE(ServiceManagerListens());

  NotifyReady("Status: Ligado - Porta 8682");
  NotifyStatus("Problemas ao tentar atualizar o banco de dados.\r\nVocê pode "
               "tentar atualizar manualmente.");
  NotifyReloading("Conexão com o banco de dados perdida: reiniciando");
  NotifyWatchdog();
  NotifyStopping("Encerrando o VarloWebServer.");

  ASSERT_TRUE(varlo::testing::WaitUntil(
      [&] { return listener.Messages().size() >= 5; }))
      << listener.Messages().size();
  const auto m = listener.Messages();
  EXPECT_EQ(m[0].text, "READY=1\nSTATUS=Status: Ligado - Porta 8682");
  // A status keeps to one line: a line break would end it.
  EXPECT_EQ(m[1].text,
            "STATUS=Problemas ao tentar atualizar o banco de dados. | Você "
            "pode tentar atualizar manualmente.");
  EXPECT_TRUE(std::regex_match(
      m[2].text,
      std::regex("RELOADING=1\nMONOTONIC_USEC=[0-9]+\nSTATUS=Conexão com o "
                 "banco de dados perdida: reiniciando")))
      << m[2].text;
  EXPECT_EQ(m[3].text, "WATCHDOG=1");
  EXPECT_EQ(m[4].text, "STOPPING=1\nSTATUS=Encerrando o VarloWebServer.");
  for (const auto& message : m) EXPECT_EQ(message.pid, getpid());
  // The environment stays for the image a restart executes.
  EXPECT_NE(std::getenv("NOTIFY_SOCKET"), nullptr);
}

TEST(ServiceNotifyTest, TheWatchdogIntervalIsThisProcesssOwn) {
  struct Case {
    std::optional<std::string> usec;
    std::optional<std::string> pid;
    std::optional<std::chrono::microseconds> interval;
  };
  const std::string own = std::to_string(getpid());
  const Case cases[] = {
      {"120000000", std::nullopt, std::chrono::seconds(120)},
      {"3000000", own, std::chrono::seconds(3)},
      // Meant for another process (a parent that was the service).
      {"3000000", "1", std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt},
      {"0", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EnvVar usec("WATCHDOG_USEC", c.usec);
    EnvVar pid("WATCHDOG_PID", c.pid);
    EXPECT_EQ(WatchdogInterval(), c.interval)
        << c.usec.value_or("-") << " " << c.pid.value_or("-");
  }
}

TEST(ServiceNotifyTest, StatusTextIsWhatTheConsoleShows) {
  EXPECT_EQ(ServiceStatusText(true, 8682, "Conectado", 0),
            "Status: Ligado - Porta 8682 - Banco de dados: Conectado - Fila: 0");
  EXPECT_EQ(ServiceStatusText(false, 9000, "Sem resposta há 7 s", 3),
            "Status: Desligado - Porta 9000 - Banco de dados: Sem resposta há "
            "7 s - Fila: 3");
}

}  // namespace
}  // namespace varlo::app
