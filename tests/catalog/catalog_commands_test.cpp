// The catalogue lookups, through their rows of the command table.
#include <string>

#include "catalog/load_sets.h"
#include "catalog_fixture.h"
#include "base/process_flags.h"

namespace varlo::catalog::testing {
namespace {

std::string Empty(std::string_view name) {
  return "{\"DataSetName\":\"" + std::string(name) +
         "\",\"DataSetCount\":0,\"DataFieldList\":[]}";
}

// The product rows of the fixture as the product commands answer them.
constexpr std::string_view kCoca =
    "{\"Produto\":\"100\",\"Nome\":\"COCA-COLA LATA\",\"Preco\":\"6,5\","
    "\"Comissionado\":\"True\",\"Fracionado\":\"False\",\"Categoria\":\"10\"}";
constexpr std::string_view kAgua =
    "{\"Produto\":\"101\",\"Nome\":\"ÁGUA \\\"SEM\\\" GÁS\",\"Preco\":\"0\","
    "\"Comissionado\":\"False\",\"Fracionado\":\"False\",\"Categoria\":\"10\"}";
constexpr std::string_view kFilial =
    "{\"Produto\":\"600\",\"Nome\":\"SO NA FILIAL\",\"Preco\":\"3\","
    "\"Comissionado\":\"False\",\"Fracionado\":\"False\",\"Categoria\":\"10\"}";

std::string Products(int count, std::string_view rows) {
  return "{\"DataSetName\":\"Produtos_DataSet\",\"DataSetCount\":" +
         std::to_string(count) + ",\"DataFieldList\":[" + std::string(rows) +
         "]}";
}

class CatalogCommandsTest : public CatalogTest {
 protected:
  CatalogCommandsTest() : CatalogTest("commands") {}
};

TEST_F(CatalogCommandsTest, ProductAndCategoryLoads) {
  struct Case {
    const char* what;
    const char* target;
    std::string expected;
  };
  const Case cases[] = {
      {"one product", "/cg_produto.asp?produto=100", Products(1, kCoca)},
      // Not available, or not active: nothing.
      {"unavailable", "/cg_produto.asp?produto=300", Empty("Produtos_DataSet")},
      {"inactive", "/cg_produto.asp?produto=400", Empty("Produtos_DataSet")},
      // Without the local unit's filter of load set 4.
      {"other unit's product", "/cg_produto.asp?produto=600",
       Products(1, kFilial)},
      {"a category", "/cg_categoria.asp?categoria=10",
       Products(3, std::string(kCoca) + "," + std::string(kAgua) + "," +
                       std::string(kFilial))},
      {"category without products", "/cg_categoria.asp?categoria=50",
       Empty("Produtos_DataSet")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Request(c.target), c.expected) << c.what;
  }
}

TEST_F(CatalogCommandsTest, ZeroMeansEveryAvailableActiveProduct) {
  const std::string all = Request("/cg_categoria.asp?categoria=0");
  EXPECT_EQ(
      all.rfind("{\"DataSetName\":\"Produtos_DataSet\",\"DataSetCount\":8,", 0),
      0u)
      << all;
  EXPECT_EQ(Request("/cg_produto.asp?produto=0"), all);
}

TEST_F(CatalogCommandsTest,
       ProductPriceFromTheUnitListWhenThePriceFunctionExists) {
  base::SetPriceFunctionAvailable(true);
  EXPECT_EQ(
      Request("/cg_produto.asp?produto=100"),
      Products(
          1,
          "{\"Produto\":\"100\",\"Nome\":\"COCA-COLA LATA\",\"Preco\":\"9\","
          "\"Comissionado\":\"True\",\"Fracionado\":\"False\","
          "\"Categoria\":\"10\"}"));
}

TEST_F(CatalogCommandsTest, OptionalItems) {
  Exec("DELETE FROM \"Produtos_Composições\" WHERE \"Produto2\" IN (202, 203)");
  const std::string of_pizza =
      "{\"DataSetName\":\"Opcionais_DataSet\",\"DataSetCount\":2,"
      "\"DataFieldList\":["
      "{\"Produto\":\"200\",\"Opcional\":\"500\",\"Nome\":\"BORDA "
      "CATUPIRY\",\"Qde\":\"2\","
      "\"UN\":\"PORÇÃO\"},"
      "{\"Produto\":\"200\",\"Opcional\":\"201\",\"Nome\":\"CALABRESA\","
      "\"Qde\":\"1\","
      "\"UN\":\"UN\"}]}";
  EXPECT_EQ(Request("/cg_opcionais.asp?produto=200"),
            of_pizza);
  EXPECT_EQ(Request("/cg_opcionais.asp?produto=0"),
            of_pizza);
  EXPECT_EQ(Request("/cg_opcionais.asp?produto=100"),
            Empty("Opcionais_DataSet"));
  EXPECT_EQ(Request("/cg_opcionais2.asp"),
            "{\"DataSetName\":\"Opcionais_DataSet\",\"DataSetCount\":2,"
            "\"DataFieldList\":["
            "{\"Produto\":\"200\",\"ProdutoOpcional\":\"201\",\"Qde\":\"1\","
            "\"UN\":\"UN\"},"
            "{\"Produto\":\"200\",\"ProdutoOpcional\":\"500\",\"Qde\":\"2\","
            "\"UN\":\"PORÇÃO\"}]}");
}

TEST_F(CatalogCommandsTest, ObservationsAreLoadSetEighteen) {
  command::Answer set;
  LoadSet(ctx(), 18, false, set);
  EXPECT_EQ(Request("/cg_observacoes.asp"),
            set.text());
  EXPECT_EQ(
      set.text().rfind(
          "{\"DataSetName\":\"Observacoes_DataSet\",\"DataSetCount\":5,", 0),
      0u);
}

TEST_F(CatalogCommandsTest, CompositionsOfAUnitByProductCategoryAndPart) {
  Exec("DELETE FROM \"Produtos_Composições\" WHERE \"Produto2\" IN (202, 203)");
  EXPECT_EQ(Request("/cg_composicoes.asp?unidade=1"),
            "{\"DataSetName\":\"ProdutosComposicoes_DataSet\",\"DataSetCount\":"
            "3,\"DataFieldList\":["
            "{\"CategoriaID\":\"20\",\"CategoriaNome\":\"PIZZAS\","
            "\"ProdutoID\":\"100\","
            "\"ProdutoNome\":\"COCA-COLA LATA\",\"SubProdutoID\":\"500\","
            "\"SubProdutoNome\":\"BORDA "
            "CATUPIRY\",\"Preco\":\"7\",\"Fracionavel\":\"False\","
            "\"Partes\":\"1\",\"Tipo\":\"O\",\"TemMontagem\":\"False\","
            "\"SubProdutoQuantidade\":\"0\","
            "\"AceitaPrecoZero\":\"False\",\"Unidade\":\"1\"},"
            "{\"CategoriaID\":\"0\",\"CategoriaNome\":\"OUTROS\",\"ProdutoID\":"
            "\"200\","
            "\"ProdutoNome\":\"PIZZA GRANDE\",\"SubProdutoID\":\"500\","
            "\"SubProdutoNome\":\"BORDA "
            "CATUPIRY\",\"Preco\":\"55\",\"Fracionavel\":\"False\","
            "\"Partes\":\"2\",\"Tipo\":\"A\",\"TemMontagem\":\"False\","
            "\"SubProdutoQuantidade\":\"2\","
            "\"AceitaPrecoZero\":\"False\",\"Unidade\":\"1\"},"
            "{\"CategoriaID\":\"20\",\"CategoriaNome\":\"PIZZAS\","
            "\"ProdutoID\":\"200\","
            "\"ProdutoNome\":\"PIZZA GRANDE\",\"SubProdutoID\":\"201\","
            "\"SubProdutoNome\":\"CALABRESA\",\"Preco\":\"55\",\"Fracionavel\":"
            "\"True\","
            "\"Partes\":\"2\",\"Tipo\":\"M\",\"TemMontagem\":\"False\","
            "\"SubProdutoQuantidade\":\"1\","
            "\"AceitaPrecoZero\":\"True\",\"Unidade\":\"1\"}]}");
  EXPECT_EQ(Request("/cg_composicoes.asp?unidade=2"),
            Empty("ProdutosComposicoes_DataSet"));
}

TEST_F(CatalogCommandsTest, DatabaseErrorLeavesTheEmptyEnvelope) {
  Exec("DROP VIEW \"vw_PALM_Cg_Opcionais\" CASCADE");
  EXPECT_EQ(Request("/cg_opcionais2.asp"), Empty("Opcionais_DataSet"));
}

}  // namespace
}  // namespace varlo::catalog::testing
