// Every command that is built runs once against what ships: the stand-in
// point-of-sale database, the demo restaurant and the schema script the
// program carries. A command that fails, logs a complaint or leaves the
// default answer fails this test, so an object the schema script should
// carry and does not (or a statement that does not run on it) shows here
// before a handheld meets it.
//
// A command of the read lane runs as that lane runs it, in a read-only
// transaction: one that writes to the database fails here, and one that
// writes a file is caught too.
//
// Each feature adds a sample request for each of its commands; a row of the
// table that has no sample must be listed in kNotBuiltYet.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/process_flags.h"
#include "base/text.h"
#include "catalog/load_sets.h"
#include "command/answer.h"
#include "command/command_context.h"
#include "command/request.h"
#include "command_table/command_table.h"
#include "database/pg.h"
#include "support/schema_db.h"
#include "support/test_db.h"
#include "support/test_util.h"

namespace varlo::command_table {
namespace {

// One request of a handheld: the target as sent (query string encoded),
// for a form post its body, and its Host header.
struct Sample {
  int row;
  std::string target;
  std::string body = "";
  std::string host = "localhost:8682";
};

// The files the file commands' samples read: pictures in the program folder
// and a stored query in the current folder.
void PutSampleFiles(const std::filesystem::path& program_folder,
                    const std::filesystem::path& current_folder) {
  for (const char* picture : {"Imagens/Produtos/101.png",
                              "Imagens/Categorias/1.png", "Fotos/prato.jpg"}) {
    std::filesystem::create_directories(
        (program_folder / picture).parent_path());
    varlo::testing::WriteAll(program_folder / picture, "picture");
  }
  varlo::testing::WriteAll(
      current_folder / "consulta.sql",
      "SELECT \"Código\", \"Descrição\" FROM \"Categorias\" ORDER BY 1");
  // The bill page's customer logo.
  varlo::testing::WriteAll(current_folder / "System.ini",
                           "[LogoCliente]\r\nArquivo=logo_cliente.png\r\n");
  varlo::testing::WriteAll(current_folder / "logo_cliente.png", "picture");
}

// The query string of one pack sent as the only (nameless) parameter.
std::string PackQuery(std::string_view pack) {
  std::string out = "?";
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : pack) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// An order of two lines, the first with two flavours of a pizza.
constexpr char kOrderPack[] =
    "{\"DataSetName\":\"Pedidos_DataSet\",\"DataSetCount\":2,"
    "\"DataFieldList\":[{\"UniqueID\":\"6f9d1c2a-4b3e-4d5f-8a7b-"
    "1c2d3e4f5a60\",\"Unidade\":\"1\",\"Atendimento\":\"3\",\"Garcon\":"
    "\"11\",\"Produto\":\"612\",\"Quantidade\":\"1\",\"Observacoes\":"
    "\"\",\"Localizacao\":\"1\",\"Cliente\":\"0\",\"DeviceID\":\"TAB-01\","
    "\"Itens\":[{\"ProdutoID\":\"602\",\"Quantidade\":\"0.5\",\"Tipo\":"
    "\"S\"},{\"ProdutoID\":\"605\",\"Quantidade\":\"0.5\",\"Tipo\":\"S\"}]},"
    "{\"UniqueID\":\"6f9d1c2a-4b3e-4d5f-8a7b-1c2d3e4f5a61\",\"Unidade\":"
    "\"1\",\"Atendimento\":\"3\",\"Garcon\":\"11\",\"Produto\":\"801\","
    "\"Quantidade\":\"2\",\"Observacoes\":\"bem gelado\",\"Localizacao\":"
    "\"2\",\"Cliente\":\"0\",\"Itens\":[]}]}";

std::vector<Sample> Samples() {
  return {
      {1, "/Imagens/Produtos/101.PNG"},
      {2, "/fotos/prato.jpg"},
      {3, "/logo.jpg"},
      {2, "/logo.jpg"},
      {4, "/imglist.asp?tipo=c"},
      {4, "/imglist.asp?tipo=p"},
      {5, "/img.png?tipo=p&id=101"},
      {5, "/img.png?tipo=p&id=101&exibir=true"},
      {5, "/img.png?tipo=c&id=1&exibir=true"},
      {5, "/img.jpg?tipo=c&id=99"},
      {6, "/consulta.sql?nome=Minha%20Consulta"},
      {7, "/consulta_preco.asp?u=1&a=1&p=101"},
      {10, "/consulta_sql.asp?select%20*%20from%20%22Produtos%22"},
      {11, "/hello"},
      {13, "/transferir.asp" +
               PackQuery("{\"DataSetName\":\"Transferir_DataSet\","
                         "\"DataSetCount\":1,\"DataFieldList\":[{"
                         "\"UniqueID\":\"9b2f6c1e-4d3a-4f5b-8c7d-1e2f3a4b5c6d\","
                         "\"Unidade\":\"1\",\"Atendimento\":\"3\","
                         "\"AtendimentoDestino\":\"4\",\"Usuario\":\"11\","
                         "\"Imprimir\":true,\"PedidosID\":[{\"Id\":10012}],"
                         "\"PedidoProdutosID\":[{\"Id\":302,\"Quantidade\":1}]"
                         "}]}")},
      {14, "/pagamento.asp" +
               PackQuery("{\"DataSetName\":\"Pagamento_DataSet\","
                         "\"DataSetCount\":1,\"DataFieldList\":[{"
                         "\"Unidade\":\"1\",\"Atendimento\":\"3\","
                         "\"TipoIntegradora\":\"STONE\","
                         "\"CodTipoFormaPagamento\":\"2\",\"NumParcelas\":"
                         "\"2\",\"ValorPago\":\"50,00\",\"Bandeira\":"
                         "\"VISA\",\"MaskNumCartao\":\"411111******1111\","
                         "\"Nsu\":\"000123456789\"}]}")},
      {15, "/valida_saldo_atendimento.asp" +
               PackQuery("{\"DataSetName\":\"Saldo_DataSet\","
                         "\"DataSetCount\":1,\"DataFieldList\":[{"
                         "\"Unidade\":1,\"Atendimento\":3,"
                         "\"ValorAPagar\":\"25,00\"}]}")},
      {17, "/atendimento/desbloquear.asp?a=8&u=1&usuario=2"},
      {18, "/usuario/validar.asp" +
               PackQuery("{\"DataSetName\":\"Validar_DataSet\","
                         "\"DataSetCount\":1,\"DataFieldList\":[{\"Usuario\":"
                         "2,\"Senha\":\"gerente\",\"Chave\":\"CANCELAR_ITEM\"}"
                         "]}")},
      {8, "/conta_web.html?u=1&a=10"},
      {8, "/conta_web.html?u=1&a=4"},
      {9, "/conta_json.html?u=1&a=7"},
      {12, "/pedi_json.asp" + PackQuery(kOrderPack)},
      {16, "/pedidos.asp?u=1&a=5"},
      {19, "/exclusao.asp" +
               PackQuery("{\"DataSetName\":\"Exclusao_DataSet\","
                         "\"DataSetCount\":1,\"DataFieldList\":[{"
                         "\"UniqueID\":\"3c4d5e6f-7a8b-4c9d-8e0f-1a2b3c4d5e6f\","
                         "\"Unidade\":\"1\",\"Atendimento\":\"5\","
                         "\"Usuario\":\"11\",\"PedidoID\":\"10021\","
                         "\"Imprimir\":false,\"PedidosID\":[],"
                         "\"PedidoProdutosID\":[{\"Id\":705,\"quantidade\":"
                         "\"1\",\"observacao\":\"PEDIDO ERRADO\"}]}]}")},
      {20, "/pedidos/dispositivo.asp?device=TAB-JOAO"},
      {21, "/transferiratendimento.asp?1&12&10&6"},
      {22, "/pedi_env.asp?u=1&a=3&g=11&p=101&q=2&o=1%7Csem+gelo&l=1"},
      {23, "/pedi_env2.asp?u=1&a=19&g=16&p=311&q=1&o=&l=0&op=1208"},
      {24, "/pedi_env3.asp?u=2&a=9&g=14&p=701&q=0,5&o=x&l=2&op=&c=7"},
      {25, "/atend_aberto.asp?u=1&a=3"},
      {26, "/atend_check_perm.asp?u=1&a=3"},
      {27, "/atend_check_status.asp?u=1&a=8"},
      {27, "/atend_check_status.asp?u=1&a=3&json=S"},
      {28, "/atend_check_itens.asp?u=1&a=5"},
      {29, "/atend_check_total.asp?u=1&a=10"},
      {30, "/conta_check_totais.asp?u=2&a=2"},
      {30, "/conta_check_totais.asp?u=1&a=7&json=1"},
      {31, "/auth.asp?u=JOAO&s=1111"},
      {32, "/auth2.asp?u=JOAO&s=1111"},
      {33, "/cg.asp?c=1"},
      {33, "/cg.asp?c=2"},
      {33, "/cg.asp?c=3"},
      {33, "/cg.asp?c=4"},
      {33, "/cg.asp?c=5"},
      {33, "/cg.asp?c=6"},
      {33, "/cg.asp?c=7"},
      {33, "/cg.asp?c=8"},
      {33, "/cg.asp?c=9"},
      {33, "/cg.asp?c=10"},
      {33, "/cg.asp?c=11"},
      {34, "/conta_env.asp?u=1&a=3"},
      {34, "/conta_env.asp?u=1&a=7&j=1&x&y&z"},
      {35, "/conta_env2.asp?u=1&a=12&g=15&h=2&m=3&c=0&j=S"},
      {36, "/garcon_check_totalvendido.asp?g=11"},
      {36, "/garcon_check_totalvendido.asp?g=12&j=sim"},
      {36, "/garcon_check_totalvendido.asp?g=15&d=7&x=1"},
      {37, "/rpt_totaisdamesa.asp?u=1&m=7"},
      {37, "/rpt_totaisdamesa.asp?u=1&m=1"},
      {38, "/rpt_totaisdamesahtml.asp?u=1&m=12"},
      {39, "/rpt_comissaodogarcon.asp?g=12"},
      {40, "/rpt_comissaodogarconhtml.asp?g=12"},
      {41, "/rpt_metas.asp?u=1&g=11"},
      {42, "/rpt_metashtml.asp?u=2&g=13"},
      {43, "/cadcli_jsoncheck.asp?d=ok"},
      {44, "/configuracoes_relacionamento.asp"},
      {45, "/configuracoes"},
      {46, "/checkcomunicacao", "", "127.0.0.1:8682"},
      {47, "/cg_produto.asp?p=101"},
      {48, "/cg_opcionais.asp?p=0"},
      {49, "/cg_opcionais2.asp"},
      {50, "/cg_observacoes.asp"},
      {51, "/cg_categoria.asp?c=1"},
      {52, "/cg_composicoes.asp?u=1"},
      {53, "/cg_questionarios.asp?u=2"},
      {54,
       "/questionario_resposta.asp" +
           PackQuery("{\"Cliente\":{\"Id\":\"12345678909\",\"IdTipo\":"
                     "\"1\",\"Nome\":\"Ana\",\"Telefone\":\"11 99999-0000\","
                     "\"Email\":\"ana@email.com.br\",\"AceitaContato\":"
                     "\"S\",\"Mesa\":\"3\"},\"DataFieldDetail\":[{"
                     "\"QuestionarioId\":\"1\",\"QuestaoId\":\"1\","
                     "\"Resposta\":\"BOM\"}]}")},
      {55, "/atendimentosposicao.asp?u=1"},
      {56, "/atendimentosdisponibilidade.asp?u=1"},
      {57, "/atendimentosdisponibilidade2.asp?u=2"},
      {58, "/atendimentosdisponibilidade3.asp?u=1"},
      {59, "/getcliente.asp?t=SILVA"},
      {60, "/getclientepornome.asp?t=SILVA"},
      {61, "/getclienteporendereco.asp?t=RUA"},
      {62, "/getclienteporcpf.asp?t=123"},
      {63, "/getclienteportelefone.asp?t=99"},
      {64, "/permissoes.asp?u=11"},
      {65, "/vendascurvaabc.asp?i=01/01/2000&f=31/12/2099&u=0"},
      {66, "/reservas/adicionar?u=2&n=1&nome=Ana&f=11+99999-0000&p=4&pr=n"},
      {67,
       "/reservas/adicionarfutura?u=2&n=1&nome=Bia&f=11+98888-0000&p=2&"
       "pr=s&d=25/12/2099+20:30"},
      {68, "/reservas/confirmar?i=100000&m=5"},
      {69, "/reservas/cancelar?i=100001"},
      {70, "/reservas/cancelartodas?u=2"},
      {71, "/reservas/listar?u=0"},
      {72, "/reservas/listarconfirmadas?u=0"},
      {73, "/reservas/listarcanceladas?u=0"},
  };
}

// Rows whose commands are still to be built. Remove a row from here when
// its command is built, and add its samples above.
const std::set<int> kNotBuiltYet = {};

// Every file below the folders, with its size and last change.
std::map<std::filesystem::path,
         std::pair<std::uintmax_t, std::filesystem::file_time_type>>
FilesIn(const std::vector<std::filesystem::path>& folders) {
  std::map<std::filesystem::path,
           std::pair<std::uintmax_t, std::filesystem::file_time_type>>
      files;
  for (const std::filesystem::path& folder : folders) {
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(folder)) {
      if (entry.is_regular_file())
        files[entry.path()] = {entry.file_size(), entry.last_write_time()};
    }
  }
  return files;
}

class EveryCommandTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    conn_ = new db::Connection(varlo::testing::CreateSchemaTestDatabase(
        "t_command_table_every_command", /*demo=*/true));
  }
  static void TearDownTestSuite() {
    delete conn_;
    conn_ = nullptr;
  }
  static db::Connection* conn_;
};
db::Connection* EveryCommandTest::conn_ = nullptr;

