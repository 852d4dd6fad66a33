#include "console/page.h"

#include <gtest/gtest.h>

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

MainPageView View(bool active) {
  MainPageView v;
  v.caption = "VARLO WEBSERVER - v11  - 01/02/2018";
  v.server_active = active;
  v.server_port = 8690;
  v.maker_panel = "Fabricante <Ltda>";
  v.label = "Atende: Mirtavo Android, Lista de Espera e Outros";
  v.buttons = {{"ativar", "&Ativar", !active, ""},
               {"desativar", "&Desativar", active, ""},
               {"forcar", "&Forçar Atualização", true, "&Atualização"}};
  v.pages = {{"log", "Visualizar &Log", "&Movimentações"}};
  v.token = "tok";
  return v;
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
  EXPECT_NE(on.find("id=\"btn-ativar\" accesskey=\"a\" disabled><u>A</u>tivar"),
            std::string::npos);
  EXPECT_NE(on.find("id=\"btn-desativar\" accesskey=\"d\"><u>D</u>esativar"),
            std::string::npos);
  EXPECT_NE(on.find("<legend><u>A</u>tualização</legend>"), std::string::npos);
  EXPECT_NE(
      on.find(
          "<a href=\"/page/log\" accesskey=\"l\">Visualizar <u>L</u>og</a>"),
      std::string::npos);
  EXPECT_NE(on.find("name=\"token\" value=\"tok\""), std::string::npos);

  const std::string off = RenderMainPage(View(false));
  EXPECT_NE(off.find("background-color:silver"), std::string::npos);
  EXPECT_NE(off.find("<span id=\"panel0\">Status: Desligado</span>"),
            std::string::npos);
  EXPECT_NE(off.find("id=\"btn-ativar\" accesskey=\"a\"><u>A</u>tivar"),
            std::string::npos);
  EXPECT_NE(off.find("id=\"btn-desativar\" accesskey=\"d\" disabled>"),
            std::string::npos);
}

TEST(PageTest, DialogQuestionsAndMessages) {
  MainPageView v = View(true);
  v.messages = {{2, "01/02/2018 10:00:01", "segunda <b>"},
                {1, "01/02/2018 10:00:00", "primeira"}};
  v.dialog = v.messages[0];
  v.questions = {{7, "DESEJA ATUALIZAR AGORA?"}};
  const std::string page = RenderMainPage(v);
  EXPECT_NE(
      page.find("<div class=\"dialog\" id=\"dialog\"><p>segunda &lt;b&gt;</p>"),
      std::string::npos);
  EXPECT_LT(page.find("segunda"), page.find("primeira"));
  EXPECT_NE(page.find("id=\"question-7\"><p>DESEJA ATUALIZAR AGORA?</p>"),
            std::string::npos);
  EXPECT_NE(
      page.find("name=\"id\" value=\"7\"><input type=\"hidden\" "
                "name=\"answer\" value=\"sim\"><button type=\"submit\">Sim"),
      std::string::npos);
  EXPECT_NE(page.find("value=\"nao\"><button type=\"submit\">Não"),
            std::string::npos);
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
