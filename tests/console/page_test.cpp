#include "console/page.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace varlo::console {
namespace {

TEST(PageTest, AccessKeys) {
  struct Case {
    const char* caption;
    const char* html;
    char key;
  } cases[] = {
      {"&Ativar", "<u>A</u>tivar", 'a'},
      {"Sai&r", "Sai<u>r</u>", 'r'},
      {"Meus IPs", "Meus IPs", 0},
      {"&&Copiar", "&amp;Copiar", 0},
      {"A&&B &Exibir", "A&amp;B <u>E</u>xibir", 'e'},
      {"&<b>", "&lt;b&gt;", 0},  // a mark before a sign only hides itself
      {"fim&", "fim&amp;", 0},
  };
  for (const Case& c : cases) {
    const AccessKeyCaption ak = RenderAccessKey(c.caption);
    EXPECT_EQ(ak.html, c.html) << c.caption;
    EXPECT_EQ(ak.key, c.key) << c.caption;
  }
  EXPECT_EQ(PlainCaption("Sai&r"), "Sair");
  EXPECT_EQ(PlainCaption("&Forçar Atualização"), "Forçar Atualização");
}

TEST(PageTest, MessageTextAsHtml) {
  struct Case {
    const char* text;
    const char* html;
  } cases[] = {
      {"Meus IPs:\r\n10.0.0.1\r\n10.0.0.2",
       "Meus IPs:<br>10.0.0.1<br>10.0.0.2"},
      {"a<b>&\"c\"", "a&lt;b&gt;&amp;&quot;c&quot;"},
      {"Veja http://127.0.0.1:8682/checkcomunicacao agora",
       "Veja <a href=\"http://127.0.0.1:8682/checkcomunicacao\" "
       "target=\"_blank\" "
       "rel=\"noopener\">http://127.0.0.1:8682/checkcomunicacao</a> agora"},
      {"http://x/\"><script>",
       "<a href=\"http://x/\" target=\"_blank\" rel=\"noopener\">http://x/</a>"
       "&quot;&gt;&lt;script&gt;"},
      {"linha\nseguinte", "linha<br>seguinte"},
  };
  for (const Case& c : cases) EXPECT_EQ(TextToHtml(c.text), c.html) << c.text;
}

// A small window: two buttons and a page link, a menu with a page, a
// submenu, a separator, a command posted from a new tab and an entry whose
// command is not registered; and one registered command the layout does
// not place, whose access key is taken.
MainPageView View(bool active) {
  MainPageView v;
  v.caption = "VARLO WEBSERVER - v11  - 01/02/2018";
  v.live.server_active = active;
  v.live.port = 8690;
  v.maker_panel = "Fabricante <Ltda>";
  v.label = "Atende: Mirtavo Android, Lista de Espera e Outros";
  v.token = "tok";
  v.layout.buttons = {{.caption = "&Ativar", .command = "ativar"},
                      {.caption = "&Desativar", .command = "desativar"},
                      {.caption = "Visualizar Log", .page = "log"}};
  v.layout.menus = {
      {.caption = "&Movimentações",
       .items = {{.caption = "Visualizar &Log", .page = "log"},
                 {.caption = "&Atualização",
                  .items = {{.caption = "&Forçar Atualização",
                             .command = "forcar",
                             .hint = "Roda o <script>"}}},
                 {.caption = kSeparator},
                 {.caption = "&Ver se está respondendo", .command = "ver"},
                 {.caption = "&Nunca", .command = "ausente"},
                 {.caption = "Sai&r", .command = "sair"}}},
      {.caption = "&Vazio", .items = {{.caption = "&X", .command = "outro"}}}};
  v.commands = {{"ativar", {.enabled = !active}},
                {"desativar", {.enabled = active}},
                {"forcar", {}},
                {"ver", {.new_tab = true}},
                {"sair", {}},
                {"extra", {}}};
  v.pages = {"log"};
  v.buttons = {{"extra", "&Ativar outra", true, ""}};
  return v;
}

std::vector<std::string> AccessKeysOf(const std::string& page) {
  std::vector<std::string> keys;
  const std::string mark = " accesskey=\"";
  for (auto at = page.find(mark); at != std::string::npos;
       at = page.find(mark, at + 1))
    keys.push_back(page.substr(at + mark.size(), 1));
  return keys;
}

TEST(PageTest, MainPageFollowsServerState) {
  const std::string on = RenderMainPage(View(true));
  EXPECT_NE(on.find("<title>VARLO WEBSERVER - v11  - 01/02/2018</title>"),
            std::string::npos);
  EXPECT_NE(on.find("background-color:#BEDAF8"), std::string::npos);
  EXPECT_NE(on.find("<span id=\"panel0\">Status: Ligado</span>"),
            std::string::npos);
  EXPECT_NE(on.find("<span id=\"panel1\">Porta 8690</span>"),
            std::string::npos);
  EXPECT_NE(on.find("<span id=\"panel2\">Fabricante &lt;Ltda&gt;</span>"),
            std::string::npos);
  EXPECT_NE(on.find("id=\"btn-ativar\" data-command=\"ativar\" "
                    "accesskey=\"a\" disabled><u>A</u>tivar"),
            std::string::npos);
  EXPECT_NE(on.find("id=\"btn-desativar\" data-command=\"desativar\" "
                    "accesskey=\"d\"><u>D</u>esativar"),
            std::string::npos);
  EXPECT_NE(on.find("name=\"token\" value=\"tok\""), std::string::npos);
  EXPECT_NE(on.find("<script src=\"/console.js\" defer></script>"),
            std::string::npos);
  EXPECT_NE(on.find("data-token=\"tok\""), std::string::npos);

  const std::string off = RenderMainPage(View(false));
  EXPECT_NE(off.find("background-color:silver"), std::string::npos);
  EXPECT_NE(off.find("<span id=\"panel0\">Status: Desligado</span>"),
            std::string::npos);
  EXPECT_NE(off.find("accesskey=\"a\"><u>A</u>tivar"), std::string::npos);
  EXPECT_NE(off.find("accesskey=\"d\" disabled><u>D</u>esativar"),
            std::string::npos);
}

TEST(PageTest, MenusAndButtonsOfTheLayout) {
  const std::string page = RenderMainPage(View(true));
  // Menu titles take the browser's access keys; entries inside a menu keep
  // theirs for the script, per menu.
  EXPECT_NE(page.find("<details class=\"menu\" id=\"menu-movimentacoes\">"
                      "<summary accesskey=\"m\"><u>M</u>ovimentações</summary>"),
            std::string::npos);
  EXPECT_NE(page.find("<a href=\"/page/log\" id=\"mnu-log\" data-key=\"l\">"
                      "Visualizar <u>L</u>og</a>"),
            std::string::npos);
  EXPECT_NE(page.find("<details class=\"menu sub\" id=\"menu-atualizacao\">"
                      "<summary data-key=\"a\"><u>A</u>tualização</summary>"),
            std::string::npos);
  EXPECT_NE(page.find("id=\"mnu-forcar\" data-command=\"forcar\" "
                      "data-key=\"f\" title=\"Roda o &lt;script&gt;\">"),
            std::string::npos);
  EXPECT_NE(page.find("<hr>"), std::string::npos);
  EXPECT_NE(page.find("action=\"/command/ver\" target=\"_blank\">"),
            std::string::npos);
  EXPECT_NE(page.find("<a href=\"/page/log\" id=\"btn-log\">Visualizar Log</a>"),
            std::string::npos);
  // An entry whose command is not registered is left out, and so is a menu
  // left without entries.
  EXPECT_EQ(page.find("ausente"), std::string::npos);
  EXPECT_EQ(page.find("Vazio"), std::string::npos);
  // The command the layout does not place comes after it, without the key
  // the layout already uses.
  EXPECT_NE(page.find("id=\"btn-extra\" data-command=\"extra\">"
                      "<u>A</u>tivar outra"),
            std::string::npos);
  const std::vector<std::string> keys = AccessKeysOf(page);
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(),
            keys.size());
}

