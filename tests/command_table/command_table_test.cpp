#include "command_table/command_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "base/text.h"
#include "command_table/command_reference.h"
#include "command_table/table_test_support.h"
#include "support/test_db.h"
#include "support/test_util.h"

namespace varlo::command_table {
namespace {

using testing::ArgumentsText;
using testing::RecordingTable;

// A document each row must not answer: near misses of its own.
const struct {
  int number;
  const char* other;
} kNearMisses[] = {
    {1, "/x.pngx"},
    {2, "/foto.jpeg"},
    {3, "/logo.jpg/"},
    {4, "/imglist"},
    {5, "/img.gif"},
    {6, "/teste.sql "},
    {7, "/consulta_preco"},
    {8, "/conta_web.htm"},
    {9, "/conta_json"},
    {10, "/consulta_sql"},
    {11, "/hello/"},
    {12, "/pedi_json"},
    {13, "/transferir"},
    {14, "/pagamento"},
    {15, "/valida_saldo.asp"},
    {16, "/pedidos.asp/"},
    {17, "/desbloquear.asp"},
    {18, "/validar.asp"},
    {19, "/exclusao"},
    {20, "/pedidos/dispositivo"},
    {21, "/transferir_atendimento.asp"},
    {22, "/pedi_env1.asp"},
    {23, "/pedi_env02.asp"},
    {24, "/pedi_env4.asp"},
    {25, "/atend_aberto"},
    {26, "/atend_check_perm"},
    {27, "/atend_check_status"},
    {28, "/atend_check_itens"},
    {29, "/atend_check_total"},
    {30, "/conta_check_totais"},
    {31, "/auth"},
    {32, "/auth2"},
    {33, "/cg"},
    {34, "/conta_env"},
    {35, "/conta_env2"},
    {36, "/garcon_check_totalvendido"},
    {37, "/rpt_totaisdamesa"},
    {38, "/rpt_totaisdamesahtml"},
    {39, "/rpt_comissaodogarcon"},
    {40, "/rpt_comissaodogarconhtml"},
    {41, "/rpt_metas"},
    {42, "/rpt_metashtml"},
    {43, "/cadcli_jsoncheck"},
    {44, "/configuracoes_relacionamento"},
    {45, "/configuracoes/"},
    {46, "/checkcomunicacao.asp"},
    {47, "/cg_produto"},
    {48, "/cg_opcionais"},
    {49, "/cg_opcionais2"},
    {50, "/cg_observacoes"},
    {51, "/cg_categoria"},
    {52, "/cg_composicoes"},
    {53, "/cg_questionarios"},
    {54, "/questionario_resposta"},
    {55, "/atendimentosposicao"},
    {56, "/atendimentosdisponibilidade"},
    {57, "/atendimentosdisponibilidade2"},
    {58, "/atendimentosdisponibilidade3"},
    {59, "/getcliente"},
    {60, "/getclientepornome"},
    {61, "/getclienteporendereco"},
    {62, "/getclienteporcpf"},
    {63, "/getclienteportelefone"},
    {64, "/permissoes"},
    {65, "/vendascurvaabc"},
    {66, "/reservas/adicionar/x"},
    {67, "/reservas//adicionarfutura"},
    {68, "/reservas/confirmar//"},
    {69, "/reservas/cancela"},
    {70, "/reservas/cancelar_todas"},
    {71, "/reservas/listar.asp"},
    {72, "/reservas/listarconfirmada"},
    {73, "/reservas/listar/canceladas"},
};

// What the table did with one request.
struct Outcome {
  int row_run = 0;
  int stopped_at = 0;
  bool called = false;     // the operation ran
  bool unreadable = false;  // an argument did not convert
  std::string arguments;   // those that reached the operation
  std::string answer;      // "DEFAULT" when the row left it
};

// Runs `target` (a GET, path and query as sent) through the table whose
// operations tell their arguments, with fresh program and current folders
// and no database.
Outcome RunThroughTable(const std::string& target) {
  varlo::testing::TempDir program;
  varlo::testing::TempDir current;
  varlo::testing::InFolder here(current.path());
  Outcome outcome;
  const std::vector<CommandRow> table =
      RecordingTable([&](int, const std::vector<Argument>& arguments) {
        outcome.called = true;
        outcome.arguments = ArgumentsText(arguments);
      });
  const command::Request request = command::MakeRequest(
      command::RequestPieces{"GET", target, "127.0.0.1", "", "", "", ""});
  CommandContext ctx;
  ctx.request = &request;
  ctx.program_folder = program.path();
  Answer answer;
  answer.SetText("DEFAULT");
  DispatchTrace trace;
  try {
    Dispatch(table, base::LowerAscii(request.document), ctx, answer, trace);
  } catch (const command::ParameterError&) {
    outcome.unreadable = !outcome.called;
  } catch (const std::exception&) {
    // The operation itself failed (no database here).
  }
  outcome.row_run = trace.row_run;
  outcome.stopped_at = trace.stopped_at;
  outcome.answer = answer.text();
  return outcome;
}

// The outcome as one line:
//   "none"                 no row ran (the default answer stays)
//   "stop N"               row N's failed rule stopped the search
//   "row N (a|b|c)"        row N ran its operation with these arguments
//   "row N unreadable"     row N failed to read or convert an argument
// followed by " => answer" when the answer is not the default one.
std::string Dispatched(const std::string& target) {
  const Outcome o = RunThroughTable(target);
  std::string out;
  if (o.stopped_at != 0) {
    out = "stop " + std::to_string(o.stopped_at);
  } else if (o.row_run == 0) {
    out = "none";
  } else {
    out = "row " + std::to_string(o.row_run) +
          (o.unreadable ? " unreadable" : " (" + o.arguments + ")");
  }
  if (o.answer != "DEFAULT") out += " => " + o.answer;
  return out;
}

// A document as a request line carries it: blanks percent-encoded.
std::string Target(const std::string& document) {
  std::string target;
  for (char c : document) target += c == ' ' ? std::string("%20") : std::string(1, c);
  return target;
}

// `n` items "1=1&2=1..." as a query string ("" for none).
std::string Items(std::size_t n) {
  std::string query;
  for (std::size_t k = 1; k <= n; ++k) {
    query += (k == 1 ? "?" : "&") + std::to_string(k) + "=1";
  }
  return query;
}

// The smallest item count the row's rule accepts.
std::size_t AcceptedCount(const CommandRow& row) {
  std::size_t n = 0;
  while (!row.rule.Holds(n)) ++n;
  return n;
}

// Documents that the row's test must take: its literals in capitals, as a
// file name for a suffix, and as a route with backslashes and a final "/".
std::vector<std::string> DocumentsOf(const CommandRow& row) {
  std::vector<std::string> documents;
  for (std::string_view literal : row.document.literals) {
    const std::string upper = base::UpperAscii(literal);
    switch (row.document.kind) {
      case DocumentTest::Kind::kExact:
        documents.push_back(upper);
        break;
      case DocumentTest::Kind::kTrimmedSuffix:
        documents.push_back(" /Pasta/Arquivo" + upper + " ");
        break;
      case DocumentTest::Kind::kSuffix:
        documents.push_back("/Pasta/Arquivo" + upper);
        break;
      case DocumentTest::Kind::kRoute: {
        std::string route = upper + "/";
        std::replace(route.begin(), route.end(), '/', '\\');
        documents.push_back(upper);
        documents.push_back(route);
        break;
      }
    }
  }
  return documents;
}

TEST(CommandTableTest, RowsAreNumberedInTableOrder) {
  const std::vector<CommandRow>& table = CommandTable();
  ASSERT_EQ(table.size(), 73u);
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].number, static_cast<int>(i + 1));
  }
  ASSERT_EQ(std::size(kNearMisses), table.size());
}

