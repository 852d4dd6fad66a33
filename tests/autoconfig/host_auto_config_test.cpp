#include "autoconfig/host_auto_config.h"

#include <gtest/gtest.h>

#include <fstream>

#include "autoconfig/udp_test_util.h"
#include "base/scramble.h"
#include "support/test_db.h"
#include "support/test_util.h"

namespace varlo::autoconfig {
namespace {

namespace fs = std::filesystem;
using varlo::testing::Datagram;
using varlo::testing::InNetns;
using varlo::testing::TempDir;
using varlo::testing::TestNetwork;
using varlo::testing::UdpPeer;

TEST(HostAutoConfigTest, BroadcastAddress) {
  struct Case {
    const char* local;
    const char* broadcast;
  } cases[] = {
      {"192.168.1.20", "192.168.1.255"},
      {"127.0.0.1", "127.0.0.255"},
      {"10.0.0.255", "10.0.0.255"},
      {"", ""},
      {"abc", ""},
      {"10.0.0", ""},
      {"1.2.3.4.5", ""},
      {" 1.2.3.4", ""},
      {"256.1.1.1", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BroadcastAddressFor(c.local), c.broadcast) << c.local;
}

TEST(HostAutoConfigTest, HostLineTakesEachByteAsACharacter) {
  const unsigned char bytes[] = {'a', 0x00, 0xE7, 0x80, 0x81};
  EXPECT_EQ(HostLine("10.0.0.7", bytes, 5),
            std::string("10.0.0.7: a\0ç€\xC2\x81", 19));
  EXPECT_EQ(HostLine("10.0.0.7", bytes, 0), "10.0.0.7: ");
}

TEST(HostAutoConfigTest, OptionsFromSystemIni) {
  struct Case {
    const char* ini;
    std::uint16_t port;
    const char* address;
    const char* logged;  // "" for none
  } cases[] = {
      {"[ConfigAuto]\nEnderecoLocal=127.0.0.1\n", 9651, "127.0.0.1", ""},
      {"[ConfigAuto]\nEnderecoLocal=127.0.0.1\nPortaUDP=7000\n", 7000,
       "127.0.0.1", ""},
      {"[ConfigAuto]\nEnderecoLocal=127.0.0.1\nPortaUDP=65535\n", 9651,
       "127.0.0.1",
       "System.ini: [ConfigAuto] PortaUDP=65535 não é uma porta; usando "
       "9651."},
      {"[ConfigAuto]\nEnderecoLocal=127.0.0.1\nPortaUDP=x\n", 9651, "127.0.0.1",
       "System.ini: [ConfigAuto] PortaUDP=x não é uma porta; usando 9651."},
      {"[ConfigAuto]\nEnderecoLocal=servidor.local\n", 9651, "",
       "System.ini: [ConfigAuto] EnderecoLocal=servidor.local não é um "
       "endereço IPv4; o endereço não será anunciado."},
  };
  for (const Case& c : cases) {
    varlo::testing::LogCapture log;
    const HostAutoConfig::Options o =
        ReadAutoConfigOptions(base::IniFile::Parse(c.ini), "/pasta");
    EXPECT_EQ(o.listen_port, c.port) << c.ini;
    EXPECT_EQ(o.local_address, c.address) << c.ini;
    EXPECT_EQ(o.secure_file, fs::path("/pasta/configSecure.ini"));
    EXPECT_EQ(log.Lines(), *c.logged ? std::vector<std::string>{c.logged}
                                     : std::vector<std::string>{})
        << c.ini;
  }
}

// A feature announcing 127.0.0.1 on ports of its own, its choice kept in a
// folder of the test.
class FeatureTest : public ::testing::Test {
 protected:
  FeatureTest() : port_(varlo::testing::FreeUdpPortPair()) {}

  HostAutoConfig::Options Options(std::string local = "127.0.0.1") const {
    return {.listen_port = port_,
            .local_address = std::move(local),
            .secure_file = dir_.path() / "configSecure.ini"};
  }

  // Lets the feature read what waits on its socket until `done` holds.
  static bool PumpUntil(HostAutoConfig& f, const std::function<bool()>& done) {
    return varlo::testing::PumpUntil([&] { return f.NativeHandle(); },
                                     [&] { f.ReceivePending(); }, done);
  }

  std::string StoredChoice() const {
    return base::ReadSecureValue(kAtivarUdpKey, "(nada)",
                                 dir_.path() / "configSecure.ini");
  }

  TempDir dir_;
  const std::uint16_t port_;
};

TEST_F(FeatureTest, AnnouncesToTheLoopbackBroadcastAtEveryTick) {
  HostAutoConfig f(Options());
  EXPECT_EQ(f.broadcast_address(), "127.0.0.255");
  EXPECT_EQ(f.announce_port(), port_ + 1);
  // A datagram to 127.0.0.255 reaches a listener on every local address,
  // not one bound to 127.0.0.1 alone.
  UdpPeer any("0.0.0.0", f.announce_port());
  UdpPeer loopback_only("127.0.0.1", f.announce_port());
  for (int tick = 0; tick < 3; ++tick) {
    f.tmUdpTimer();
    const auto got = any.Receive();
    ASSERT_TRUE(got) << tick;
    EXPECT_EQ(got->bytes, "IPServer=127.0.0.1");
    EXPECT_EQ(got->host, "127.0.0.1");
    EXPECT_EQ(got->port, port_);
  }
  EXPECT_FALSE(any.Receive(std::chrono::milliseconds(200)));
  EXPECT_FALSE(loopback_only.Receive(std::chrono::milliseconds(200)));
}

TEST_F(FeatureTest, ListsWhatHostsSend) {
  HostAutoConfig f(Options());
  f.CreateWindow();
  f.tmUdpTimer();
  UdpPeer host;
  std::string every_byte;
  for (int b = 1; b < 256; ++b) every_byte += static_cast<char>(b);
  const std::string payloads[] = {"abc", "", "abc", every_byte,
                                  std::string(8192, 'y')};
  for (const std::string& p : payloads) host.SendTo("127.0.0.1", port_, p);
  ASSERT_TRUE(PumpUntil(f, [&] { return f.view().hosts.size() == 5; }));
  const auto hosts = f.view().hosts;
  EXPECT_EQ(hosts[0], "127.0.0.1: abc");
  EXPECT_EQ(hosts[1], "127.0.0.1: ");
  EXPECT_EQ(hosts[2], "127.0.0.1: abc");  // repeats stay
  const unsigned char* bytes =
      reinterpret_cast<const unsigned char*>(every_byte.data());
  EXPECT_EQ(hosts[3], HostLine("127.0.0.1", bytes, 255));
  EXPECT_EQ(hosts[4], "127.0.0.1: " + std::string(8192, 'y'));

  // The list stays while the feature runs.
  f.tmUdpTimer();
  EXPECT_EQ(f.view().hosts.size(), 5u);
}

TEST_F(FeatureTest, TooLongADatagramStopsTheSocketUntilTheNextTick) {
  varlo::testing::LogCapture log;
  HostAutoConfig f(Options());
  f.tmUdpTimer();
  UdpPeer host;
  host.SendTo("127.0.0.1", port_, "antes");
  host.SendTo("127.0.0.1", port_, std::string(8193, 'x'));
  ASSERT_TRUE(PumpUntil(f, [&] { return !f.socket()->IsActive(); }));
  EXPECT_EQ(f.view().hosts, std::vector<std::string>{"127.0.0.1: antes"});
  EXPECT_TRUE(f.IsEnabled());

  UdpPeer listener("0.0.0.0", f.announce_port());
  f.tmUdpTimer();
  EXPECT_TRUE(f.socket()->IsActive());
  EXPECT_EQ(f.view().caption, DeactivateCaption(port_));
  EXPECT_TRUE(listener.Receive());
  host.SendTo("127.0.0.1", port_, "depois");
  ASSERT_TRUE(PumpUntil(f, [&] { return f.view().hosts.size() == 2; }));
  EXPECT_EQ(f.view().hosts[1], "127.0.0.1: depois");
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(FeatureTest, HostListKeepsTheNewestLines) {
  HostAutoConfig f(Options());
  f.tmUdpTimer();
  UdpPeer host;
  const std::size_t total = kHostLinesKept + 5;
  for (std::size_t i = 0; i < total; ++i) {
    host.SendTo("127.0.0.1", port_, std::to_string(i));
    // A few at a time, so the socket's buffer never overflows.
    if (i % 20 == 19) {
      ASSERT_TRUE(PumpUntil(f, [&] {
        return f.view().hosts.size() == std::min(i + 1, kHostLinesKept);
      }));
    }
  }
  ASSERT_TRUE(PumpUntil(f, [&] {
    const auto hosts = f.view().hosts;
    return !hosts.empty() &&
           hosts.back() == "127.0.0.1: " + std::to_string(total - 1);
  }));
  const auto hosts = f.view().hosts;
  ASSERT_EQ(hosts.size(), kHostLinesKept);
  EXPECT_EQ(hosts.front(), "127.0.0.1: 5");
}

TEST_F(FeatureTest, ButtonTogglesAndCaptionsFollowTheTicks) {
  HostAutoConfig f(Options());
  EXPECT_FALSE(f.view().created);
  f.CreateWindow();
  EXPECT_EQ(f.view().caption, "&Ativar Configuração Automática");
  EXPECT_EQ(f.view().colour, "#E6FFE6");

  UdpPeer listener("0.0.0.0", f.announce_port());
  UdpPeer host;
  f.tmUdpTimer();
  EXPECT_EQ(f.view().caption,
            "Desativar Config. Auto : Porta " + std::to_string(port_));
  EXPECT_EQ(f.view().colour, "#E6FFE6");
  EXPECT_TRUE(listener.Receive());
  host.SendTo("127.0.0.1", port_, "abc");
  ASSERT_TRUE(PumpUntil(f, [&] { return f.view().hosts.size() == 1; }));

  f.btnStartConfigAutoClick();
  EXPECT_FALSE(f.IsEnabled());
  f.tmUdpTimer();
  EXPECT_EQ(f.view().caption,
            "Ativar Config. Auto : Porta " + std::to_string(port_));
  EXPECT_EQ(f.view().colour, "maroon");
  EXPECT_TRUE(f.view().hosts.empty());
  EXPECT_FALSE(f.socket()->IsActive());
  EXPECT_EQ(f.NativeHandle(), -1);
  EXPECT_FALSE(listener.Receive(std::chrono::milliseconds(200)));
  // Off means the port is let go.
  { UdpPeer free_again("0.0.0.0", port_, /*reuse=*/false); }

  f.btnStartConfigAutoClick();
  f.tmUdpTimer();
  EXPECT_EQ(f.view().caption, DeactivateCaption(port_));
  EXPECT_EQ(f.view().colour, "#E6FFE6");
  const auto got = listener.Receive();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->bytes, "IPServer=127.0.0.1");
}

TEST_F(FeatureTest, ChoiceIsKeptAcrossRuns) {
  {
    HostAutoConfig first(Options());
    EXPECT_TRUE(first.IsEnabled());  // nothing stored: on
    first.tmUdpTimer();
    first.btnStartConfigAutoClick();
    first.tmUdpTimer();
    first.Close();
    first.Close();  // once only
    EXPECT_EQ(first.socket(), nullptr);
    first.tmUdpTimer();  // nothing left to run
  }
  EXPECT_EQ(StoredChoice(), "N");

  HostAutoConfig second(Options());
  EXPECT_FALSE(second.IsEnabled());
  UdpPeer listener("0.0.0.0", second.announce_port());
  second.CreateWindow();
  second.tmUdpTimer();
  EXPECT_EQ(second.view().caption, ActivateCaption(port_));
  EXPECT_EQ(second.view().colour, "maroon");
  EXPECT_TRUE(second.view().hosts.empty());
  EXPECT_FALSE(second.socket()->IsBound());
  EXPECT_FALSE(listener.Receive(std::chrono::milliseconds(200)));

  second.btnStartConfigAutoClick();
  second.tmUdpTimer();
  EXPECT_TRUE(listener.Receive());
  second.Close();
  EXPECT_EQ(StoredChoice(), "S");
}

TEST_F(FeatureTest, OnlyAStoredSMeansOn) {
  for (const char* stored : {"S", "N", "s", "SIM", "1"}) {
    base::WriteSecureValue(kAtivarUdpKey, stored,
                           dir_.path() / "configSecure.ini");
    HostAutoConfig f(Options());
    EXPECT_EQ(f.IsEnabled(), std::string(stored) == "S") << stored;
  }
}

TEST_F(FeatureTest, SettingsFileThatCannotBeWrittenIsLogged) {
  const fs::path file = dir_.path() / "configSecure.ini";
  fs::create_directory(file);
  HostAutoConfig f(Options());
  EXPECT_TRUE(f.IsEnabled());
  varlo::testing::LogCapture log;
  f.Close();
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Lines()[0].find(file.string()), std::string::npos);
  EXPECT_EQ(f.socket(), nullptr);
}

TEST_F(FeatureTest, PortHeldElsewhereSwitchesTheFeatureOffSilently) {
  varlo::testing::LogCapture log;
  UdpPeer holder("0.0.0.0", port_, /*reuse=*/false);
  HostAutoConfig f(Options());
  f.tmUdpTimer();
  EXPECT_FALSE(f.IsEnabled());
  EXPECT_EQ(f.view().caption, ActivateCaption(port_));
  EXPECT_EQ(f.view().colour, "maroon");
  EXPECT_TRUE(log.Lines().empty());
  f.Close();
  EXPECT_EQ(StoredChoice(), "N");
}

TEST_F(FeatureTest, SendAnnouncementRefusals) {
  HostAutoConfig f(Options());
  UdpPeer listener("127.0.0.1");
  const std::uint16_t to = listener.port();
  // Not running yet.
  EXPECT_FALSE(f.SendAnnouncement("127.0.0.1", "x", to));
  ASSERT_TRUE(f.StartAnnouncer(port_));
  EXPECT_TRUE(f.StartAnnouncer(port_));  // already running

  struct Case {
    const char* name;
    std::string host;
    std::string text;
  } cases[] = {
      {"blank host", " \t ", "IPServer=127.0.0.1"},
      {"empty text", "127.0.0.1", ""},
      {"text past 255 bytes", "127.0.0.1", std::string(256, 'a')},
  };
  for (const Case& c : cases)
    EXPECT_FALSE(f.SendAnnouncement(c.host, c.text, to)) << c.name;
  EXPECT_TRUE(f.socket()->IsActive());
  EXPECT_FALSE(listener.Receive(std::chrono::milliseconds(200)));

  EXPECT_TRUE(f.SendAnnouncement("127.0.0.1", std::string(255, 'a'), to));
  EXPECT_EQ(listener.Receive()->bytes, std::string(255, 'a'));

  f.btnStartConfigAutoClick();  // off
  EXPECT_FALSE(f.SendAnnouncement("127.0.0.1", "x", to));
  EXPECT_FALSE(listener.Receive(std::chrono::milliseconds(200)));

  EXPECT_TRUE(f.StopAnnouncer());
  EXPECT_TRUE(f.StopAnnouncer());  // not running
}

TEST_F(FeatureTest, WithoutAnAddressNothingIsSent) {
  HostAutoConfig f(Options(""));
  EXPECT_EQ(f.broadcast_address(), "");
  f.tmUdpTimer();
  // Still listening: hosts are listed, only the announcement is missing.
  EXPECT_TRUE(f.socket()->IsActive());
  EXPECT_TRUE(f.IsEnabled());
  EXPECT_FALSE(f.socket()->error_flag());
  EXPECT_EQ(f.view().caption, DeactivateCaption(port_));
}

TEST(HostAutoConfigNetworkTest,
     FailedSendStopsTheSocketAndTheNextTickRestarts) {
  // In a namespace with only its loopback, the announced subnet has no
  // route: every send fails there and nothing can leave.
  TestNetwork network(/*pair=*/false);
  if (!network.available()) GTEST_SKIP() << "network namespaces unavailable";
  InNetns inside(network.server());
  TempDir dir;
  varlo::testing::LogCapture log;
  const std::uint16_t port = varlo::testing::FreeUdpPortPair();
  HostAutoConfig f({.listen_port = port,
                    .local_address = TestNetwork::kServerAddress,
                    .secure_file = dir.path() / "configSecure.ini"});
  for (int tick = 0; tick < 3; ++tick) {
    f.tmUdpTimer();
    EXPECT_TRUE(f.socket()->error_flag());
    EXPECT_FALSE(f.socket()->IsActive()) << tick;
    EXPECT_TRUE(f.IsEnabled()) << tick;
    EXPECT_EQ(f.view().caption, DeactivateCaption(port));
  }
  // Each tick started the socket again: it binds, as the port is free.
  EXPECT_TRUE(f.StartAnnouncer(port));
  EXPECT_TRUE(log.Lines().empty());
}

TEST(HostAutoConfigNetworkTest, AnnouncesToTheSubnetAndListsItsHosts) {
  TestNetwork network(/*pair=*/true);
  if (!network.available()) GTEST_SKIP() << "network namespaces unavailable";
  TempDir dir;
  std::uint16_t port = 0;
  std::optional<UdpPeer> listener;
  std::optional<UdpPeer> host;
  {
    InNetns inside(network.host());
    port = varlo::testing::FreeUdpPortPair();
    listener.emplace("0.0.0.0", static_cast<std::uint16_t>(port + 1));
    host.emplace(TestNetwork::kHostAddress, 0);
  }
  InNetns inside(network.server());
  HostAutoConfig f({.listen_port = port,
                    .local_address = TestNetwork::kServerAddress,
                    .secure_file = dir.path() / "configSecure.ini"});
  EXPECT_EQ(f.broadcast_address(), TestNetwork::kBroadcast);
  f.tmUdpTimer();
  const auto got = listener->Receive();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->bytes, "IPServer=198.51.100.1");
  EXPECT_EQ(got->host, TestNetwork::kServerAddress);
  EXPECT_EQ(got->port, port);

  host->SendTo(TestNetwork::kServerAddress, port, "abc");
  ASSERT_TRUE(varlo::testing::PumpUntil(
      [&] { return f.NativeHandle(); }, [&] { f.ReceivePending(); },
      [&] { return f.view().hosts.size() == 1; }));
  EXPECT_EQ(f.view().hosts[0], "198.51.100.2: abc");
}

}  // namespace
}  // namespace varlo::autoconfig