TEST(PageTest, TheProgramWindowUsesEachKeyOncePerScope) {
  EXPECT_EQ(AccessKeyClashes(ProgramMainWindow()), std::vector<std::string>{});
  MainWindowLayout clash;
  clash.buttons = {{.caption = "&Ativar", .command = "a"}};
  clash.menus = {{.caption = "&Atualização",
                  .items = {{.caption = "&Exibir", .command = "e"},
                            {.caption = "&Exibir Script", .command = "s"}}}};
  EXPECT_EQ(AccessKeyClashes(clash),
            (std::vector<std::string>{": a", "Atualização: e"}));

  // Every entry of the program's window registered: the page offers each
  // key once at the top level.
  MainPageView v;
  v.layout = ProgramMainWindow();
  std::function<void(const std::vector<MenuItem>&)> all =
      [&](const std::vector<MenuItem>& items) {
        for (const MenuItem& item : items) {
          if (!item.command.empty()) v.commands[item.command] = {};
          if (!item.page.empty()) v.pages.insert(item.page);
          all(item.items);
        }
      };
  all(v.layout.buttons);
  all(v.layout.menus);
  const std::string page = RenderMainPage(v);
  const std::vector<std::string> keys = AccessKeysOf(page);
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()),
            (std::set<std::string>{"a", "d", "m", "p", "r"}));
  EXPECT_EQ(keys.size(), 5u);
  for (const char* caption :
       {"<u>P</u>astas de Conteúdo", "<u>I</u>magens", "<u>C</u>ategorias",
        "<u>P</u>rodutos", "Visualizar <u>L</u>og de Transações",
        "Visualizar <u>I</u>Ps do Servidor", "<u>E</u>xibir",
        "<u>C</u>omunicação", "<u>V</u>er se está respondendo",
        "<u>A</u>tualização", "<u>F</u>orçar Atualização",
        "<u>B</u>anco Atualizado?", ">Banco Desatualizado?<",
        "<u>E</u>xibir Script de Atualização", "<u>G</u>erar Carga Manual",
        ">Gerar Carga Manual<", "Sai<u>r</u>", "Meus IPs",
        "Config. Auto. dos Hosts", ">Visualizar Log<", "Correções",
        "Imagens png no formato &lt;id da categoria&gt;.png  Ex.: 10.png, "
        "30.png, 127.png"})
    EXPECT_NE(page.find(caption), std::string::npos) << caption;
}

