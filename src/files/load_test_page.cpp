#include "files/load_test_page.h"

#include <string_view>
#include <vector>

#include "base/text.h"

namespace varlo::files {
namespace {

struct Link {
  std::string_view label;
  std::string_view target;
};

enum class InputKind { kText, kPassword, kItemType, kHiddenShow };

struct Input {
  std::string_view name;
  std::string_view label;
  InputKind kind = InputKind::kText;
};

struct Form {
  std::string_view title;
  std::string_view action;
  std::vector<Input> inputs;
  std::string_view button;
};

const std::vector<Link>& OrderingAppLinks() {
  static const std::vector<Link> links = {
      {"01 - Produtos (TXT)", "/cg.asp?c=1"},
      {"02 - Atendimentos (TXT)", "/cg.asp?c=2"},
      {"03 - Vendedores (TXT)", "/cg.asp?c=3"},
      {"04 - Produtos (JSON)", "/cg.asp?c=4"},
      {"05 - Atendimentos (JSON)", "/cg.asp?c=5"},
      {"06 - Vendedores (JSON)", "/cg.asp?c=6"},
      {"07 - Categorias (JSON)", "/cg.asp?c=7"},
      {"08 - Opcionais (JSON)", "/cg.asp?c=8"},
      {"09 - Unidades (JSON)", "/cg.asp?c=9"},
      {"10 - Opcionais (2)(JSON)", "/cg_opcionais2.asp"},
      {"11 - Produtos tipo Montagem (JSON)", "/cg.asp?c=13"},
      {"12 - Itens de Montagem (JSON)", "/cg.asp?c=14"},
      {"13 - Ambientes dos Produtos (JSON)", "/cg.asp?c=15"},
      {"14 - Produtos Compostos (JSON)", "/cg.asp?c=16"},
      {"15 - Observa&ccedil;&otilde;es (JSON)", "/cg_observacoes.asp"},
  };
  return links;
}

const std::vector<Link>& StockCountAppLinks() {
  static const std::vector<Link> links = {
      {"1 - Balancos (JSON)", "/cg.asp?c=10"},
      {"2 - Produtos (JSON)", "/cg.asp?c=11"},
      {"3 - Lan&ccedil;amentos (JSON)", "/cg.asp?c=12"},
  };
  return links;
}

// The inputs stand in the order in which their commands read the values.
const std::vector<Form>& Forms() {
  const Input unidade{"und", "C&oacute;digo da Unidade:"};
  const Input atendimento{"atd", "C&oacute;digo do Atendimento:"};
  const Input produto{"produto", "C&oacute;digo do Produto:"};
  const Input usuario{"user", "Usu&aacute;rio:"};
  static const std::vector<Form> forms = {
      {"01) Testes de Carga Individual de Produto:", "/cg_produto.asp",
       {produto}, "Gerar"},
      {"02) Testes de Carga de Composi&ccedil;&otilde;es por Unidade:",
       "/cg_composicoes.asp", {{"unidade", "C&oacute;digo da Unidade:"}},
       "Gerar"},
      {"03) Testes de Carga Individual de Categoria:", "/cg_categoria.asp",
       {{"categoria", "C&oacute;digo da Categoria:"}}, "Gerar"},
      {"04) Testes de Carga Individual de Opcionais:", "/cg_opcionais.asp",
       {produto}, "Gerar"},
      {"05) Checar se o atendimento est&aacute; aberto:", "/atend_aberto.asp",
       {unidade, atendimento}, "Checar"},
      {"06) Checar os itens do atendimento:", "/atend_check_itens.asp",
       {unidade, atendimento}, "Checar"},
      {"07) Checar o total do atendimento:", "/atend_check_total.asp",
       {unidade, atendimento}, "Checar"},
      {"08) Checar o status do atendimento:", "/atend_check_status.asp",
       {unidade, atendimento}, "Checar"},
      {"09) Checar o tempo de perman&ecirc;ncia:", "/atend_check_perm.asp",
       {unidade, atendimento}, "Checar"},
      {"10) Teste de Autentica&ccedil;&atilde;o:", "/auth2.asp",
       {usuario, {"pass", "Senha:", InputKind::kPassword}}, "Autenticar"},
      {"11) Teste de Permiss&otilde;es:", "/permissoes.asp", {usuario},
       "Obter"},
      {"12) Curva ABC de Vendas:", "/vendascurvaabc.asp",
       {{"dtini", "Data Inicial:"},
        {"dtfim", "Data Final:"},
        {"unidade", "C&oacute;digo da Unidade/Filial:"}},
       "Emitir"},
      {"13) Pesquisa de Cliente:", "/getcliente.asp",
       {{"s", "Nome ou END ... ou FONE ... ou CPF ...:"}}, "Buscar"},
      {"14) Imagens de Produtos e Categorias:", "/img.png",
       {{"tipo", "", InputKind::kItemType},
        {"id", "C&oacute;digo/Id:"},
        {"exibir", "", InputKind::kHiddenShow}},
       "Buscar"},
      {"15) Consulta QRCode", "/conta_web.html", {unidade, atendimento},
       "Checar"},
      {"16) Consulta Conta JSON", "/conta_json.html", {unidade, atendimento},
       "Checar"},
      {"17) Lista de Question&aacute;rios", "/cg_questionarios.asp",
       {unidade}, "Listar"},
  };
  return forms;
}

void AppendLinkList(const std::vector<Link>& links, std::string* out) {
  *out += "<ul>\r\n";
  for (const Link& link : links) {
    *out += "<li><a href=\"";
    *out += link.target;
    *out += "\">";
    *out += link.label;
    *out += "</a></li>\r\n";
  }
  *out += "</ul>\r\n";
}

void AppendInput(const Input& input, std::string* out) {
  const std::string name(input.name);
  switch (input.kind) {
    case InputKind::kText:
    case InputKind::kPassword:
      *out += std::string(input.label) + " <input type=\"" +
              (input.kind == InputKind::kPassword ? "password" : "text") +
              "\" name=\"" + name + "\"><br>\r\n";
      break;
    case InputKind::kItemType:
      *out += "<select name=\"" + name +
              "\">\r\n<option value=\"c\" selected>Categoria</option>\r\n"
              "<option value=\"p\">Produto</option>\r\n</select><br>\r\n";
      break;
    case InputKind::kHiddenShow:
      *out += "<input type=\"hidden\" name=\"" + name + "\" value=\"true\">\r\n";
      break;
  }
}

// The submit button has no name, so it adds no parameter.
void AppendForm(const Form& form, std::string* out) {
  *out += "<form method=\"get\" action=\"";
  *out += form.action;
  *out += "\">\r\n<b>";
  *out += form.title;
  *out += "</b><br>\r\n";
  for (const Input& input : form.inputs) AppendInput(input, out);
  *out += "<input type=\"submit\" value=\"";
  *out += form.button;
  *out += "\">\r\n</form>\r\n";
}

}  // namespace

std::string LoadTestPage(const command::MakerFooter& footer) {
  std::string out = command::PageOpening();
  out +=
      "O servidor est&aacute; ativo e aguardando "
      "solicita&ccedil;&otilde;es!<br>\r\n<hr>\r\n";
  out += "Testes de Carga do Mirtavo Android:<br>\r\n";
  AppendLinkList(OrderingAppLinks(), &out);
  out += "<hr>\r\nTestes de Carga do Mirtavo Contagem:<br>\r\n";
  AppendLinkList(StockCountAppLinks(), &out);
  out += "<hr>\r\n";
  for (const Form& form : Forms()) AppendForm(form, &out);
  out +=
      "<a href=\"/imglist.asp?tipo=c\">Lista das Imagens de Categorias</a>"
      "<br>\r\n<a href=\"/imglist.asp?tipo=p\">Lista das Imagens de "
      "Produtos</a><br>\r\n<a href=\"/configuracoes_relacionamento.asp\">"
      "Configurações do Relacionamento</a><br>\r\n";
  out += command::PageFooter(footer);
  return out;
}

void CheckComunicacao(command::CommandContext& ctx, command::Answer& answer) {
  const std::string expected =
      ctx.request->remote_address + ":" + std::to_string(ctx.port);
  if (base::TrimBlanks(ctx.request->host) == base::TrimBlanks(expected))
    answer.SetText(LoadTestPage(ctx.footer));
}

}  // namespace varlo::files
