#include "catalog/load_sets.h"

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/process_flags.h"
#include "catalog_fixture.h"
#include "command/list_answer.h"
#include "command/result_rows.h"
#include "encoding/dataset_json.h"

namespace varlo::catalog::testing {
namespace {

std::string Empty(std::string_view name) {
  return "{\"DataSetName\":\"" + std::string(name) +
         "\",\"DataSetCount\":0,\"DataFieldList\":[]}";
}

class LoadSetsTest : public CatalogTest {
 protected:
  LoadSetsTest() : CatalogTest("load_sets") {}

  std::string Load(int c, bool query_text = false) {
    command::Answer answer;
    LoadSet(ctx(), c, query_text, answer);
    return answer.text();
  }
  std::filesystem::path ProductFile() const {
    return folder() / std::string(kProductQueryFile);
  }
};

TEST_F(LoadSetsTest, SetNumbersOutsideTheTableAreOutOfIndex) {
  for (int c : {0, 19, -1, 1000}) {
    for (bool query_text : {false, true}) {
      EXPECT_EQ(Load(c, query_text), ".outofindex.") << c << " " << query_text;
    }
  }
  // Nothing is looked at for such a request.
  EXPECT_FALSE(std::filesystem::exists(ProductFile()));
}

TEST_F(LoadSetsTest, JsonSetsAnswerTheirRows) {
  // Rows of sets that list a view without an order are reduced to one.
  Exec(
      "DELETE FROM \"Produtos_Ambientes\" WHERE \"Produto\" = 200;"
      "DELETE FROM \"Produtos_Composições\" WHERE \"Produto2\" <> 201");
  struct Case {
    int c;
    std::string expected;
  };
  const Case cases[] = {
      {7,
       "{\"DataSetName\":\"Categorias_DataSet\",\"DataSetCount\":2,"
       "\"DataFieldList\":["
       "{\"Id\":\"20\",\"Nome\":\"PIZZAS\",\"Apelido\":\"PIZZAS\",\"Cor\":"
       "\"0\",\"Prioridade\":\"5\"},"
       "{\"Id\":\"10\",\"Nome\":\"BEBIDAS\",\"Apelido\":\"BEB\",\"Cor\":"
       "\"255\",\"Prioridade\":\"2\"}]}"},
      {9,
       "{\"DataSetName\":\"Unidades_DataSet\",\"DataSetCount\":2,"
       "\"DataFieldList\":["
       "{\"UnidadeID\":\"1\",\"Nome\":\"MATRIZ\"},{\"UnidadeID\":\"2\","
       "\"Nome\":\"FILIAL\"}]}"},
      {8,
       "{\"DataSetName\":\"Opcionais_DataSet\",\"DataSetCount\":1,"
       "\"DataFieldList\":["
       "{\"Produto\":\"200\",\"Opcional\":\"201\",\"Nome\":\"CALABRESA\","
       "\"Qde\":\"1\",\"UN\":\"UN\"}]}"},
      {13,
       "{\"DataSetName\":\"ProdutoMontagens_DataSet\",\"DataSetCount\":1,"
       "\"DataFieldList\":["
       "{\"ProdutoID\":\"200\",\"ProdutoNome\":\"PIZZA "
       "GRANDE\",\"QtdItensDaComposicao\":\"2\","
       "\"QtdParaFechar\":\"1\"}]}"},
      {14,
       "{\"DataSetName\":\"ProdutoMontagensItens_DataSet\",\"DataSetCount\":1,"
       "\"DataFieldList\":["
       "{\"ProdutoID\":\"200\",\"Produto2ID\":\"201\",\"Produto2Nome\":"
       "\"CALABRESA\"}]}"},
      {15,
       "{\"DataSetName\":\"ProdutoAmbiente_DataSet\",\"DataSetCount\":1,"
       "\"DataFieldList\":["
       "{\"UnidadeID\":\"1\",\"ProdutoID\":\"100\",\"AmbienteID\":\"1\","
       "\"AmbienteNome\":\"SALÃO\"}]}"},
      {16,
       "{\"DataSetName\":\"ProdutoComposicao_DataSet\",\"DataSetCount\":1,"
       "\"DataFieldList\":["
       "{\"CategoriaID\":\"20\",\"CategoriaNome\":\"PIZZAS\",\"ProdutoID\":"
       "\"200\","
       "\"ProdutoNome\":\"PIZZA "
       "GRANDE\",\"SubProdutoID\":\"201\",\"SubProdutoNome\":\"CALABRESA\","
       "\"Preco\":\"55\",\"Fracionavel\":\"True\",\"Partes\":\"2\",\"Tipo\":"
       "\"M\","
       "\"TemMontagem\":\"False\",\"SubProdutoQuantidade\":\"1\","
       "\"AceitaPrecoZero\":\"True\","
       "\"Unidade\":\"1\"}]}"},
      {17,
       "{\"DataSetName\":\"ProdutoTodos_DataSet\",\"DataSetCount\":10,"
       "\"DataFieldList\":["
       "{\"Produto\":\"500\",\"Nome\":\"BORDA "
       "CATUPIRY\"},{\"Produto\":\"201\",\"Nome\":\"CALABRESA\"},"
       "{\"Produto\":\"100\",\"Nome\":\"COCA-COLA "
       "LATA\"},{\"Produto\":\"202\",\"Nome\":\"MUSSARELA\"},"
       "{\"Produto\":\"200\",\"Nome\":\"PIZZA "
       "GRANDE\"},{\"Produto\":\"203\",\"Nome\":\"PORTUGUESA\"},"
       "{\"Produto\":\"400\",\"Nome\":\"PRODUTO "
       "INATIVO\"},{\"Produto\":\"300\",\"Nome\":\"PUDIM\"},"
       "{\"Produto\":\"600\",\"Nome\":\"SO NA FILIAL\"},"
       "{\"Produto\":\"101\",\"Nome\":\"ÁGUA \\\"SEM\\\" GÁS\"}]}"},
      {18,
       "{\"DataSetName\":\"Observacoes_DataSet\",\"DataSetCount\":5,"
       "\"DataFieldList\":["
       "{\"ObservacaoID\":\"2\",\"Texto\":\"BORDA "
       "RECHEADA\",\"ProdutoID\":\"0\"},"
       "{\"ObservacaoID\":\"1\",\"Texto\":\"SEM GELO\",\"ProdutoID\":\"0\"},"
       "{\"ObservacaoID\":\"3\",\"Texto\":\"   \",\"ProdutoID\":\"100\"},"
       "{\"ObservacaoID\":\"1\",\"Texto\":\" sem gelo "
       "\",\"ProdutoID\":\"100\"},"
       "{\"ObservacaoID\":\"2\",\"Texto\":\"Borda "
       "recheada\",\"ProdutoID\":\"200\"}]}"},
      // No stock count is open.
      {10, Empty("BalancosAbertos_DataSet")},
      {11, Empty("BalancosProdutos_DataSet")},
      {12, Empty("BalancosLancamentos_DataSet")},
  };
  for (const Case& c : cases) {
    command::Answer answer;
    LoadSet(ctx(), c.c, false, answer);
    EXPECT_EQ(answer.text(), c.expected) << "c=" << c.c;
    EXPECT_TRUE(answer.is_bytes()) << "c=" << c.c;
  }
}

TEST_F(LoadSetsTest, WaitersSetListsIdNameAndStoredPasswordByName) {
  const std::string answer = Load(6);
  EXPECT_EQ(answer.rfind(
                "{\"DataSetName\":\"Garcons_DataSet\",\"DataSetCount\":4,", 0),
            0u)
      << answer;
  const size_t admin =
      answer.find("{\"Id\":\"1\",\"Nome\":\"ADMIN\",\"Senha\":\"");
  const size_t dartagnan =
      answer.find("{\"Id\":\"14\",\"Nome\":\"D'ARTAGNAN\"");
  const size_t gerente = answer.find("{\"Id\":\"5\",\"Nome\":\"GERENTE\"");
  const size_t joao = answer.find("{\"Id\":\"12\",\"Nome\":\"JOAO\"");
  ASSERT_NE(joao, std::string::npos) << answer;
  EXPECT_LT(admin, dartagnan);
  EXPECT_LT(dartagnan, gerente);
  EXPECT_LT(gerente, joao);
}

TEST_F(LoadSetsTest, TextSetsFollowTheEmptyEnvelopeWithOneLinePerRow) {
  // Unit 2 sells only product 100 from the delivery list.
  Exec(
      "UPDATE \"tb_PALM_Parametro\" SET \"Valor\" = '2' WHERE \"Nome\" = "
      "'Unidade';"
      "UPDATE \"tb_PALM_Parametro\" SET \"Valor\" = 'DELIVERY' WHERE \"Nome\" "
      "= 'PrecoNome';"
      "DELETE FROM \"Fornecedores\" WHERE \"Código\" <> 12");
  EXPECT_EQ(Load(1),
            Empty("Produtos_DataSet") +
                "#00100#COCA-COLA LATA                                    "
                "#0006.50#1#0#00010#\n");
  const std::string stored = Scalar("SELECT \"Senha\" FROM \"Fornecedores\"");
  EXPECT_EQ(Load(3), Empty("Garcons_DataSet") + "#00012#JOAO" +
                         std::string(46, ' ') + "#" + stored +
                         std::string(50 - stored.size(), ' ') + "#\n");
  // A text set without rows answers the envelope alone.
  Exec("DELETE FROM \"Fornecedores\"");
  EXPECT_EQ(Load(3), Empty("Garcons_DataSet"));
}

// Without the stored-password log-in, the waiter sets carry every waiter
// with an empty password: the list's "Senha" is "", the line keeps its
// width with blanks; the query text shown is the one that runs.
TEST_F(LoadSetsTest, WithoutTheStoredPasswordLogInTheWaiterSetsHideThePassword) {
  Exec("DELETE FROM \"Fornecedores\" WHERE \"Código\" <> 12");
  const std::string stored = Scalar("SELECT \"Senha\" FROM \"Fornecedores\"");
  ASSERT_FALSE(stored.empty());
  auto line = [](std::string_view password) {
    return Empty("Garcons_DataSet") + "#00012#JOAO" + std::string(46, ' ') +
           "#" + std::string(password) +
           std::string(50 - password.size(), ' ') + "#\n";
  };
  auto list = [](std::string_view password) {
    return "{\"DataSetName\":\"Garcons_DataSet\",\"DataSetCount\":1,"
           "\"DataFieldList\":[{\"Id\":\"12\",\"Nome\":\"JOAO\",\"Senha\":\"" +
           std::string(password) + "\"}]}";
  };
  struct Case {
    bool stored_password_login;
    std::string set3;
    std::string set6;
  } cases[] = {
      {true, line(stored), list(stored)},
      {false, line(""), list("")},
  };
  for (const Case& c : cases) {
    ctx().stored_password_login = c.stored_password_login;
    EXPECT_EQ(Load(3), c.set3) << c.stored_password_login;
    EXPECT_EQ(Load(6), c.set6) << c.stored_password_login;
    for (int set : {3, 6}) {
      const std::string text = Load(set, true);
      command::Answer answer;
      command::AnswerList(conn(), "Garcons_DataSet", text, {}, answer);
      EXPECT_EQ(answer.text().find(stored) != std::string::npos,
                c.stored_password_login)
          << text;
    }
  }
  // The other sets do not change.
  ctx().stored_password_login = false;
  const std::string categories = Load(7);
  ctx().stored_password_login = true;
  EXPECT_EQ(Load(7), categories);
}

TEST_F(LoadSetsTest, FloorSetsListTheTables) {
  // A floor of two tables.
  Exec("DELETE FROM \"Atendimentos\" WHERE \"Atendimento\" IN (3, 50)");
  EXPECT_EQ(Load(2), Empty("Atendimentos_DataSet") +
                         "#00001#00001#0#\n#00001#00002#1#\n");
  EXPECT_EQ(Load(5),
            "{\"DataSetName\":\"Atendimentos_DataSet\",\"DataSetCount\":2,"
            "\"DataFieldList\":["
            "{\"Unidade\":\"1\",\"Atendimento\":\"1\",\"CheckIn\":\"False\","
            "\"Ambiente\":\"1\","
            "\"Vendedor\":\"12\"},"
            "{\"Unidade\":\"1\",\"Atendimento\":\"2\",\"CheckIn\":\"True\","
            "\"Ambiente\":\"1\","
            "\"Vendedor\":\"0\"}]}");
}

TEST_F(LoadSetsTest, ProductSetListsAssembledProductsOnce) {
  const std::string expected =
      "{\"DataSetName\":\"Produtos_DataSet\",\"DataSetCount\":7,"
      "\"DataFieldList\":["
      "{\"Produto\":\"100\",\"Nome\":\"COCA-COLA "
      "LATA\",\"Preco\":\"6,5\",\"Comissionado\":\"True\","
      "\"Fracionado\":\"False\",\"Categoria\":\"10\",\"Montagem\":\"0\"},"
      "{\"Produto\":\"101\",\"Nome\":\"ÁGUA \\\"SEM\\\" "
      "GÁS\",\"Preco\":\"0\",\"Comissionado\":\"False\","
      "\"Fracionado\":\"False\",\"Categoria\":\"10\",\"Montagem\":\"0\"},"
      "{\"Produto\":\"200\",\"Nome\":\"PIZZA "
      "GRANDE\",\"Preco\":\"50\",\"Comissionado\":\"False\","
      "\"Fracionado\":\"True\",\"Categoria\":\"20\",\"Montagem\":\"1\"},"
      "{\"Produto\":\"201\",\"Nome\":\"CALABRESA\",\"Preco\":\"0\","
      "\"Comissionado\":\"False\","
      "\"Fracionado\":\"True\",\"Categoria\":\"20\",\"Montagem\":\"0\"},"
      "{\"Produto\":\"202\",\"Nome\":\"MUSSARELA\",\"Preco\":\"0\","
      "\"Comissionado\":\"False\","
      "\"Fracionado\":\"True\",\"Categoria\":\"20\",\"Montagem\":\"0\"},"
      "{\"Produto\":\"203\",\"Nome\":\"PORTUGUESA\",\"Preco\":\"0\","
      "\"Comissionado\":\"False\","
      "\"Fracionado\":\"True\",\"Categoria\":\"20\",\"Montagem\":\"0\"},"
      "{\"Produto\":\"500\",\"Nome\":\"BORDA "
      "CATUPIRY\",\"Preco\":\"9\",\"Comissionado\":\"False\","
      "\"Fracionado\":\"False\",\"Categoria\":\"20\",\"Montagem\":\"0\"}]}";
  EXPECT_EQ(Load(4), expected);
}

TEST_F(LoadSetsTest,
       ProductPricesComeFromTheUnitListWhenThePriceFunctionExists) {
  base::SetPriceFunctionAvailable(true);
  const std::string answer = Load(4);
  EXPECT_NE(
      answer.find(
          "{\"Produto\":\"100\",\"Nome\":\"COCA-COLA LATA\",\"Preco\":\"9\","),
      std::string::npos)
      << answer;
  EXPECT_NE(
      answer.find(
          "{\"Produto\":\"200\",\"Nome\":\"PIZZA GRANDE\",\"Preco\":\"60\","),
      std::string::npos);
  EXPECT_NE(answer.find("{\"Produto\":\"101\",\"Nome\":\"ÁGUA \\\"SEM\\\" "
                        "GÁS\",\"Preco\":\"0\","),
            std::string::npos);
}

TEST_F(LoadSetsTest, ProductQueryFileIsWrittenOnceAndThenRuled) {
  const std::string first = Load(4);
  ASSERT_TRUE(std::filesystem::exists(ProductFile()));
  const std::string text = ReadFile(ProductFile());
  EXPECT_EQ(text.rfind(std::string(kProductQueryComment) + "\r\n", 0), 0u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  // The file's query is the one that ran.
  EXPECT_EQ(encoding::DataSetToJson("Produtos_DataSet",
                                    command::ResultRows(conn().Exec(text))),
            first);

  // The installer's edit rules the next loads.
  {
    std::ofstream out(ProductFile(), std::ios::trunc);
    out << "-- minha carga\nSELECT 1 AS \"Produto\", 'X' AS \"Nome\"";
  }
  EXPECT_EQ(Load(4),
            "{\"DataSetName\":\"Produtos_DataSet\",\"DataSetCount\":1,"
            "\"DataFieldList\":["
            "{\"Produto\":\"1\",\"Nome\":\"X\"}]}");
  EXPECT_EQ(Load(4, true),
            "-- minha carga\nSELECT 1 AS \"Produto\", 'X' AS \"Nome\"");
}

TEST_F(LoadSetsTest,
       ProductQueryFileIsFoundWithoutRegardToCaseAndInTheOldCodePage) {
  {
    std::ofstream out(folder() / "VW_PALM_CG_PRODUTOS.SQL", std::ios::binary);
    out << "-- CARGA \xC9 NOSSA\r\nSELECT 'A\xC7' AS \"Nome\"";  // Windows-1252
  }
  EXPECT_EQ(Load(4, true), "-- CARGA É NOSSA\r\nSELECT 'AÇ' AS \"Nome\"");
  EXPECT_EQ(Load(4),
            "{\"DataSetName\":\"Produtos_DataSet\",\"DataSetCount\":1,"
            "\"DataFieldList\":["
            "{\"Nome\":\"AÇ\"}]}");
  EXPECT_FALSE(std::filesystem::exists(ProductFile()));
}

TEST_F(LoadSetsTest, EveryLoadLeavesTheProductQueryFile) {
  Load(9);
  EXPECT_TRUE(std::filesystem::exists(ProductFile()));
}

// Loads that run side by side and find the file missing: each reads the
// built-in query or the whole file, never a part of it, and nothing is
// left beside the file.
TEST_F(LoadSetsTest, LoadsSideBySideReadTheProductQueryWhole) {
  std::vector<std::string> queries(8);
  {
    std::vector<std::jthread> loads;
    for (std::string& query : queries) {
      loads.emplace_back(
          [&] { query = ProductLoadQuery(folder(), /*price=*/false); });
    }
  }
  const std::string file = ReadFile(ProductFile());
  for (const std::string& query : queries) {
    EXPECT_TRUE(query == BuiltInProductQuery(false) || query == file) << query;
  }
  std::vector<std::filesystem::path> entries;
  for (const auto& entry : std::filesystem::directory_iterator(folder()))
    entries.push_back(entry.path());
  EXPECT_EQ(entries, std::vector<std::filesystem::path>{ProductFile()});
}

TEST_F(LoadSetsTest, QueryTextSwitchAnswersTheQueryNotItsRows) {
  const std::string text = Load(7, true);
  EXPECT_EQ(text.find("DataSetName"), std::string::npos) << text;
  EXPECT_NE(text.find("FROM dbo.\"vw_PALM_Categorias\""), std::string::npos)
      << text;
  // It is the query the set runs.
  EXPECT_EQ(encoding::DataSetToJson("Categorias_DataSet",
                                    command::ResultRows(conn().Exec(text))),
            Load(7));
  // The text needs no database.
  ctx().conn = nullptr;
  EXPECT_EQ(Load(7, true), text);
  // Set 4's text is the whole product query file, left by the loads above.
  EXPECT_EQ(Load(4, true), ReadFile(ProductFile()));
}

TEST_F(LoadSetsTest, FailuresLeaveTheSetsEmptyEnvelope) {
  {
    std::ofstream out(ProductFile());
    out << "SELECT * FROM tabela_que_nao_existe";
  }
  command::Answer answer;
  EXPECT_THROW(LoadSet(ctx(), 4, false, answer), db::SqlError);
  EXPECT_EQ(answer.text(), Empty("Produtos_DataSet"));

  // A product query file that cannot be written fails every set.
  conn().ExecScript("ROLLBACK; BEGIN");
  std::filesystem::remove(ProductFile());
  std::filesystem::create_symlink("/nonexistent-folder/x.sql", ProductFile());
  EXPECT_THROW(LoadSet(ctx(), 9, false, answer), std::runtime_error);
  EXPECT_EQ(answer.text(), Empty("Unidades_DataSet"));
}

TEST_F(LoadSetsTest, SetNamesFollowTheTable) {
  EXPECT_EQ(LoadSetName(1), "Produtos_DataSet");
  EXPECT_EQ(LoadSetName(16), "ProdutoComposicao_DataSet");
  EXPECT_EQ(LoadSetName(18), "Observacoes_DataSet");
  EXPECT_EQ(LoadSetName(0), "");
  EXPECT_EQ(LoadSetName(19), "");
}

}  // namespace
}  // namespace varlo::catalog::testing