TEST(CommandTableTest, EachRowTakesItsOwnDocumentsAndNotTheirNearMisses) {
  const std::vector<CommandRow>& table = CommandTable();
  for (const CommandRow& row : table) {
    SCOPED_TRACE("row " + std::to_string(row.number));
    for (const std::string& document : DocumentsOf(row)) {
      EXPECT_TRUE(row.document.Matches(base::LowerAscii(document)))
          << document;
    }
  }
  for (const auto& miss : kNearMisses) {
    EXPECT_FALSE(table[static_cast<std::size_t>(miss.number - 1)]
                     .document.Matches(base::LowerAscii(miss.other)))
        << "row " << miss.number << ": " << miss.other;
  }
}

// With an item count its rule accepts, a request for a row's document runs
// that row (the file rows before it find no such file and decline); with a
// count it refuses, the request stops at the row or passes it by.
TEST(CommandTableTest, TheRowOfADocumentRunsWhenItsRuleHolds) {
  for (const CommandRow& row : CommandTable()) {
    const std::string document = DocumentsOf(row).front();
    SCOPED_TRACE("row " + std::to_string(row.number) + " " + document);
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{2},
                          std::size_t{3}, std::size_t{6}, std::size_t{8},
                          std::size_t{9}, std::size_t{70}}) {
      const Outcome o = RunThroughTable(Target(document) + Items(n));
      if (row.rule.Holds(n)) {
        EXPECT_EQ(o.row_run, row.number) << n << " items";
      } else if (row.when_rule_fails == WhenRuleFails::kStatusPage) {
        EXPECT_EQ(o.stopped_at, row.number) << n << " items";
        EXPECT_EQ(o.answer, "DEFAULT");
      } else {
        EXPECT_NE(o.row_run, row.number) << n << " items";
        EXPECT_EQ(o.answer, "DEFAULT");
      }
    }
  }
}

