#include "command_table/command_table.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/text.h"

namespace varlo::command_table {
namespace {

// Which row each document reaches, whether its rule holds for each count of
// parameters, and what a failing rule does. Counts are listed as text.
struct RowCase {
  int number;
  const char* document;  // a document the row answers, any case
  const char* other;     // a near miss it does not answer
  const char* holds;     // parameter counts the rule accepts
  const char* fails;     // parameter counts it refuses ("" for none)
  WhenRuleFails when_fails;
  Secret secret = Secret::kNone;
};

constexpr auto kFalls = WhenRuleFails::kFallThrough;
constexpr auto kStops = WhenRuleFails::kStatusPage;

const RowCase kRows[] = {
    {1, "/Imagens/Produtos/10.PNG", "/x.pngx", "0 1 5 70", "", kFalls},
    {2, " /foto.JPG ", "/foto.jpeg", "0 3", "", kFalls},
    {3, "/LOGO.jpg", "/logo.jpg/", "0 2", "", kFalls},
    {4, "/imglist.asp", "/imglist", "1", "0 2", kFalls},
    {5, "/IMG.BMP", "/img.gif", "2 3 64", "0 1", kFalls},
    {6, "/consultas/Teste.SQL", "/teste.sql ", "0 1 9", "", kFalls},
    {7, "/consulta_preco.asp", "/consulta_preco", "3 4", "0 1 2", kFalls},
    {8, "/conta_web.html", "/conta_web.htm", "2 3", "0 1", kFalls},
    {9, "/conta_json.html", "/conta_json", "2 3", "0 1", kFalls},
    {10, "/consulta_sql.asp", "/consulta_sql", "1 2", "0", kFalls},
    {11, "/Ol\xC3\xA1.html", "/hello/", "0 1 2", "", kFalls},
    {12, "/pedi_json.asp", "/pedi_json", "1", "0 2", kFalls},
    {13, "/transferir.asp", "/transferir", "1", "0 2", kFalls},
    {14, "/pagamento.asp", "/pagamento", "1", "0 2", kFalls},
    {15, "/valida_saldo_atendimento.asp", "/valida_saldo.asp", "1", "0 2",
     kFalls},
    {16, "/pedidos.asp", "/pedidos.asp/", "2", "0 1 3", kFalls},
    {17, "/atendimento/desbloquear.asp", "/desbloquear.asp", "3", "2 4",
     kFalls},
    {18, "/usuario/validar.asp", "/validar.asp", "1", "0 2", kFalls},
    {19, "/exclusao.asp", "/exclusao", "1", "0 2", kFalls},
    {20, "/pedidos/dispositivo.asp", "/pedidos/dispositivo", "1", "0 2",
     kFalls},
    {21, "/transferiratendimento.asp", "/transferir_atendimento.asp", "4",
     "3 5", kFalls},
    {22, "/pedi_env.asp", "/pedi_env1.asp", "7", "6 8", kFalls},
    {23, "/pedi_env2.asp", "/pedi_env02.asp", "8", "7 9", kFalls},
    {24, "/pedi_env3.asp", "/pedi_env4.asp", "9", "8 10", kFalls},
    {25, "/atend_aberto.asp", "/atend_aberto", "2", "1 3", kFalls},
    {26, "/atend_check_perm.asp", "/atend_check_perm", "2", "1 3", kFalls},
    {27, "/atend_check_status.asp", "/atend_check_status", "2 3", "0 1 4",
     kStops},
    {28, "/atend_check_itens.asp", "/atend_check_itens", "2", "1 3", kStops},
    {29, "/atend_check_total.asp", "/atend_check_total", "2", "1 3", kStops},
    {30, "/conta_check_totais.asp", "/conta_check_totais", "2 3", "1 4",
     kStops},
    {31, "/AUTH.asp", "/auth", "2 3", "1 4", kStops, Secret::kPasswordInItem2},
    {32, "/auth2.asp", "/auth2", "2", "1 3", kStops, Secret::kPasswordInItem2},
    {33, "/cg.asp", "/cg", "1 2", "0 3", kStops},
    {34, "/conta_env.asp", "/conta_env", "2 6", "1 3 4 5 7", kStops},
    {35, "/conta_env2.asp", "/conta_env2", "6 7", "5 8", kStops},
    {36, "/garcon_check_totalvendido.asp", "/garcon_check_totalvendido",
     "1 2 3", "0 4", kStops},
    {37, "/rpt_totaisdamesa.asp", "/rpt_totaisdamesa", "2", "1 3", kFalls},
    {38, "/rpt_totaisdamesahtml.asp", "/rpt_totaisdamesahtml", "2", "1 3",
     kFalls},
    {39, "/rpt_comissaodogarcon.asp", "/rpt_comissaodogarcon", "1", "0 2",
     kFalls},
    {40, "/rpt_comissaodogarconhtml.asp", "/rpt_comissaodogarconhtml", "1",
     "0 2", kFalls},
    {41, "/rpt_metas.asp", "/rpt_metas", "2", "1 3", kFalls},
    {42, "/rpt_metashtml.asp", "/rpt_metashtml", "2", "1 3", kFalls},
    {43, "/cadcli_jsoncheck.asp", "/cadcli_jsoncheck", "0 1 2", "", kFalls},
    {44, "/configuracoes_relacionamento.asp", "/configuracoes_relacionamento",
     "0 1", "", kFalls},
    {45, "/configuracoes", "/configuracoes/", "0 1", "", kFalls},
    {46, "/CheckComunicacao", "/checkcomunicacao.asp", "0 1", "", kFalls},
    {47, "/cg_produto.asp", "/cg_produto", "1", "0 2", kFalls},
    {48, "/cg_opcionais.asp", "/cg_opcionais", "1", "0 2", kFalls},
    {49, "/cg_opcionais2.asp", "/cg_opcionais2", "0 3", "", kFalls},
    {50, "/cg_observacoes.asp", "/cg_observacoes", "0 3", "", kFalls},
    {51, "/cg_categoria.asp", "/cg_categoria", "1", "0 2", kFalls},
    {52, "/cg_composicoes.asp", "/cg_composicoes", "1", "0 2", kFalls},
    {53, "/cg_questionarios.asp", "/cg_questionarios", "1", "0 2", kFalls},
    {54, "/questionario_resposta.asp", "/questionario_resposta", "1", "0 2",
     kFalls},
    {55, "/atendimentosposicao.asp", "/atendimentosposicao", "1", "0 2",
     kFalls},
    {56, "/atendimentosdisponibilidade.asp", "/atendimentosdisponibilidade",
     "1", "0 2", kFalls},
    {57, "/atendimentosdisponibilidade2.asp", "/atendimentosdisponibilidade2",
     "1", "0 2", kFalls},
    {58, "/atendimentosdisponibilidade3.asp", "/atendimentosdisponibilidade3",
     "1", "0 2", kFalls},
    {59, "/getcliente.asp", "/getcliente", "1", "0 2", kFalls},
    {60, "/getclientepornome.asp", "/getclientepornome", "1", "0 2", kFalls},
    {61, "/getclienteporendereco.asp", "/getclienteporendereco", "1", "0 2",
     kFalls},
    {62, "/getclienteporcpf.asp", "/getclienteporcpf", "1", "0 2", kFalls},
    {63, "/getclienteportelefone.asp", "/getclienteportelefone", "1", "0 2",
     kFalls},
    {64, "/permissoes.asp", "/permissoes", "1", "0 2", kFalls},
    {65, "/vendascurvaabc.asp", "/vendascurvaabc", "3", "2 4", kFalls},
    {66, "/Reservas/Adicionar/", "/reservas/adicionar/x", "6 7", "0 5", kFalls},
    {67, "reservas\\adicionarfutura", "/reservas//adicionarfutura", "7 8", "6",
     kFalls},
    {68, "/reservas/confirmar", "/reservas/confirmar//", "2 3", "0 1", kFalls},
    {69, "/reservas/cancelar/", "/reservas/cancela", "1 2", "0", kFalls},
    {70, "\\reservas\\cancelartodas\\", "/reservas/cancelar_todas", "1", "0",
     kFalls},
    {71, "/RESERVAS/LISTAR", "/reservas/listar.asp", "1", "0", kFalls},
    {72, "/reservas/listarconfirmadas", "/reservas/listarconfirmada", "1", "0",
     kFalls},
    {73, "/reservas/listarcanceladas", "/reservas/listar/canceladas", "1", "0",
     kFalls},
};

std::vector<std::size_t> Counts(const char* text) {
  std::vector<std::size_t> counts;
  std::istringstream in(text);
  std::size_t n;
  while (in >> n) counts.push_back(n);
  return counts;
}

TEST(CommandTableTest, EveryRowHasItsDocumentTestAndRule) {
  const std::vector<CommandRow>& table = CommandTable();
  ASSERT_EQ(table.size(), 73u);
  ASSERT_EQ(std::size(kRows), 73u);
  for (std::size_t i = 0; i < table.size(); ++i) {
    const CommandRow& row = table[i];
    const RowCase& c = kRows[i];
    SCOPED_TRACE("row " + std::to_string(c.number));
    EXPECT_EQ(row.number, c.number);
    EXPECT_TRUE(row.document.Matches(base::LowerAscii(c.document)));
    EXPECT_FALSE(row.document.Matches(base::LowerAscii(c.other)));
    for (std::size_t n : Counts(c.holds)) {
      EXPECT_TRUE(row.rule.Holds(n)) << n << " parameters";
    }
    for (std::size_t n : Counts(c.fails)) {
      EXPECT_FALSE(row.rule.Holds(n)) << n << " parameters";
    }
    EXPECT_EQ(row.when_rule_fails, c.when_fails);
    EXPECT_EQ(row.secret, c.secret);
  }
}

TEST(CommandTableTest, FindsTheRowWhoseSecretsToMask) {
  const std::vector<CommandRow>& table = CommandTable();
  EXPECT_EQ(FindDocumentRow(table, "/auth2.asp")->secret,
            Secret::kPasswordInItem2);
  EXPECT_EQ(FindDocumentRow(table, "/usuario/validar.asp")->secret,
            Secret::kNone);
  EXPECT_EQ(FindDocumentRow(table, "/logo.jpg")->number, 2);
  EXPECT_EQ(FindDocumentRow(table, "/nada"), nullptr);
}

// Runs the table for a GET of `target` and tells what happened:
//   "none"                 no row ran (the default answer stays)
//   "stop N"               row N's failed rule stopped the search
//   "row N (a|b|c)"        row N ran its operation with these arguments
//   "row N unreadable"     row N failed to read or convert an argument
// followed by " => answer" when the answer is not the default one.
std::string Dispatched(const std::string& target) {
  Request request = command::MakeRequest(
      command::RequestPieces{"GET", target, "127.0.0.1", "", "", "", ""});
  std::string lower = base::LowerAscii(request.document);
  CommandContext ctx;
  ctx.request = &request;
  Answer answer;
  answer.SetText("DEFAULT");
  RowCall call(ctx, lower, answer);
  std::string arguments;
  call.SetArgumentTrace(&arguments);
  DispatchTrace trace;
  bool unreadable = false;
  try {
    Dispatch(CommandTable(), call, trace);
  } catch (const ParameterError&) {
    unreadable = true;
  } catch (const std::exception&) {
    // The operation itself failed (not built yet, or no database here).
  }
  std::string out;
  if (trace.stopped_at != 0) {
    out = "stop " + std::to_string(trace.stopped_at);
  } else if (trace.row_run == 0) {
    out = "none";
  } else {
    out = "row " + std::to_string(trace.row_run) +
          (unreadable ? " unreadable" : " (" + arguments + ")");
  }
  if (answer.text() != "DEFAULT") out += " => " + answer.text();
  return out;
}

// The share key of a GET of `target`.
std::string KeyOf(const std::string& target) {
  Request request = command::MakeRequest(
      command::RequestPieces{"GET", target, "127.0.0.1", "", "", "", ""});
  return ShareKey(CommandTable(), base::LowerAscii(request.document), request);
}

TEST(CommandTableTest, OnlyTheLoadsShareRuns) {
  std::vector<int> shareable;
  for (const CommandRow& row : CommandTable())
    if (row.shareable) shareable.push_back(row.number);
  // "/cg.asp" and the six catalogue commands: they only read, and their
  // answers depend on their arguments alone.
  EXPECT_EQ(shareable, (std::vector<int>{33, 47, 48, 49, 50, 51, 52}));
}

TEST(CommandTableTest, ShareKeysAreEqualForIdenticalRequestsOnly) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"/cg.asp?c=4", "/CG.ASP?c=4", true},
      {"/cg.asp?c=4", "/cg.asp?c=5", false},
      {"/cg.asp?c=4", "/cg.asp?d=4", false},  // items as received
      {"/cg.asp?c=4", "/cg.asp?c=4&q", false},  // the query text instead
      {"/cg.asp?c=4&q", "/cg.asp?c=4&q", true},
      {"/cg_produto.asp?p=7", "/cg_produto.asp?p=7", true},
      {"/cg_produto.asp?p=7", "/cg_categoria.asp?p=7", false},
      {"/cg_opcionais2.asp", "/cg_opcionais2.asp?x=1", false},
      // Pieces that run into each other stay apart.
      {"/cg.asp?a%26b=1&c", "/cg.asp?a&b=1%26c", false},
  };
  for (const Case& c : cases) {
    const std::string a = KeyOf(c.a);
    EXPECT_FALSE(a.empty()) << c.a;
    EXPECT_EQ(a == KeyOf(c.b), c.same) << c.a << " / " << c.b;
  }
  // Requests that write, answer files or fail their rule share nothing.
  for (const char* alone :
       {"/hello", "/pedidos.asp?u=1&a=2", "/cg.asp", "/cg.asp?a&b&c",
        "/cg_produto.asp", "/cg.png", "/nada", "/reservas/listar?u=1"}) {
    EXPECT_EQ(KeyOf(alone), "") << alone;
  }
}

