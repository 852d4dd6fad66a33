#include "files/load_test_page.h"

#include <gtest/gtest.h>

#include <string>

#include "command/answer.h"
#include "command/command_context.h"
#include "command/request.h"
#include "command/status_page.h"

namespace varlo::files {
namespace {

std::size_t Count(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  for (auto at = text.find(piece); at != std::string::npos;
       at = text.find(piece, at + piece.size()))
    ++n;
  return n;
}

TEST(CheckComunicacaoTest, ThePageIsShownOnlyToTheServerMachineByItsOwnAddress) {
  const struct {
    const char* remote;
    const char* host;
    unsigned short port;
    bool page;
  } cases[] = {
      {"127.0.0.1", "127.0.0.1:8682", 8682, true},
      {"192.168.0.10", "192.168.0.10:8682", 8682, true},
      {"127.0.0.1", " 127.0.0.1:8682 ", 8682, true},
      {"127.0.0.1", "127.0.0.1:9000", 9000, true},
      {"127.0.0.1", "localhost:8682", 8682, false},
      {"192.168.0.20", "192.168.0.10:8682", 8682, false},
      {"127.0.0.1", "127.0.0.1", 8682, false},
      {"127.0.0.1", "127.0.0.1:8682", 9000, false},
      {"127.0.0.1", "", 8682, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.remote) + " host " + c.host);
    command::Request request;
    request.remote_address = c.remote;
    request.host = c.host;
    command::CommandContext ctx;
    ctx.request = &request;
    ctx.port = c.port;
    ctx.footer.site = "https://exemplo.test";
    command::Answer answer;
    answer.SetText("STATUS PAGE");
    CheckComunicacao(ctx, answer);
    EXPECT_EQ(answer.text(),
              c.page ? LoadTestPage(ctx.footer) : std::string("STATUS PAGE"));
  }
}

TEST(LoadTestPageTest, OpensAndClosesLikeTheStatusPage) {
  command::MakerFooter footer;
  footer.site = "https://exemplo.test";
  const std::string page = LoadTestPage(footer);
  const std::string opening =
      command::PageOpening() +
      "O servidor est&aacute; ativo e aguardando "
      "solicita&ccedil;&otilde;es!<br>\r\n<hr>\r\n"
      "Testes de Carga do Mirtavo Android:<br>\r\n";
  EXPECT_EQ(page.substr(0, opening.size()), opening);
  const std::string closing = command::PageFooter(footer);
  ASSERT_GT(page.size(), closing.size());
  EXPECT_EQ(page.substr(page.size() - closing.size()), closing);
}

TEST(LoadTestPageTest, HoldsTheLinksAndFormsWithTheirTexts) {
  const std::string page = LoadTestPage(command::MakerFooter());
  const char* const pieces[] = {
      "<li><a href=\"/cg.asp?c=1\">01 - Produtos (TXT)</a></li>",
      "<li><a href=\"/cg.asp?c=9\">09 - Unidades (JSON)</a></li>",
      "<li><a href=\"/cg_opcionais2.asp\">10 - Opcionais (2)(JSON)</a></li>",
      "<li><a href=\"/cg.asp?c=16\">14 - Produtos Compostos (JSON)</a></li>",
      "<li><a href=\"/cg_observacoes.asp\">15 - Observa&ccedil;&otilde;es "
      "(JSON)</a></li>",
      "<hr>\r\nTestes de Carga do Mirtavo Contagem:<br>\r\n",
      "<li><a href=\"/cg.asp?c=12\">3 - Lan&ccedil;amentos (JSON)</a></li>",
      "<b>02) Testes de Carga de Composi&ccedil;&otilde;es por Unidade:</b>",
      "<form method=\"get\" action=\"/atend_aberto.asp\">\r\n"
      "<b>05) Checar se o atendimento est&aacute; aberto:</b><br>\r\n"
      "C&oacute;digo da Unidade: <input type=\"text\" name=\"und\"><br>\r\n"
      "C&oacute;digo do Atendimento: <input type=\"text\" name=\"atd\"><br>\r\n"
      "<input type=\"submit\" value=\"Checar\">\r\n</form>",
      "Senha: <input type=\"password\" name=\"pass\">",
      "Nome ou END ... ou FONE ... ou CPF ...: <input type=\"text\" "
      "name=\"s\">",
      "<option value=\"c\" selected>Categoria</option>",
      "<input type=\"hidden\" name=\"exibir\" value=\"true\">",
      "<b>17) Lista de Question&aacute;rios</b>",
      "<a href=\"/imglist.asp?tipo=p\">Lista das Imagens de Produtos</a>",
      "<a href=\"/configuracoes_relacionamento.asp\">Configurações do "
      "Relacionamento</a>",
  };
  for (const char* piece : pieces) EXPECT_EQ(Count(page, piece), 1u) << piece;
  EXPECT_EQ(Count(page, "<form method=\"get\""), 17u);
  EXPECT_EQ(Count(page, "<li><a href="), 18u);
  // No script anywhere: the pages are served under a policy that runs none.
  EXPECT_EQ(Count(page, "script"), 0u);
}

}  // namespace
}  // namespace varlo::files