TEST(CommandTableTest, ItemRulesReadAsCounts) {
  EXPECT_EQ(ParameterRule::Any().Describe(), "any number");
  EXPECT_EQ(ParameterRule::Exactly(2).Describe(), "exactly 2");
  EXPECT_EQ(ParameterRule::OneOf({2, 6}).Describe(), "2 or 6");
  EXPECT_EQ(ParameterRule::OneOf({1, 2, 3}).Describe(), "1, 2 or 3");
  EXPECT_EQ(ParameterRule::MoreThan(5).Describe(), "6 or more");
  EXPECT_FALSE(ParameterRule::MoreThan(5).Holds(5));
  EXPECT_TRUE(ParameterRule::MoreThan(5).Holds(200));
  EXPECT_FALSE(ParameterRule::Exactly(2).Holds(66));
}

TEST(CommandTableTest, OnlyThePasswordsOfTheLogInsAreMasked) {
  const std::vector<CommandRow>& table = CommandTable();
  const command::Dispatcher dispatcher = TableDispatcher();
  std::vector<int> masked;
  for (const CommandRow& row : table) {
    if (row.secret != Secret::kNone) masked.push_back(row.number);
    // The log masks what the first row of the document says, whatever the
    // item count.
    const std::string document = base::LowerAscii(DocumentsOf(row).front());
    EXPECT_EQ(dispatcher.secret_of(document),
              FindDocumentRow(table, document)->secret)
        << document;
  }
  EXPECT_EQ(masked, (std::vector<int>{31, 32}));
  EXPECT_EQ(dispatcher.secret_of("/auth.asp"), Secret::kPasswordInItem2);
  EXPECT_EQ(FindDocumentRow(table, "/logo.jpg")->number, 2);
  EXPECT_EQ(FindDocumentRow(table, "/nada"), nullptr);
  EXPECT_EQ(dispatcher.secret_of("/nada"), Secret::kNone);
}

TEST(CommandTableTest, OnlyTheLoadsShareRunsAndTheyOnlyRead) {
  std::vector<int> shareable;
  std::vector<int> ad_hoc;
  for (const CommandRow& row : CommandTable()) {
    if (row.shareable) {
      shareable.push_back(row.number);
      EXPECT_EQ(row.lane, Lane::kRead) << "row " << row.number;
    }
    if (row.lane == Lane::kAdHoc) ad_hoc.push_back(row.number);
  }
  // "/cg.asp" and the six catalogue commands: they only read, and their
  // answers depend on their arguments alone.
  EXPECT_EQ(shareable, (std::vector<int>{33, 47, 48, 49, 50, 51, 52}));
  // The stored query files and the SQL text: query texts the program did
  // not write.
  EXPECT_EQ(ad_hoc, (std::vector<int>{6, 10}));
}

