/*
 * Tests EUDPSocket from outside, through its public calls and the messages it reports: defaults,
 * SendData refusals, the process-wide report switch and the default log handlers, name lookup,
 * failing and repeated Start, reception of every size up to the maximum, overlong datagrams,
 * subnet broadcast, close-on-exec and the error code and text tables. Recorded wires OnError and
 * OnReceive into vectors that the test reads back. Reception is driven by PumpUntil, which polls
 * the socket's descriptor and calls ReceivePending whenever it is readable, as the program's main
 * loop does. Tests that need an isolated network build one with TestNetwork and InNetns, and skip
 * when namespaces cannot be made.
 */
#include "autoconfig/udp_socket.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>

#include "autoconfig/socket_errors.h"
#include "autoconfig/udp_test_util.h"
#include "support/test_util.h"

namespace varlo::autoconfig {
namespace {

using varlo::testing::Datagram;
using varlo::testing::InNetns;
using varlo::testing::TestNetwork;
using varlo::testing::UdpPeer;

// A socket whose reports and datagrams the test reads.
struct Recorded {
  EUDPSocket socket;
  std::vector<std::string> errors;
  std::vector<Datagram> received;

  // Port 0 lets the kernel pick a free port at Start, so tests do not collide on the default port.
  // The handlers capture this, so they record into this object only.
  explicit Recorded(std::uint16_t port = 0) {
    socket.SetPort(port);
    socket.OnError = [this](const std::string& m) { errors.push_back(m); };
    socket.OnReceive = [this](const std::string& host, std::uint16_t p,
                              const unsigned char* data, int count) {
      // The bytes are copied by count, so zero bytes and an empty datagram arrive intact.
      received.push_back({std::string(reinterpret_cast<const char*>(data),
                                      static_cast<std::size_t>(count)),
                          host, p});
    };
  }
  // The port the socket is bound to (Start with port 0 binds any).
  std::uint16_t BoundPort() const {
    // Only meaningful after a successful Start, when the socket holds a descriptor.
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(socket.NativeHandle(), reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
  }
  // PumpUntil reads NativeHandle again each round. A socket that stops itself returns -1, and the
  // wait ends at once with the count check instead of running the full five seconds.
  bool PumpUntilReceived(std::size_t count) {
    return varlo::testing::PumpUntil([this] { return socket.NativeHandle(); },
                                     [this] { socket.ReceivePending(); },
                                     [&] { return received.size() >= count; });
  }
  // Used where stop_on_error may close the socket while it is reporting, so the early exit on -1
  // matters here.
  bool PumpUntilError() {
    return varlo::testing::PumpUntil([this] { return socket.NativeHandle(); },
                                     [this] { socket.ReceivePending(); },
                                     [&] { return !errors.empty(); });
  }
};

// Until Start there is no descriptor (-1), and the port is 6008 with an 8192-byte limit.
TEST(UdpSocketTest, FreshSocket) {
  EUDPSocket s;
  EXPECT_FALSE(s.IsActive());
  EXPECT_FALSE(s.IsBound());
  EXPECT_EQ(s.port(), 6008);
  EXPECT_EQ(s.max_packet_size(), 8192);
  EXPECT_TRUE(s.report_errors());
  EXPECT_FALSE(s.stop_on_error);
  EXPECT_FALSE(s.error_flag());
  EXPECT_EQ(s.NativeHandle(), -1);
}

// Each refusal runs with stop_on_error off and then on. SendData returns 0, reports exactly one
// message and sets error_flag. The socket stays active only when it was started and stop_on_error
// is off.
TEST(UdpSocketTest, SendDataRefusals) {
  struct Case {
    const char* name;
    bool started;
    std::string host;
    std::size_t count;
    const char* message;
  };
  // 8193 is max_packet_size plus one. The all-ones address is refused as not found, not sent.
  const Case cases[] = {
      {"empty host", true, "", 3,
       "SendData: Nenhum equipamento/host foi especificado."},
      {"before Start", false, "127.0.0.1", 3,
       "SendData: O socket não foi limitado."},
      {"one byte too many", true, "127.0.0.1", 8193,
       "SendData: O pacote é muito grande.  Máximo de 8192 bytes."},
      {"all-ones address", true, "255.255.255.255", 3,
       "SendData: O equipamento/host não foi encontrado."},
  };
  // No count exceeds this 9000-byte buffer, so the oversized case still reads within it.
  const std::string data(9000, 'x');
  for (const Case& c : cases) {
    for (bool stop_on_error : {false, true}) {
      // A fresh Recorded each round keeps messages and the flag from earlier rounds out of the
      // check.
      Recorded r;
      r.socket.stop_on_error = stop_on_error;
      if (c.started) {
        ASSERT_TRUE(r.socket.Start()) << c.name;
      }
      EXPECT_EQ(r.socket.SendData(c.host, 9, c.count, data.data()), 0)
          << c.name;
      EXPECT_EQ(r.errors, std::vector<std::string>{c.message}) << c.name;
      EXPECT_TRUE(r.socket.error_flag()) << c.name;
      // Stop-on-error stops the socket on any error, a refusal included.
      EXPECT_EQ(r.socket.IsActive(), c.started && !stop_on_error) << c.name;
    }
  }
}

// With reports off, the flag is the only trace of the refusal.
TEST(UdpSocketTest, RefusalsWithoutReportsOnlySetTheFlag) {
  Recorded r;
  r.socket.SetReportErrors(false);
  EXPECT_EQ(r.socket.SendData("", 9, 1, "x"), 0);
  EXPECT_TRUE(r.errors.empty());
  EXPECT_TRUE(r.socket.error_flag());
  // The switch is process-wide, so leaving it off would silence every later test.
  r.socket.SetReportErrors(true);
}

// With OnError and OnReceive unassigned, the socket writes its reports to the log, which
// LogCapture collects.
TEST(UdpSocketTest, DefaultHandlersWriteToTheLogWhileReportsAreOn) {
  varlo::testing::LogCapture log;
  EUDPSocket s;
  s.SendData("", 9, 1, "x");
  EXPECT_TRUE(
      log.Has("UDP: Ocorreu um erro\r\nErro:\r\nSendData: Nenhum "
              "equipamento/host foi especificado."));

  // The switch is process-wide: another instance turning reports off
  // silences this one's default handler too.
  EUDPSocket quiet;
  quiet.SetReportErrors(false);
  // Comparing line counts shows the second refusal wrote nothing while another instance had
  // reports off.
  const std::size_t before = log.Lines().size();
  s.SendData("", 9, 1, "x");
  EXPECT_EQ(log.Lines().size(), before);
  // Reports go back on before the receive check, which needs the default receive handler to log
  // again.
  quiet.SetReportErrors(true);

  // s keeps the default port, so its bound port is read back rather than assumed.
  ASSERT_TRUE(s.Start());
  sockaddr_in a{};
  socklen_t len = sizeof a;
  getsockname(s.NativeHandle(), reinterpret_cast<sockaddr*>(&a), &len);
  UdpPeer peer;
  peer.SendTo("127.0.0.1", ntohs(a.sin_port), "abc");
  const std::string expected =
      "UDP: Recepção de dados\r\nDados recebidos!\r\nOs dados foram "
      "recebidos pela função padrão de recepção\r\npois a propriedade "
      "\"OnReiceive\" não foi atribuída.\r\n- Equipamento/Host .: "
      "127.0.0.1\r\n- Porta ............: " +
      std::to_string(peer.port()) + "\r\n- Tamanho ..........: 3";
  // The PumpUntil result is not checked here; the expectation below reports the outcome.
  varlo::testing::PumpUntil([&] { return s.NativeHandle(); },
                            [&] { s.ReceivePending(); },
                            [&] { return log.Has(expected); });
  EXPECT_TRUE(log.Has(expected));
}

// "localhost" must be resolved before sending. The datagram's source port equals BoundPort, so it
// left through the bound socket.
TEST(UdpSocketTest, NamesAreLookedUp) {
  Recorded r;
  ASSERT_TRUE(r.socket.Start());
  UdpPeer listener;
  EXPECT_EQ(r.socket.SendData("localhost", listener.port(), 2, "hi"), 2);
  const auto got = listener.Receive();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->bytes, "hi");
  EXPECT_EQ(got->port, r.BoundPort());
  EXPECT_TRUE(r.errors.empty());
}

// stop_on_error is on, so each failed send stops the socket; Start is called again before the
// second send. Both messages are expected in order.
TEST(UdpSocketTest, UnknownNameAndNoRouteInAnIsolatedNetwork) {
  // Inside a namespace of its own with only its loopback, a name lookup
  // cannot reach any name server and a datagram has nowhere to go.
  TestNetwork network(/*pair=*/false);
  if (!network.available()) GTEST_SKIP() << "network namespaces unavailable";
  InNetns inside(network.server());
  Recorded r;
  r.socket.stop_on_error = true;
  ASSERT_TRUE(r.socket.Start());
  EXPECT_EQ(r.socket.SendData("nao-existe.invalid", 9, 1, "x"), 0);
  ASSERT_TRUE(r.socket.Start());
  // The namespace has only loopback, so the /24 broadcast has no route. Its text is the one
  // ErrorTexts pairs with ENETUNREACH's code.
  EXPECT_EQ(r.socket.SendData(TestNetwork::kBroadcast, 9, 1, "x"), 0);
  EXPECT_EQ(r.errors, (std::vector<std::string>{
                          "SendData: O equipamento/host não foi encontrado.",
                          "SendData: rede impossível de ser encontrada"}));
  EXPECT_FALSE(r.socket.IsActive());
}

// Opening /dev/null yields the lowest free descriptor N. A soft limit of N forbids every number
// from N up, so socket() inside Start must fail. For example, with 0 to 5 open, N is 6 and only 0
// to 5 stay allowed.
TEST(UdpSocketTest, StartWithoutADescriptorLeftFails) {
  Recorded r;
  // The lowest free descriptor becomes the limit, so no new one can open.
  const int next = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(next, 0);
  close(next);
  rlimit old{};
  getrlimit(RLIMIT_NOFILE, &old);
  rlimit low = old;
  low.rlim_cur = static_cast<rlim_t>(next);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  const bool started = r.socket.Start();
  // The limit is restored before any expectation, so a failing check cannot leave the process
  // unable to open files.
  setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_FALSE(started);
  EXPECT_EQ(r.errors, std::vector<std::string>{
                          "Start: Não foi possível criar o socket."});
  EXPECT_FALSE(r.socket.IsActive());
  EXPECT_FALSE(r.socket.IsBound());
}

// holder binds without SO_REUSEADDR, so binding its port fails.
TEST(UdpSocketTest, StartOnAPortHeldElsewhereFails) {
  UdpPeer holder("127.0.0.1", 0, /*reuse=*/false);
  Recorded r(holder.port());
  EXPECT_FALSE(r.socket.Start());
  EXPECT_EQ(r.errors, std::vector<std::string>{
                          "Start: Não foi possível ligar o socket."});
  EXPECT_FALSE(r.socket.IsActive());
  EXPECT_FALSE(r.socket.IsBound());
  // A failed bind leaves NativeHandle at -1, with no descriptor left open.
  EXPECT_EQ(r.socket.NativeHandle(), -1);
}

TEST(UdpSocketTest, StartAfterStopBindsAgainAndReceives) {
  // probe only finds a port that is free, then releases it for r.
  Recorded probe;
  ASSERT_TRUE(probe.socket.Start());
  const std::uint16_t port = probe.BoundPort();
  probe.socket.Stop();

  Recorded r(port);
  UdpPeer sender;
  ASSERT_TRUE(r.socket.Start());
  sender.SendTo("127.0.0.1", port, "um");
  ASSERT_TRUE(r.PumpUntilReceived(1));
  r.socket.Stop();
  EXPECT_FALSE(r.socket.IsActive());
  EXPECT_EQ(r.socket.NativeHandle(), -1);
  // The port is free while stopped.
  { UdpPeer between("0.0.0.0", port, /*reuse=*/false); }
  ASSERT_TRUE(r.socket.Start());
  EXPECT_TRUE(r.socket.IsActive());
  sender.SendTo("127.0.0.1", port, "dois");
  // Both datagrams come from the same sender and are recorded in send order.
  ASSERT_TRUE(r.PumpUntilReceived(2));
  EXPECT_EQ(r.received[0].bytes, "um");
  EXPECT_EQ(r.received[1].bytes, "dois");
  EXPECT_TRUE(r.errors.empty());
}

// The payloads are empty, short, all 256 byte values, and exactly the 8192-byte maximum. All are
// queued before pumping and must come out in order.
TEST(UdpSocketTest, ReceivesEveryLengthUpToTheMaximumAndAnyByte) {
  std::string every_byte;
  for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
  const std::string payloads[] = {"", "abc", every_byte,
                                  std::string(8192, 'z')};
  Recorded r;
  ASSERT_TRUE(r.socket.Start());
  UdpPeer sender;
  for (const std::string& p : payloads)
    sender.SendTo("127.0.0.1", r.BoundPort(), p);
  ASSERT_TRUE(r.PumpUntilReceived(std::size(payloads)));
  for (std::size_t i = 0; i < std::size(payloads); ++i) {
    EXPECT_EQ(r.received[i].bytes, payloads[i]) << i;
    EXPECT_EQ(r.received[i].host, "127.0.0.1");
    EXPECT_EQ(r.received[i].port, sender.port());
  }
  EXPECT_TRUE(r.errors.empty());
}

TEST(UdpSocketTest, DatagramLongerThanTheMaximumIsReported) {
  // 8193 is one byte over the limit, and the second size is far over it.
  for (const std::size_t size : {std::size_t{8193}, std::size_t{65507}}) {
    for (bool stop_on_error : {false, true}) {
      Recorded r;
      r.socket.stop_on_error = stop_on_error;
      ASSERT_TRUE(r.socket.Start());
      const std::uint16_t port = r.BoundPort();
      UdpPeer sender;
      sender.SendTo("127.0.0.1", port, std::string(size, 'x'));
      // A second, short datagram shows whether the socket still receives after the report.
      sender.SendTo("127.0.0.1", port, "depois");
      ASSERT_TRUE(r.PumpUntilError()) << size;
      EXPECT_EQ(r.errors[0], "OnReceive: mensagem muito longa");
      // With stop_on_error the report stops the socket, so "depois" is never read.
      EXPECT_EQ(r.socket.IsActive(), !stop_on_error);
      if (!stop_on_error) {
        // The long one is dropped; the next datagram arrives whole.
        ASSERT_TRUE(r.PumpUntilReceived(1));
        EXPECT_EQ(r.received[0].bytes, "depois");
      } else {
        EXPECT_TRUE(r.received.empty());
      }
    }
  }
}

TEST(UdpSocketTest, SubnetBroadcastReachesTheOtherEndOfTheCable) {
  TestNetwork network(/*pair=*/true);
  if (!network.available()) GTEST_SKIP() << "network namespaces unavailable";
  // optional lets the listener be built inside the host namespace's scope and still outlive it,
  // since UdpPeer cannot be copied.
  std::optional<UdpPeer> listener;
  {
    InNetns host(network.host());
    // Bound on every address, so it receives datagrams sent to the subnet broadcast. The socket
    // stays in the host namespace after the scope ends.
    listener.emplace("0.0.0.0", 0);
  }
  InNetns server(network.server());
  Recorded r;
  ASSERT_TRUE(r.socket.Start());
  EXPECT_EQ(
      r.socket.SendData(TestNetwork::kBroadcast, listener->port(), 4, "todo"),
      4);
  const auto got = listener->Receive();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->bytes, "todo");
  // The source address is the server end of the veth, so the broadcast crossed the cable.
  EXPECT_EQ(got->host, TestNetwork::kServerAddress);
  EXPECT_TRUE(r.errors.empty());
}

TEST(UdpSocketTest, ProgramsStartedLaterDoNotInheritTheSocket) {
  EUDPSocket s;
  s.SetPort(0);
  ASSERT_TRUE(s.Start());
  // FD_CLOEXEC keeps programs started later from inheriting the socket.
  EXPECT_NE(fcntl(s.NativeHandle(), F_GETFD) & FD_CLOEXEC, 0);
}

// SocketErrorText maps the listed codes to texts; unknown codes, 0 among them, get the fallback
// text.
TEST(UdpSocketTest, ErrorTexts) {
  struct Case {
    int code;
    const char* text;
  } cases[] = {
      {10004, "chamada de sistema interrompida"},
      {10035, "Operação poderia bloquear"},
      {10048, "o endereço já está em uso"},
      {10049, "Não é possível atribuir o endereço solicitado"},
      {10051, "rede impossível de ser encontrada"},
      {10071, "Muitos níveis de controle remoto no caminho"},
      {11002, "equipament/host não oficial não foi encontrado"},
      {11004, "não há dados"},
      {10000, "não é um erro no WinSock."},
      {0, "não é um erro no WinSock."},
  };
  for (const Case& c : cases) EXPECT_EQ(SocketErrorText(c.code), c.text);

  struct Errno {
    int number;
    int code;
  } numbers[] = {{EACCES, 10013},       {EWOULDBLOCK, 10035},
                 {EMSGSIZE, 10040},     {EADDRINUSE, 10048},
                 {ENETUNREACH, 10051},  {EHOSTUNREACH, 10065},
                 {ECONNREFUSED, 10061}, {ENOENT, ENOENT}};
  // SocketErrorCode translates listed errno values and passes others through unchanged, as ENOENT
  // shows. ENOENT's text is then the fallback.
  for (const Errno& n : numbers)
    EXPECT_EQ(SocketErrorCode(n.number), n.code) << n.number;
  EXPECT_EQ(SocketErrorText(SocketErrorCode(ENOENT)),
            "não é um erro no WinSock.");
}

}  // namespace
}  // namespace varlo::autoconfig
