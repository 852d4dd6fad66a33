// Helpers of the auto-configuration tests: plain UDP sockets to listen and
// send on loopback, a free pair of ports, a loop that hands waiting
// datagrams to a socket under test, and test networks in network namespaces
// of the test's own, so that a real /24 broadcast never leaves them.
#ifndef VARLO_TESTS_AUTOCONFIG_UDP_TEST_UTIL_H_
#define VARLO_TESTS_AUTOCONFIG_UDP_TEST_UTIL_H_

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace varlo::testing {

struct Datagram {
  std::string bytes;
  std::string host;  // sender, dotted
  std::uint16_t port = 0;
};

inline sockaddr_in Ipv4(const std::string& address, std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  if (inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1)
    throw std::invalid_argument("not an IPv4 address: " + address);
  return a;
}

// A UDP socket of the test, in the network namespace of the thread that
// makes it. Bound with SO_REUSEADDR, so that a listener on every address
// and one on 127.0.0.1 can share a port.
class UdpPeer {
 public:
  explicit UdpPeer(const std::string& address = "127.0.0.1",
                   std::uint16_t port = 0, bool reuse = true) {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw std::runtime_error("socket");
    const int one = 1;
    if (reuse) setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = Ipv4(address, port);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(fd_);
      throw std::runtime_error("cannot bind " + address + ":" +
                               std::to_string(port));
    }
  }
  ~UdpPeer() { close(fd_); }
  UdpPeer(const UdpPeer&) = delete;
  UdpPeer& operator=(const UdpPeer&) = delete;

  std::uint16_t port() const {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
  }

  void SendTo(const std::string& address, std::uint16_t port,
              const std::string& bytes) const {
    const sockaddr_in to = Ipv4(address, port);
    if (sendto(fd_, bytes.data(), bytes.size(), 0,
               reinterpret_cast<const sockaddr*>(&to),
               sizeof to) != static_cast<ssize_t>(bytes.size()))
      throw std::runtime_error("sendto " + address);
  }

  // The next datagram, or nullopt when none comes within `limit`.
  std::optional<Datagram> Receive(
      std::chrono::milliseconds limit = std::chrono::seconds(5)) const {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(limit.count())) <= 0) return std::nullopt;
    std::vector<char> buffer(70000);
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t n = recvfrom(fd_, buffer.data(), buffer.size(), 0,
                               reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0) return std::nullopt;
    char host[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, host, sizeof host);
    return Datagram{std::string(buffer.data(), static_cast<std::size_t>(n)),
                    host, ntohs(from.sin_port)};
  }

 private:
  int fd_ = -1;
};

// A port P such that UDP ports P and P + 1 were both free on every address
// a moment ago.
inline std::uint16_t FreeUdpPortPair() {
  for (int attempt = 0; attempt < 200; ++attempt) {
    UdpPeer first("0.0.0.0", 0, /*reuse=*/false);
    const std::uint16_t p = first.port();
    if (p == 65535) continue;
    try {
      UdpPeer second("0.0.0.0", static_cast<std::uint16_t>(p + 1),
                     /*reuse=*/false);
      return p;
    } catch (const std::runtime_error&) {
    }
  }
  throw std::runtime_error("no free pair of UDP ports");
}

// Waits for `fd()` to be readable and calls `on_readable`, as the program's
// main loop does, until `done()` or `limit`. Returns done().
inline bool PumpUntil(
    const std::function<int()>& fd, const std::function<void()>& on_readable,
    const std::function<bool()>& done,
    std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    const int descriptor = fd();
    if (descriptor < 0) return done();
    pollfd p{descriptor, POLLIN, 0};
    if (poll(&p, 1, 20) > 0) on_readable();
  }
  return true;
}

// Runs a shell command; true when it exits 0.
inline bool Shell(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Moves the calling thread into a network namespace for the life of the
// object; sockets opened meanwhile belong to that namespace for good.
class InNetns {
 public:
  explicit InNetns(const std::string& name) {
    old_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const int target =
        open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (old_ < 0 || target < 0 || setns(target, CLONE_NEWNET) != 0) {
      if (target >= 0) close(target);
      throw std::runtime_error("cannot enter network namespace " + name);
    }
    close(target);
  }
  ~InNetns() {
    setns(old_, CLONE_NEWNET);
    close(old_);
  }
  InNetns(const InNetns&) = delete;
  InNetns& operator=(const InNetns&) = delete;

 private:
  int old_ = -1;
};

// Network namespaces of this test, removed when it ends. Nothing in them is
// connected to any network outside: a namespace holds only its loopback
// and, for a pair, the two ends of one virtual cable.
class TestNetwork {
 public:
  static constexpr char kServerAddress[] = "198.51.100.1";
  static constexpr char kHostAddress[] = "198.51.100.2";
  static constexpr char kBroadcast[] = "198.51.100.255";

  // `pair`: two namespaces, "server" and "host", joined by a veth pair on
  // 198.51.100.0/24. Otherwise one namespace, "server", with only its
  // loopback up. available() is false when namespaces cannot be made here
  // (not root, no iproute2).
  explicit TestNetwork(bool pair) {
    static std::atomic<int> counter{0};
    prefix_ = "varlo-ac-" + std::to_string(getpid()) + "-" +
              std::to_string(counter++);
    ok_ = Shell("ip netns add " + server()) &&
          Shell("ip -n " + server() + " link set lo up");
    if (ok_ && pair) {
      ok_ = Shell("ip netns add " + host()) &&
            Shell("ip -n " + host() + " link set lo up") &&
            Shell("ip link add vs netns " + server() +
                  " type veth peer name vh netns " + host()) &&
            Shell("ip -n " + server() + " addr add " + kServerAddress +
                  "/24 dev vs") &&
            Shell("ip -n " + host() + " addr add " + kHostAddress +
                  "/24 dev vh") &&
            Shell("ip -n " + server() + " link set vs up") &&
            Shell("ip -n " + host() + " link set vh up");
    }
  }
  ~TestNetwork() {
    Shell("ip netns del " + server());
    Shell("ip netns del " + host());
  }
  TestNetwork(const TestNetwork&) = delete;
  TestNetwork& operator=(const TestNetwork&) = delete;

  bool available() const { return ok_; }
  std::string server() const { return prefix_ + "-s"; }
  std::string host() const { return prefix_ + "-h"; }

 private:
  std::string prefix_;
  bool ok_ = false;
};

}  // namespace varlo::testing

#endif  // VARLO_TESTS_AUTOCONFIG_UDP_TEST_UTIL_H_