TEST(CommandTableTest, ARequestRunsInTheLaneOfTheRowThatTakesIt) {
  const command::Dispatcher dispatcher = TableDispatcher();
  const auto lane = [&](const std::string& target) {
    const command::Request request = command::MakeRequest(
        command::RequestPieces{"GET", target, "127.0.0.1", "", "", "", ""});
    return dispatcher.lane_of(base::LowerAscii(request.document), request);
  };
  for (const CommandRow& row : CommandTable()) {
    // Documents a file row takes first run in its lane.
    const std::string document = DocumentsOf(row).front();
    const command::Request probe = command::MakeRequest(
        command::RequestPieces{"GET", Target(document), "", "", "", "", ""});
    const CommandRow* first =
        RowFor(CommandTable(), base::LowerAscii(probe.document),
               AcceptedCount(row));
    ASSERT_NE(first, nullptr) << document;
    EXPECT_EQ(lane(Target(document) + Items(AcceptedCount(row))), first->lane)
        << "row " << row.number;
  }
  const struct {
    const char* target;
    Lane lane;
  } cases[] = {
      {"/cg.asp?c=4", Lane::kRead},
      {"/pedidos.asp?u=1&a=2", Lane::kRead},
      {"/consulta_sql.asp?select+1", Lane::kAdHoc},
      {"/consultas/teste.sql", Lane::kAdHoc},
      {"/pedi_json.asp?p", Lane::kWrite},
      // A rule that fails, a document no row takes: the write lane.
      {"/cg.asp", Lane::kWrite},
      {"/pedidos.asp?u=1", Lane::kWrite},
      {"/nada", Lane::kWrite},
      // The file row takes a ".png" document before the picture row.
      {"/img.png?tipo=c&id=1", Lane::kWrite},
  };
  for (const auto& c : cases) EXPECT_EQ(lane(c.target), c.lane) << c.target;
}

// The share key of a GET of `target`.
std::string KeyOf(const std::string& target) {
  command::Request request = command::MakeRequest(
      command::RequestPieces{"GET", target, "127.0.0.1", "", "", "", ""});
  return ShareKey(CommandTable(), base::LowerAscii(request.document), request);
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
      {"/cg_produto.asp?p=5", "row 47 (0|5)"},
      {"/cg_opcionais.asp?p=0", "row 48 (0)"},
      {"/cg_opcionais2.asp", "row 49 ()"},
      {"/cg_observacoes.asp", "row 50 ()"},
      {"/cg_categoria.asp?c=5", "row 51 (5|0)"},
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

// The reference of each command: its documents, the masked item and its
// lane, from the row itself.
TEST(CommandTableTest, TheReferenceDescribesEveryCommand) {
  const std::string reference = CommandReference();
  for (const CommandRow& row : CommandTable()) {
    const std::string heading = "\n## " + std::to_string(row.number) + ". ";
    const std::size_t at = reference.find(heading);
    ASSERT_NE(at, std::string::npos) << heading;
    const std::size_t end = reference.find("\n## ", at + 1);
    const std::string section = reference.substr(at, end - at);
    SCOPED_TRACE(section);
    for (std::string_view literal : row.document.literals) {
      EXPECT_NE(section.find("`" + std::string(literal) + "`"),
                std::string::npos);
    }
    EXPECT_NE(section.find(std::string(row.answers)), std::string::npos);
    const char* lane = row.lane == Lane::kRead    ? "- Lane: read\n"
                       : row.lane == Lane::kAdHoc ? "- Lane: ad-hoc\n"
                                                  : "- Lane: write\n";
    EXPECT_NE(section.find(lane), std::string::npos);
    EXPECT_EQ(section.find("item 2 is written as `***`") != std::string::npos,
              row.secret == Secret::kPasswordInItem2);
  }
  // Each argument a device sends is named with its item.
  const std::size_t auth = reference.find("\n## 36. ");
  EXPECT_NE(reference.find("  - waiter: integer, item 1\n", auth),
            std::string::npos);
  EXPECT_NE(reference.find("  - days: with 3 items: integer, item 2; "
                           "otherwise: 1\n",
                           auth),
            std::string::npos);
}

}  // namespace
}  // namespace varlo::command_table