TEST_F(EveryCommandTest, EveryRowIsBuiltOrListedAsNotBuiltYet) {
  std::set<int> sampled;
  for (const Sample& s : Samples()) sampled.insert(s.row);
  for (const CommandRow& row : CommandTable()) {
    const bool listed = kNotBuiltYet.count(row.number) != 0;
    EXPECT_NE(sampled.count(row.number) != 0, listed)
        << "row " << row.number
        << (listed ? " has samples but is listed as not built"
                   : " has no sample request");
  }
}

TEST_F(EveryCommandTest, EachBuiltCommandRunsCleanOnTheDemo) {
  varlo::testing::TempDir program_folder;
  varlo::testing::TempDir current_folder;
  varlo::testing::InFolder here(current_folder.path());
  PutSampleFiles(program_folder.path(), current_folder.path());
  base::SetPriceFunctionAvailable(true);
  const command::Dispatcher dispatcher = TableDispatcher();
  for (const Sample& sample : Samples()) {
    SCOPED_TRACE(sample.target);
    varlo::testing::LogCapture log;
    const command::Request request = command::MakeRequest(
        {sample.body.empty() ? "GET" : "POST", sample.target, "127.0.0.1",
         "smoke", sample.host,
         sample.body.empty() ? "" : "application/x-www-form-urlencoded",
         sample.body});
    command::CommandContext ctx;
    ctx.conn = conn_;
    ctx.program_folder = program_folder.path();
    ctx.request = &request;
    command::Answer answer;
    answer.SetText("DEFAULT");
    const std::string lower = base::LowerAscii(request.document);
    const bool read_lane =
        dispatcher.lane_of(lower, request) == command::Lane::kRead;
    const auto files_before =
        FilesIn({program_folder.path(), current_folder.path()});
    if (read_lane) {
      conn_->Exec(
          "START TRANSACTION ISOLATION LEVEL REPEATABLE READ READ ONLY");
    }
    int row = 0;
    try {
      dispatcher.run(lower, ctx, answer, &row);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "failed: " << e.what();
    }
    EXPECT_EQ(row, sample.row);
    EXPECT_TRUE(answer.file() ? std::filesystem::is_regular_file(*answer.file())
                              : answer.text() != "DEFAULT")
        << "the command left no answer";
    EXPECT_EQ(log.Lines(), std::vector<std::string>())
        << "the command complained in the program log";
    if (read_lane) {
      EXPECT_TRUE(conn_->InTransaction()) << "the read lane's transaction ended";
      conn_->Exec("ROLLBACK");
      auto files_after =
          FilesIn({program_folder.path(), current_folder.path()});
      // The loads create the product query file when it is missing (whole,
      // so that a load running at the same time reads all of it or none).
      const std::filesystem::path product_file =
          current_folder.path() / catalog::kProductQueryFile;
      if (files_before.count(product_file) == 0) files_after.erase(product_file);
      EXPECT_EQ(files_after, files_before) << "a command of the read lane "
                                              "wrote a file";
    }
    EXPECT_FALSE(conn_->InTransaction()) << "a transaction was left open";
  }
}

}  // namespace
}  // namespace varlo::command_table
