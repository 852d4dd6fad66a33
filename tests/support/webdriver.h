// A headless Chromium driven through chromedriver (W3C WebDriver over
// loopback HTTP), for the tests of the server's pages. The browser runs with
// a fresh profile and the flags that keep it off the network; both
// processes end when the object dies.
//
// Not thread-safe. Every call throws std::runtime_error with the driver's
// message when the driver refuses it.
#ifndef VARLO_TESTS_SUPPORT_WEBDRIVER_H_
#define VARLO_TESTS_SUPPORT_WEBDRIVER_H_

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/test_db.h"

namespace varlo::testing {

class WebDriver {
 public:
  // Starts /usr/bin/chromedriver on a free loopback port and a browser
  // session in it.
  WebDriver();
  ~WebDriver();
  WebDriver(const WebDriver&) = delete;
  WebDriver& operator=(const WebDriver&) = delete;

  // Opens `url` and waits until the page has loaded.
  void Go(const std::string& url);
  std::string CurrentUrl();
  std::string Title();

  // Element ids. Find throws when nothing matches.
  std::vector<std::string> FindAll(const std::string& css);
  std::string Find(const std::string& css);
  std::string FindLink(const std::string& text);
  std::string Text(const std::string& element);
  // A property of the element as text ("value" of a selection).
  std::string Property(const std::string& element, const std::string& name);
  void Type(const std::string& element, const std::string& text);
  void Click(const std::string& element);

  // Runs `script` (a function body) in the page, outside the page's own
  // policies, and returns what it returns.
  nlohmann::json Execute(const std::string& script);

  // The browser's tabs, and a switch to one of them.
  std::vector<std::string> Windows();
  std::string CurrentWindow();
  void SwitchToWindow(const std::string& handle);
  // Closes the current tab; switch to another one afterwards.
  void CloseWindow();
  // Sets the size of the browser's window.
  void SetWindowSize(int width, int height);
  // How long Find and FindAll wait for an element that is not there yet (a
  // page still loading after a click); zero, the driver's default, looks
  // once.
  void SetImplicitWait(std::chrono::milliseconds wait);
  // Presses `key` (a character, or a WebDriver key code such as
  // "\uE00C" for Escape) with Alt held when `alt` is set, on the page's
  // focused element.
  void PressKey(const std::string& key, bool alt = false);
  // Writes a PNG picture of the visible page to `file`.
  void Screenshot(const std::filesystem::path& file);

 private:
  nlohmann::json Call(const std::string& method, const std::string& path,
                      const nlohmann::json& body = nullptr);
  nlohmann::json Session(const std::string& method, const std::string& path,
                         const nlohmann::json& body = nullptr) {
    return Call(method, "/session/" + session_ + path, body);
  }
  std::string ElementOf(const nlohmann::json& value);

  TempDir profile_;
  unsigned short port_ = 0;
  pid_t driver_ = -1;
  std::string session_;
};

}  // namespace varlo::testing

#endif  // VARLO_TESTS_SUPPORT_WEBDRIVER_H_