TEST(CommandTableTest, DispatchesDocumentsToRowsWithTheirArguments) {
  struct Case {
    const char* target;
    const char* outcome;
  } cases[] = {
      // The inline commands.
      {"/hello", "row 11 () => hello"},
      {"/HELLO", "row 11 () => hello"},
      {"/hello.asp?x=1&y=2", "row 11 () => hello"},
      {"/ol%C3%A1", "row 11 () => hello"},
      {"/OI.HTML", "row 11 () => hello"},
      {"/OL%C3%81", "none"},  // only A to Z are lower-cased
      {"/hello/", "none"},
      {"/", "none"},
      {"/nada.asp?x=1", "none"},
      {"/cadcli_jsoncheck.asp?j=%7B%22a%22%3A1%7D",
       "row 43 (\"{\"a\":1}\") => {\"a\":1}"},
      {"/cadcli_jsoncheck.asp?x", "row 43 (\"\") => "},
      {"/cadcli_jsoncheck.asp", "row 43 unreadable"},
      {"/vendascurvaabc.asp?a=01/01/2018&b=31/01/2018+23:59:59&u=1",
       "row 65 (01/01/2018 00:00:00.000|31/01/2018 23:59:59.000|1) => "
       ".vazio."},
      {"/vendascurvaabc.asp?a=x&b=31/01/2018&u=1", "row 65 () => .vazio."},
      {"/vendascurvaabc.asp?a=01/01/2018&b=31/01/2018&u=x",
       "row 65 () => .vazio."},
      {"/vendascurvaabc.asp?a=01/01/2018", "none"},
      // Positional reading, rules that fall through and rules that stop.
      {"/pedidos.asp?u=1&a=7", "row 16 (1|7)"},
      {"/pedidos.asp?a=1", "none"},
      {"/pedidos.asp?a=1&b=x", "row 16 unreadable"},
      {"/pedidos.asp?1&12", "row 16 unreadable"},
      // The whole-service transfer presets its failure answer before the
      // database is reached.
      {"/transferiratendimento.asp?1&2&3&4",
       "row 21 (1|2|3|4) => {\"status\":\"2\",\"msg\":\"Erro na consulta\"}"},
      {"/transferiratendimento.asp?a=1&2&3&4", "row 21 unreadable"},
      {"/atend_check_status.asp?u=1", "stop 27"},
      {"/atend_check_status.asp?u=1&a=2", "row 27 (1|2|false)"},
      {"/atend_check_status.asp?u=1&a=2&f=Sim", "row 27 (1|2|true)"},
      {"/conta_check_totais.asp?u=1&a=2&f=0", "row 30 (1|2|false)"},
      {"/auth.asp?u=joao&p=123", "row 31 (\"joao\"|\"123\"|false)"},
      {"/auth.asp?u=joao&p=123&f=1", "row 31 (\"joao\"|\"123\"|true)"},
      {"/auth2.asp?u=joao", "stop 32"},
      {"/cg.asp?c=99", "row 33 (99|false) => .outofindex."},
      {"/cg.asp?c=99&x", "row 33 (99|true) => .outofindex."},
      {"/cg.asp", "stop 33"},
      {"/cg.asp?c=x", "row 33 unreadable"},
      {"/conta_env.asp?u=1&a=2", "row 34 (1|2|false)"},
      {"/conta_env.asp?u=1&a=2&f=S&x&y&z", "row 34 (1|2|true)"},
      {"/conta_env.asp?u=1&a=2&f=S", "stop 34"},
      {"/conta_env2.asp?1=1&2=2&3=3&4=4&5=5&6=6", "row 35 (1|2|3|4|5|6|false)"},
      {"/conta_env2.asp?1=1&2=2&3=3&4=4&5=5&6=6&7=y",
       "row 35 (1|2|3|4|5|6|true)"},
      {"/garcon_check_totalvendido.asp?g=5", "row 36 (5|1|false)"},
      {"/garcon_check_totalvendido.asp?g=5&f=S", "row 36 (5|1|true)"},
      {"/garcon_check_totalvendido.asp?g=5&d=7&x=n", "row 36 (5|7|true)"},
      {"/garcon_check_totalvendido.asp", "stop 36"},
      // Files, pictures and queries.
      {"/Imagens/Produtos/10.PNG", "row 1 (\"/Imagens/Produtos/10.PNG\")"},
      {"/logo.jpg", "row 3 ()"},
      {"/imglist.asp?tipo=c",
       "row 4 (\"c\") => {\"DataSetName\":\"ImgCategoriasDataSet\","
       "\"DataSetCount\":0,\"DataSetHeaders\":[\"ProdutoID\",\"DataHora\","
       "\"Bytes\"],\"DataSetValues\":[]}"},
      {"/imglist.asp", "none"},
      {"/img.jpg?tipo=c&id=10",
       "row 5 (\"/img.jpg\"|\"c\"|\"10\"|2) => N&atilde;o existe imagem para "
       "o item<br>\r\n<hr>\r\n<a href=\"/checkcomunicacao\">Voltar</a>"},
      {"/img.png?tipo=p&id=10&exibir=true",
       "row 5 (\"/img.png\"|\"p\"|\"10\"|3) => N&atilde;o existe imagem para "
       "o item<br>\r\n<hr>\r\n<a href=\"/checkcomunicacao\">Voltar</a>"},
      {"/img.bmp?tipo=c", "none"},
      {"/teste.sql?nome=Minha+Consulta",
       "row 6 (\"/teste.sql\"|[1 parameters])"},
      {"/teste.sql%20", "none"},
      {"/consulta_preco.asp?a=1&b=2&c=3", "row 7 (1|2|3)"},
      {"/consulta_preco.asp?a=1&b=2", "none"},
      {"/conta_web.html?u=007&a=2", "row 8 (\"7\"|\"2\")"},
      {"/conta_json.html?u=1&a=-2&x", "row 9 (\"1\"|\"-2\")"},
      // Without a connection of its own the text answers as for a database
      // error.
      {"/consulta_sql.asp?select+*+from+x",
       "row 10 (\"select * from x\") => {\"DataSetName\":\"ConsultaSQL_DataSet\","
       "\"DataSetCount\":\"0\",\"Status\":\"2\",\"DataFieldList\":[]}"},
      // Packs and orders.
      {"/pedi_json.asp?p=%7B%7D", "row 12 (\"p={}\")"},
      {"/transferir.asp?p", "row 13 (\"p\"|210)"},
      {"/pagamento.asp?p=1", "row 14 (\"p=1\")"},
      {"/valida_saldo_atendimento.asp?p=1", "row 15 (\"p=1\")"},
      {"/atendimento/desbloquear.asp?a=3&u=1&g=9", "row 17 (3|1|9)"},
      {"/usuario/validar.asp?p=1", "row 18 (\"p=1\")"},
      {"/exclusao.asp?p", "row 19 (\"p\"|211)"},
      // The device's answer is emptied before the database is reached.
      {"/pedidos/dispositivo.asp?d=abc", "row 20 (\"abc\") => "},
      {"/pedi_env.asp?1=1&2=2&3=3&4=4&q=1,5&o=sem+sal&7=7",
       "row 22 (1|2|3|4|1.5|\"sem sal\"|7)"},
      {"/pedi_env.asp?1=1&2=2&3=3&4=4&q=1.5&o=x&7=7", "row 22 unreadable"},
      {"/pedi_env2.asp?1=1&2=2&3=3&4=4&q=2&o=x&7=7&8=y",
       "row 23 (1|2|3|4|2|\"x\"|7|\"y\")"},
      {"/pedi_env3.asp?1=1&2=2&3=3&4=4&q=2&o=x&7=7&8=y&9=9",
       "row 24 (1|2|3|4|2|\"x\"|7|\"y\"|9)"},
      {"/atend_aberto.asp?u=1&a=7", "row 25 (1|7) => 2"},
      {"/atend_check_perm.asp?u=1&a=7", "row 26 (1|7)"},
      {"/atend_check_itens.asp?u=1&a=7", "row 28 (1|7)"},
      {"/atend_check_total.asp?u=1&a=7", "row 29 (1|7)"},
      // Reports, catalogue, board, clients.
      {"/rpt_totaisdamesa.asp?u=1&a=2", "row 37 (1|2)"},
      {"/rpt_totaisdamesahtml.asp?u=1&a=2", "row 38 (1|2)"},
      {"/rpt_comissaodogarcon.asp?g=3", "row 39 (3)"},
      {"/rpt_comissaodogarconhtml.asp?g=3", "row 40 (3)"},
      {"/rpt_metas.asp?u=1&g=3", "row 41 (1|3)"},
      {"/rpt_metashtml.asp?u=1&g=3", "row 42 (1|3)"},
      {"/configuracoes_relacionamento.asp", "row 44 ()"},
      {"/configuracoes", "row 45 ()"},
      {"/checkcomunicacao", "row 46 ()"},
      {"/cg_produto.asp?p=5", "row 47 (5)"},
      {"/cg_opcionais.asp?p=0", "row 48 (0)"},
      {"/cg_opcionais2.asp", "row 49 ()"},
      {"/cg_observacoes.asp", "row 50 ()"},
      {"/cg_categoria.asp?c=5", "row 51 (5)"},
      {"/cg_composicoes.asp?u=2", "row 52 (2)"},
      {"/cg_questionarios.asp?u=01", "row 53 (\"1\")"},
      {"/questionario_resposta.asp?r=1", "row 54 (\"r=1\")"},
      {"/atendimentosposicao.asp?u=1", "row 55 (\"1\")"},
      {"/atendimentosdisponibilidade.asp?u=1", "row 56 (\"1\")"},
      {"/atendimentosdisponibilidade2.asp?u=1", "row 57 (\"1\")"},
      {"/atendimentosdisponibilidade3.asp?u=1", "row 58 (\"1\")"},
      {"/getcliente.asp?s=Ana+Maria", "row 59 (\"Ana Maria\")"},
      {"/getclientepornome.asp?s=Ana", "row 60 (\"Ana\")"},
      {"/getclienteporendereco.asp?s=Rua", "row 61 (\"Rua\")"},
      {"/getclienteporcpf.asp?s=123", "row 62 (\"123\")"},
      {"/getclienteportelefone.asp?s=99", "row 63 (\"99\")"},
      {"/permissoes.asp?u=joao",
       "row 64 (\"joao\") => {\"DataSetName\":\"Permissoes_DataSet\",\"DataSetCount\":1,"
       "\"DataFieldList\":[],\"P001\":\"False\",\"P002\":\"False\",\"P003\":\"False\","
       "\"P004\":\"False\",\"P005\":\"False\",\"P006\":\"False\",\"P007\":\"False\","
       "\"P008\":\"False\",\"P009\":\"False\",\"P010\":\"False\",\"P011\":\"False\","
       "\"P012\":\"False\",\"P013\":\"False\",\"P014\":\"False\"}"},
      // Reservations: routes, a party size that is not a number.
      {"/reservas/adicionar?u=1&n=2&nome=Ana&f=99&p=x&pr=sim",
       "row 66 (1|2|\"Ana\"|\"99\"|1|true)"},
      {"/reservas/adicionarfutura?u=1&n=2&nome=Ana&f=99&p=4&pr=n&d=25/12/2030+"
       "19:05:00",
       "row 67 (1|2|\"Ana\"|\"99\"|4|false|25/12/2030 19:05:00.000)"},
      {"/reservas/adicionarfutura?u=1&n=2&nome=Ana&f=99&p=x&pr=n&d=25/12/2030",
       "row 67 unreadable"},
      {"/reservas/confirmar?i=1&m=2", "row 68 (1|2)"},
      {"/reservas/cancelar?i=1", "row 69 (1)"},
      {"/reservas/cancelartodas?u=1", "row 70 (1)"},
      {"/reservas/listar/?u=5", "row 71 (5)"},
      {"/RESERVAS/LISTAR?u=5", "row 71 (5)"},
      {"/reservas%5Clistar?u=5", "row 71 (5)"},
      {"/reservas/listar", "none"},
      {"/reservas/listarconfirmadas?u=5", "row 72 (5)"},
      {"/reservas/listarcanceladas?u=5", "row 73 (5)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Dispatched(c.target), c.outcome) << c.target;
  }
}

}  // namespace
}  // namespace varlo::command_table