TEST(PageTest, DialogQuestionsAndMessages) {
  MainPageView v = View(true);
  v.live.messages = {{2, "01/02/2018 10:00:01", "segunda <b>", false},
                     {1, "01/02/2018 10:00:00", "primeira", false}};
  v.dialog = v.live.messages[0];
  v.live.questions = {{7, "DESEJA ATUALIZAR AGORA?"}};
  const std::string page = RenderMainPage(v);
  EXPECT_NE(
      page.find("<div class=\"dialog\" id=\"dialog\"><p>segunda &lt;b&gt;</p>"),
      std::string::npos);
  EXPECT_LT(page.find("segunda"), page.find("primeira"));
  EXPECT_NE(page.find("data-last-seq=\"2\""), std::string::npos);
  EXPECT_NE(page.find("id=\"question-7\"><p>DESEJA ATUALIZAR AGORA?</p>"),
            std::string::npos);
  EXPECT_NE(
      page.find("name=\"id\" value=\"7\"><input type=\"hidden\" "
                "name=\"answer\" value=\"sim\"><button type=\"submit\">Sim"),
      std::string::npos);
  EXPECT_NE(page.find("value=\"nao\"><button type=\"submit\">Não"),
            std::string::npos);
}

TEST(PageTest, LivePanel) {
  MainPageView v = View(true);
  v.live.served = 12;
  v.live.per_minute = 3;
  v.live.queue = 1;
  v.live.database_ok = false;
  v.live.database = "Sem resposta há 7 s";
  v.live.busy = "Visualizar Log (há 7 s)";
  v.live.recent = {{"10:00:00", "/cg.asp<", 12, "ok", "3,2 ms"}};
  v.live.hosts_known = true;
  v.live.hosts_on = false;
  v.live.hosts = {"127.0.0.1: <abc>"};
  const std::string page = RenderMainPage(v);
  EXPECT_NE(page.find("<td id=\"live-served\">12</td>"), std::string::npos);
  EXPECT_NE(page.find("<td id=\"live-per-minute\">3</td>"), std::string::npos);
  EXPECT_NE(page.find("<td id=\"live-queue\">1</td>"), std::string::npos);
  EXPECT_NE(page.find("<td id=\"live-database\" class=\"bad\">Sem resposta "
                      "há 7 s</td>"),
            std::string::npos);
  EXPECT_NE(page.find("<td id=\"live-busy\">Visualizar Log (há 7 s)</td>"),
            std::string::npos);
  EXPECT_NE(page.find("<tr><td>10:00:00</td><td>/cg.asp&lt;</td><td>12</td>"
                      "<td>ok</td><td>3,2 ms</td></tr>"),
            std::string::npos);
  EXPECT_NE(page.find("id=\"live-hosts\" style=\"background-color:maroon\">"
                      "<li>127.0.0.1: &lt;abc&gt;</li>"),
            std::string::npos);
  v.live.hosts_known = false;
  EXPECT_EQ(RenderMainPage(v).find("live-hosts"), std::string::npos);
}

TEST(PageTest, ConfirmPage) {
  const std::string page = RenderConfirmPage(
      "Cap", false, "sair", "Deseja encerrar o programa?", "tok");
  EXPECT_NE(page.find("<p>Deseja encerrar o programa?</p>"), std::string::npos);
  EXPECT_NE(page.find("action=\"/command/sair\"><input type=\"hidden\" "
                      "name=\"token\" value=\"tok\"><input type=\"hidden\" "
                      "name=\"confirmed\" value=\"1\">"),
            std::string::npos);
  EXPECT_NE(page.find("<u>S</u>im"), std::string::npos);
  EXPECT_NE(page.find("<form class=\"inline\" method=\"get\" action=\"/\">"),
            std::string::npos);
  EXPECT_NE(page.find("background-color:silver"), std::string::npos);
}

}  // namespace
}  // namespace varlo::console
