#include "support/webdriver.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "console/loopback_http.h"

extern char** environ;

namespace varlo::testing {
namespace {

using nlohmann::json;

constexpr char kDriver[] = "/usr/bin/chromedriver";
constexpr char kBrowser[] = "/usr/bin/chromium";
constexpr char kElementKey[] = "element-6066-11e4-a52e-4f735466cecf";

// One HTTP exchange with the driver; the reply's body is read by its
// Content-Length.
std::string Exchange(unsigned short port, const std::string& method,
                     const std::string& path, const std::string& body) {
  const int fd = ConnectLoopback(port);
  if (fd < 0) throw std::runtime_error("chromedriver does not listen");
  // Starting the browser may take a while on a loaded machine.
  timeval tv{120, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                        std::to_string(port) +
                        "\r\nConnection: close\r\nContent-Type: "
                        "application/json; charset=utf-8\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\n\r\n" + body;
  for (std::size_t sent = 0; sent < request.size();) {
    const ssize_t n = send(fd, request.data() + sent, request.size() - sent,
                           MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  std::string raw;
  std::size_t header_end = std::string::npos, length = 0;
  char buffer[65536];
  for (;;) {
    if (header_end != std::string::npos && raw.size() >= header_end + length)
      break;
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    raw.append(buffer, static_cast<std::size_t>(n));
    if (header_end == std::string::npos &&
        (header_end = raw.find("\r\n\r\n")) != std::string::npos) {
      header_end += 4;
      std::string headers = raw.substr(0, header_end);
      for (char& c : headers) c = static_cast<char>(std::tolower(c));
      const auto at = headers.find("content-length:");
      length = at == std::string::npos
                   ? 0
                   : std::stoul(headers.substr(at + 15));
    }
  }
  close(fd);
  if (header_end == std::string::npos)
    throw std::runtime_error("no answer from chromedriver to " + path);
  return raw.substr(header_end);
}

}  // namespace

WebDriver::WebDriver() : port_(FreePort()) {
  const std::string log = (profile_.path() / "chromedriver.log").string();
  const std::string port_arg = "--port=" + std::to_string(port_);
  const std::string log_arg = "--log-path=" + log;
  std::vector<char*> argv = {const_cast<char*>(kDriver),
                             const_cast<char*>(port_arg.c_str()),
                             const_cast<char*>(log_arg.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int spawned =
      posix_spawn(&driver_, kDriver, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    driver_ = -1;
    throw std::runtime_error(std::string("cannot start ") + kDriver);
  }
  if (!WaitUntil(
          [this] { return CanConnect(port_); })) {
    throw std::runtime_error("chromedriver did not start listening");
  }
  const json args = {"--headless",
                     "--no-sandbox",
                     "--disable-gpu",
                     "--disable-quic",
                     "--no-first-run",
                     "--disable-background-networking",
                     "--disable-component-update",
                     "--disable-sync",
                     "--user-data-dir=" + (profile_.path() / "profile").string()};
  const json capabilities = {
      {"capabilities",
       {{"alwaysMatch",
         {{"browserName", "chrome"},
          {"goog:chromeOptions", {{"binary", kBrowser}, {"args", args}}}}}}}};
  session_ = Call("POST", "/session", capabilities)
                 .at("sessionId")
                 .get<std::string>();
}

WebDriver::~WebDriver() {
  if (!session_.empty()) {
    try {
      Call("DELETE", "/session/" + session_);
    } catch (const std::exception&) {
      // The driver is stopped below either way.
    }
  }
  if (driver_ > 0) {
    kill(driver_, SIGTERM);
    waitpid(driver_, nullptr, 0);
  }
}

json WebDriver::Call(const std::string& method, const std::string& path,
                     const json& body) {
  const std::string reply =
      Exchange(port_, method, path, body.is_null() ? "" : body.dump());
  json value = json::parse(reply).at("value");
  if (value.is_object() && value.contains("error")) {
    throw std::runtime_error("webdriver " + path + ": " +
                             value.value("error", "") + ": " +
                             value.value("message", ""));
  }
  return value;
}

std::string WebDriver::ElementOf(const json& value) {
  return value.at(kElementKey).get<std::string>();
}

void WebDriver::Go(const std::string& url) { Session("POST", "/url", {{"url", url}}); }

std::string WebDriver::CurrentUrl() {
  return Session("GET", "/url").get<std::string>();
}

std::string WebDriver::Title() {
  return Session("GET", "/title").get<std::string>();
}

std::vector<std::string> WebDriver::FindAll(const std::string& css) {
  std::vector<std::string> out;
  for (const json& e : Session("POST", "/elements",
                               {{"using", "css selector"}, {"value", css}}))
    out.push_back(ElementOf(e));
  return out;
}

std::string WebDriver::Find(const std::string& css) {
  return ElementOf(
      Session("POST", "/element", {{"using", "css selector"}, {"value", css}}));
}

std::string WebDriver::FindLink(const std::string& text) {
  return ElementOf(
      Session("POST", "/element", {{"using", "link text"}, {"value", text}}));
}

std::string WebDriver::Text(const std::string& element) {
  return Session("GET", "/element/" + element + "/text").get<std::string>();
}

std::string WebDriver::Property(const std::string& element,
                                const std::string& name) {
  const json value = Session("GET", "/element/" + element + "/property/" + name);
  return value.is_string() ? value.get<std::string>() : value.dump();
}

void WebDriver::Type(const std::string& element, const std::string& text) {
  Session("POST", "/element/" + element + "/value", {{"text", text}});
}

void WebDriver::Click(const std::string& element) {
  Session("POST", "/element/" + element + "/click", json::object());
}

json WebDriver::Execute(const std::string& script) {
  return Session("POST", "/execute/sync",
                 {{"script", script}, {"args", json::array()}});
}

std::vector<std::string> WebDriver::Windows() {
  std::vector<std::string> out;
  for (const json& handle : Session("GET", "/window/handles"))
    out.push_back(handle.get<std::string>());
  return out;
}

std::string WebDriver::CurrentWindow() {
  return Session("GET", "/window").get<std::string>();
}

void WebDriver::SwitchToWindow(const std::string& handle) {
  Session("POST", "/window", {{"handle", handle}});
}

void WebDriver::CloseWindow() { Session("DELETE", "/window"); }

void WebDriver::SetWindowSize(int width, int height) {
  Session("POST", "/window/rect", {{"width", width}, {"height", height}});
}

void WebDriver::SetImplicitWait(std::chrono::milliseconds wait) {
  Session("POST", "/timeouts", {{"implicit", wait.count()}});
}

void WebDriver::PressKey(const std::string& key, bool alt) {
  constexpr char kAlt[] = "\uE00A";
  json actions = json::array();
  if (alt) actions.push_back({{"type", "keyDown"}, {"value", kAlt}});
  actions.push_back({{"type", "keyDown"}, {"value", key}});
  actions.push_back({{"type", "keyUp"}, {"value", key}});
  if (alt) actions.push_back({{"type", "keyUp"}, {"value", kAlt}});
  Session("POST", "/actions",
          {{"actions", json::array({{{"type", "key"},
                                     {"id", "keyboard"},
                                     {"actions", actions}}})}});
  Session("DELETE", "/actions");
}

void WebDriver::Screenshot(const std::filesystem::path& file) {
  const std::string data = Session("GET", "/screenshot").get<std::string>();
  std::string bytes;
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : data) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else continue;
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace varlo::testing
