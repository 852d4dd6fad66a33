#include "console/config_auto_window.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "autoconfig/udp_test_util.h"
#include "support/test_db.h"

namespace varlo::console {
namespace {

using autoconfig::HostAutoConfig;

bool Has(const std::string& page, const std::string& piece) {
  return page.find(piece) != std::string::npos;
}

TEST(ConfigAutoWindowTest, ShowsTheListAndTheButton) {
  const HostAutoConfig::View on{
      .created = true,
      .caption = "Desativar Config. Auto : Porta 9651",
      .colour = "#E6FFE6",
      .hosts = {"127.0.0.1: abc", "10.0.0.7: <b>&amp;</b>"}};
  const std::string page = RenderConfigAutoWindow(on, "t0k3n");
  EXPECT_TRUE(Has(page, ">Configuração Automática dos Hosts Android<"));
  EXPECT_TRUE(Has(page, ">Hosts Android</label>"));
  EXPECT_TRUE(Has(page, "wrap=\"off\""));
  EXPECT_TRUE(Has(page, "overflow-y:scroll"));
  EXPECT_TRUE(Has(page,
                  "background-color:#E6FFE6\">\n127.0.0.1: abc\n"
                  "10.0.0.7: &lt;b&gt;&amp;amp;&lt;/b&gt;\n</textarea>"));
  EXPECT_TRUE(Has(page, "action=\"/command/config-auto-botao\""));
  EXPECT_TRUE(Has(page, "name=\"token\" value=\"t0k3n\""));
  EXPECT_TRUE(Has(page, "name=\"return\" value=\"/page/config-auto\""));
  EXPECT_TRUE(Has(page, ">Desativar Config. Auto : Porta 9651</button>"));

  const HostAutoConfig::View off{.created = true,
                                 .caption = "Ativar Config. Auto : Porta 9651",
                                 .colour = "maroon",
                                 .hosts = {}};
  const std::string off_page = RenderConfigAutoWindow(off, "t0k3n");
  EXPECT_TRUE(Has(off_page, "background-color:maroon\">\n</textarea>"));
  EXPECT_TRUE(Has(off_page, ">Ativar Config. Auto : Porta 9651</button>"));

  const HostAutoConfig::View design{
      .created = true,
      .caption = "&Ativar Configuração Automática",
      .colour = "#E6FFE6",
      .hosts = {}};
  EXPECT_TRUE(Has(RenderConfigAutoWindow(design, "t"),
                  "accesskey=\"a\"><u>A</u>tivar Configuração "
                  "Automática</button>"));
}

TEST(ConfigAutoWindowTest, OpenedFromTheMainPageAndSwitchedByItsButton) {
  varlo::testing::TempDir dir;
  const std::uint16_t port = varlo::testing::FreeUdpPortPair();
  HostAutoConfig feature({.listen_port = port,
                          .local_address = "127.0.0.1",
                          .secure_file = dir.path() / "configSecure.ini"});
  Console console(ConsoleOptions{.port = 0, .caption = "VARLO"});
  RegisterConfigAutoWindow(console, feature);
  feature.CreateWindow();
  const auto get = [&](const std::string& target) {
    return console.Handle(
        {.method = "GET", .target = target, .host = "127.0.0.1"});
  };
  const auto press = [&] {
    return console.Handle(
        {.method = "POST",
         .target = "/command/config-auto-botao",
         .host = "127.0.0.1",
         .content_type = "application/x-www-form-urlencoded",
         .body = "token=" + console.token() + "&return=/page/config-auto"});
  };

  const std::string main_page = get("/").body;
  EXPECT_TRUE(Has(main_page, "<a href=\"/page/config-auto\" "
                             "id=\"btn-config-auto\">Config. Auto. dos "
                             "Hosts</a>"));
  // The button lives in the window only.
  EXPECT_FALSE(Has(main_page, "config-auto-botao"));

  feature.tmUdpTimer();
  EXPECT_TRUE(Has(
      get("/page/config-auto").body,
      ">Desativar Config. Auto : Porta " + std::to_string(port) + "</button>"));

  const HttpResponse pressed = press();
  EXPECT_EQ(pressed.status, 303);
  EXPECT_EQ(pressed.location, "/page/config-auto");
  EXPECT_FALSE(feature.IsEnabled());
  feature.tmUdpTimer();
  const std::string off = get("/page/config-auto").body;
  EXPECT_TRUE(Has(off, ">Ativar Config. Auto : Porta " + std::to_string(port) +
                           "</button>"));
  EXPECT_TRUE(Has(off, "background-color:maroon"));

  press();
  EXPECT_TRUE(feature.IsEnabled());
  EXPECT_EQ(console
                .Handle({.method = "POST",
                         .target = "/command/config-auto-botao",
                         .host = "127.0.0.1",
                         .body = "token=errado"})
                .status,
            403);
  EXPECT_TRUE(feature.IsEnabled());
}

// The page as the operator's browser builds it: headless Chromium's DOM.
std::string BrowserDom(const std::string& url) {
  varlo::testing::TempDir profile;
  const std::string command =
      "timeout 180 chromium --headless --no-sandbox --disable-gpu "
      "--disable-quic --no-first-run --disable-background-networking "
      "--disable-component-update --disable-sync --user-data-dir=" +
      profile.path().string() + " --dump-dom '" + url + "' 2>/dev/null";
  std::string dom;
  if (FILE* out = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, out)) > 0;)
      dom.append(buffer, n);
    pclose(out);
  }
  return dom;
}

TEST(ConfigAutoWindowTest, BrowserShowsWhatHostsSentAsText) {
  varlo::testing::TempDir dir;
  const std::uint16_t port = varlo::testing::FreeUdpPortPair();
  HostAutoConfig feature({.listen_port = port,
                          .local_address = "127.0.0.1",
                          .secure_file = dir.path() / "configSecure.ini"});
  feature.CreateWindow();
  feature.tmUdpTimer();
  varlo::testing::UdpPeer host;
  host.SendTo("127.0.0.1", port, "abc");
  host.SendTo("127.0.0.1", port, "<img src=x onerror=alert(1)>");
  ASSERT_TRUE(varlo::testing::PumpUntil(
      [&] { return feature.NativeHandle(); }, [&] { feature.ReceivePending(); },
      [&] { return feature.view().hosts.size() == 2; }));

  Console console(ConsoleOptions{.port = 0, .caption = "VARLO"});
  RegisterConfigAutoWindow(console, feature);
  console.Start();
  const std::string dom = BrowserDom(console.Url() + "page/config-auto");
  EXPECT_TRUE(Has(dom, ">Hosts Android</label>")) << dom;
  EXPECT_TRUE(Has(dom,
                  ">127.0.0.1: abc\n127.0.0.1: &lt;img src=x "
                  "onerror=alert(1)&gt;\n</textarea>"))
      << dom;
  EXPECT_FALSE(Has(dom, "<img")) << dom;
  EXPECT_TRUE(Has(dom, ">Desativar Config. Auto : Porta " +
                           std::to_string(port) + "</button>"))
      << dom;
  console.Stop();
}

}  // namespace
}  // namespace varlo::console
