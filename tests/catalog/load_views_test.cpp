// The load views and price functions the schema script installs.
#include <string>
#include <vector>

#include "catalog_fixture.h"
#include "schema/schema_text.h"

namespace varlo::catalog::testing {
namespace {

class LoadViewsTest : public CatalogTest {
 protected:
  LoadViewsTest() : CatalogTest("load_views") {}

  // Every row of `sql`, columns joined by "|", rows by "\n".
  std::string Rows(std::string_view sql) {
    const db::Result r = conn().Exec(sql);
    std::string out;
    for (int row = 0; row < r.Rows(); ++row) {
      if (row > 0) out += '\n';
      for (int c = 0; c < r.Columns(); ++c) {
        if (c > 0) out += '|';
        out += r.IsNull(row, c) ? "NULL" : std::string(r.Text(row, c));
      }
    }
    return out;
  }
};

TEST_F(LoadViewsTest, LocalUnitReadsTheUnitParameter) {
  struct Case {
    const char* setup;
    const char* expected;
  };
  const Case cases[] = {
      {"DELETE FROM \"tb_PALM_Parametro\" WHERE \"Nome\" = 'Unidade'", "1"},
      {"UPDATE \"tb_PALM_Parametro\" SET \"Valor\" = '3' WHERE \"Nome\" = "
       "'Unidade'",
       "3"},
      {"UPDATE \"tb_PALM_Parametro\" SET \"Valor\" = ' 2 ' WHERE \"Nome\" = "
       "'Unidade'",
       "2"},
      {"UPDATE \"tb_PALM_Parametro\" SET \"Valor\" = 'x' WHERE \"Nome\" = "
       "'Unidade'",
       "1"},
  };
  for (const Case& c : cases) {
    Exec("SAVEPOINT s");
    Exec(c.setup);
    EXPECT_EQ(Scalar("SELECT \"GetUnidadeLocal\"()"), c.expected) << c.setup;
    Exec("ROLLBACK TO SAVEPOINT s");
  }
}

TEST_F(LoadViewsTest, PriceOfAProductInAList) {
  struct Case {
    const char* call;
    const char* expected;
  };
  const Case cases[] = {
      {"\"fn_GetPrecoDeVenda\"(100, 1)", "7.0000"},
      {"\"fn_GetPrecoDeVenda\"(100, 0)", "7.0000"},  // list 0 reads list 1
      {"\"fn_GetPrecoDeVenda\"(100, NULL)", "7.0000"},
      {"\"fn_GetPrecoDeVenda\"(100, 2)", "9.0000"},
      {"\"fn_GetPrecoDeVenda\"(101, 2)", ""},  // no price in that list
      {"\"fn_GetPrecoDeVenda\"(100::smallint, 2::bigint)", "9.0000"},
      // Unit 1 serves mostly modality 17, whose list is 2.
      {"\"fn_GetPrecoDeVenda_PorUnidade\"(100, 1)", "9.0000"},
      {"\"fn_GetPrecoDeVenda_PorUnidade\"(101, 1)", ""},
      // Unit 2 has no services: list 1.
      {"\"fn_GetPrecoDeVenda_PorUnidade\"(100, 2)", "7.0000"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Scalar("SELECT " + std::string(c.call)), c.expected) << c.call;
}

TEST_F(LoadViewsTest, UnitListFollowsTheMostUsedModality) {
  // One statement asking for several units gets each unit's own list.
  EXPECT_EQ(
      Scalar("SELECT concat_ws('|', \"fn_GetPrecoDeVenda_PorUnidade\"(100, 1), "
             "\"fn_GetPrecoDeVenda_PorUnidade\"(100, 2), "
             "\"fn_GetPrecoDeVenda_PorUnidade\"(100, 1))"),
      "9.0000|7.0000|9.0000");
  // Two more delivery services make delivery (list 1) the most used.
  Exec(
      "INSERT INTO \"Atendimentos\" (\"Unidade\", \"Atendimento\", "
      "\"Modalidade\") "
      "VALUES (1, 51, 22), (1, 52, 22), (1, 53, 22)");
  EXPECT_EQ(Scalar("SELECT \"fn_GetPrecoDeVenda_PorUnidade\"(100, 1)"),
            "7.0000");
  // The most used modality without a list row falls back to list 1.
  Exec("DELETE FROM \"UnidadesModalidades\" WHERE \"ModalidadeID\" = 22");
  EXPECT_EQ(Scalar("SELECT \"fn_GetPrecoDeVenda_PorUnidade\"(100, 1)"),
            "7.0000");
}

TEST_F(LoadViewsTest, SellableProductsWithTheirOldTextLine) {
  EXPECT_EQ(
      Rows("SELECT \"Produto\", \"Preco\", \"Montagem\", \"Linha\" "
           "FROM \"vw_PALM_Cg_Produtos\" ORDER BY 1, 2"),
      "100|7.0000|0|#00100#COCA-COLA LATA                                    "
      "#0006.50#1#0#00010#\n"
      "101|4.5000|0|#00101#ÁGUA \"SEM\" GÁS                                    "
      "#0004.50#0#0#00010#\n"
      "200|55.0000|1|#00200#PIZZA GRANDE                                      "
      "#0050.00#0#1#00020#\n"
      "200|55.0000|1|#00200#PIZZA GRANDE                                      "
      "#0050.00#0#1#00020#\n"
      "200|55.0000|1|#00200#PIZZA GRANDE                                      "
      "#0050.00#0#1#00020#\n"
      "201|0.0000|0|#00201#CALABRESA                                         "
      "#0000.00#0#1#00020#\n"
      "202|0.0000|0|#00202#MUSSARELA                                         "
      "#0000.00#0#1#00020#\n"
      "203|0.0000|0|#00203#PORTUGUESA                                        "
      "#0000.00#0#1#00020#\n"
      "500|8.0000|0|#00500#BORDA CATUPIRY                                    "
      "#0009.00#0#0#00020#");
}

TEST_F(LoadViewsTest, ProductLineFieldsAtTheirLimits) {
  Exec(
      "UPDATE \"Produtos\" SET \"Descrição\" = repeat('X', 60), "
      "\"PreçoDeVenda\" = 12345.678 WHERE \"Código\" = 100");
  EXPECT_EQ(Scalar("SELECT \"Linha\" FROM \"vw_PALM_Cg_Produtos\" WHERE "
                   "\"Produto\" = 100"),
            "#00100#" + std::string(50, 'X') + "#0012346#1#0#00010#");
  Exec(
      "UPDATE \"Produtos\" SET \"PreçoDeVenda\" = 9999.995 WHERE \"Código\" = "
      "100");
  EXPECT_EQ(Scalar("SELECT \"Linha\" FROM \"vw_PALM_Cg_Produtos\" WHERE "
                   "\"Produto\" = 100"),
            "#00100#" + std::string(50, 'X') + "#0010000#1#0#00010#");
}

TEST_F(LoadViewsTest, ProductsOutsideTheLocalUnitOrListAreNotSellable) {
  EXPECT_EQ(
      Rows("SELECT \"Produto\", \"DispVenda\" FROM "
           "\"vw_PALM_Cg_Produtos_Todos\" "
           "ORDER BY 1"),
      "100|1\n101|1\n200|1\n201|1\n202|1\n203|1\n300|0\n400|0\n500|1\n600|0");
  // Inactive in the local unit.
  Exec(
      "UPDATE \"Produtos_Unidades\" SET \"Ativo\" = false WHERE \"Produto\" = "
      "101");
  EXPECT_EQ(Scalar("SELECT count(*) FROM \"vw_PALM_Cg_Produtos\" WHERE "
                   "\"Produto\" = 101"),
            "0");
  EXPECT_EQ(Scalar("SELECT \"DispVenda\" FROM \"vw_PALM_Cg_Produtos_Todos\" "
                   "WHERE \"Produto\" = 101"),
            "0");
  // Another price list name empties the sellable list.
  Exec(
      "UPDATE \"tb_PALM_Parametro\" SET \"Valor\" = 'delivery' WHERE \"Nome\" "
      "= 'PrecoNome'");
  EXPECT_EQ(Rows("SELECT \"Produto\", \"Preco\" FROM \"vw_PALM_Cg_Produtos\" "
                 "ORDER BY 1"),
            "100|7.0000\n200|55.0000\n200|55.0000\n200|55.0000");
  Exec(
      "UPDATE \"tb_PALM_Parametro\" SET \"Valor\" = '2' WHERE \"Nome\" = "
      "'Unidade'");
  EXPECT_EQ(Rows("SELECT \"Produto\" FROM \"vw_PALM_Cg_Produtos\""), "100");
  EXPECT_EQ(Scalar("SELECT \"DispVenda\" FROM \"vw_PALM_Cg_Produtos_Todos\" "
                   "WHERE \"Produto\" = 200"),
            "0");
}

TEST_F(LoadViewsTest, PricesJoinedAsAWholeAreThePricesOneByOne) {
  // Every product's price, "code=price" by code, as one text.
  const auto one_by_one = [this](const std::string& price) {
    return Scalar("SELECT string_agg(p.\"Código\" || '=' || COALESCE(" +
                  price +
                  "::text, '-'), ',' ORDER BY p.\"Código\") "
                  "FROM \"Produtos\" p");
  };
  const auto joined = [this](const std::string& prices) {
    return Scalar(
        "SELECT string_agg(p.\"Código\" || '=' || COALESCE(x.\"Preco\"::text, "
        "'-'), ',' ORDER BY p.\"Código\") FROM \"Produtos\" p LEFT JOIN " +
        prices + " x ON x.\"ProdutoID\" = p.\"Código\"");
  };
  const auto compare = [&](const std::string& why) {
    for (const char* list : {"1", "2", "0", "NULL", "7"}) {
      EXPECT_EQ(
          joined("\"fn_PALM_PrecosDaLista\"(" + std::string(list) + ")"),
          one_by_one("\"fn_GetPrecoDeVenda\"(p.\"Código\", " +
                     std::string(list) + ")"))
          << why << ", list " << list;
    }
    for (const char* unit : {"1", "2", "3", "NULL"}) {
      EXPECT_EQ(
          joined("\"fn_PALM_PrecosDaUnidade\"(" + std::string(unit) + ")"),
          one_by_one("\"fn_GetPrecoDeVenda_PorUnidade\"(p.\"Código\", " +
                     std::string(unit) + ")"))
          << why << ", unit " << unit;
    }
  };
  compare("as loaded");
  EXPECT_EQ(joined("\"fn_PALM_PrecosDaUnidade\"(1)"),
            "100=9.0000,101=-,200=60.0000,201=-,202=-,203=-,300=-,400=-,"
            "500=-,600=-");
  // A unit whose modality names list 0 sells by list 1.
  Exec("UPDATE \"UnidadesModalidades\" SET \"PrecoID\" = 0 "
       "WHERE \"ModalidadeID\" = 17");
  compare("list 0");
  EXPECT_EQ(joined("\"fn_PALM_PrecosDaUnidade\"(1)"),
            one_by_one("\"fn_GetPrecoDeVenda\"(p.\"Código\", 1)"));
}

TEST_F(LoadViewsTest, CarriedProductQueryAnswersTheRowsOfThePriceOneByOne) {
  std::string carried;
  for (const db::CarriedFile& file : db::CarriedSupportFiles())
    if (file.name == "vw_PALM_Cg_Produtos.sql") carried = file.text;
  ASSERT_FALSE(carried.empty());
  // The query as first carried, which asked for the price row by row.
  const std::string one_by_one =
      "SELECT DISTINCT p.\"ProdutoID\" AS \"Produto\", p.\"Descricao\" AS "
      "\"Nome\", COALESCE(\"fn_GetPrecoDeVenda_PorUnidade\"(p.\"ProdutoID\", "
      "\"GetUnidadeLocal\"()), 0) AS \"Preco\", COALESCE(p.\"Comissionado\", "
      "false) AS \"Comissionado\", COALESCE(p.\"Fracionado\", false) AS "
      "\"Fracionado\", p.\"CategoriaID\" AS \"Categoria\", CASE WHEN EXISTS "
      "(SELECT 1 FROM \"vw_PALM_Cg_ProdutoTipoMontagem\" m WHERE "
      "m.\"ProdutoID\" = p.\"ProdutoID\") THEN 1 ELSE 0 END AS \"Montagem\" "
      "FROM \"vwProdutos\" p JOIN \"vwProdutosUnidades\" pu ON "
      "pu.\"ProdutoID\" = p.\"ProdutoID\" WHERE p.\"Disponivel\" AND "
      "p.\"Ativo\" AND pu.\"Ativo\" AND pu.\"UnidadeID\" = "
      "\"GetUnidadeLocal\"() ORDER BY p.\"ProdutoID\"";
  const std::string expected = Rows(one_by_one);
  EXPECT_NE(expected.find("100|COCA-COLA LATA|9.0000|"), std::string::npos)
      << expected;
  EXPECT_EQ(Rows(carried), expected);
  Exec("UPDATE \"tb_PALM_Parametro\" SET \"Valor\" = '2' "
       "WHERE \"Nome\" = 'Unidade'");
  EXPECT_EQ(Rows(carried), Rows(one_by_one));
}

TEST_F(LoadViewsTest, AssembledProductsAndTheirParts) {
  EXPECT_EQ(Rows("SELECT * FROM \"vw_PALM_Cg_ProdutoTipoMontagem\" ORDER BY 3"),
            "200|PIZZA GRANDE|201|CALABRESA|2|1.0000\n"
            "200|PIZZA GRANDE|202|MUSSARELA|2|1.0000\n"
            "200|PIZZA GRANDE|203|PORTUGUESA|2|1.0000");
  // A part taken from stock by itself is no assembly part.
  Exec(
      "UPDATE \"Produtos_Composições\" SET \"Baixar\" = true WHERE "
      "\"Produto2\" = 202");
  EXPECT_EQ(Scalar("SELECT count(*) FROM \"vw_PALM_Cg_ProdutoTipoMontagem\""),
            "2");
}

TEST_F(LoadViewsTest, CompositionsOfProducts) {
  EXPECT_EQ(
      Rows("SELECT * FROM \"vw_PALM_Cg_Produtos_Composicoes\" ORDER BY 3, 5"),
      "20|PIZZAS|100|COCA-COLA LATA|500|BORDA "
      "CATUPIRY|7.0000|f|1|O|f|0.0000|f|1\n"
      "20|PIZZAS|200|PIZZA GRANDE|201|CALABRESA|55.0000|t|2|M|f|1.0000|t|1\n"
      "20|PIZZAS|200|PIZZA GRANDE|202|MUSSARELA|55.0000|t|2|M|f|1.0000|t|1\n"
      "20|PIZZAS|200|PIZZA GRANDE|203|PORTUGUESA|55.0000|t|2|M|f|1.0000|t|1\n"
      "0|OUTROS|200|PIZZA GRANDE|500|BORDA "
      "CATUPIRY|55.0000|f|2|A|f|2.0000|f|1");
}

TEST_F(LoadViewsTest, OptionalItemsRoomsAndCategories) {
  EXPECT_EQ(Rows("SELECT * FROM \"vw_PALM_Cg_Opcionais\" ORDER BY 1, 2"),
            "200|201|CALABRESA|1.0000|UN\n"
            "200|202|MUSSARELA|1.0000|UN\n"
            "200|203|PORTUGUESA|1.0000|UN\n"
            "200|500|BORDA CATUPIRY|2.0000|PORÇÃO");
  EXPECT_EQ(Rows("SELECT * FROM \"vw_PALM_Cg_AmbientesProdutos\" ORDER BY 2"),
            "1|100|1|SALÃO\n1|200|2|COZINHA");
  EXPECT_EQ(Rows("SELECT * FROM \"vw_PALM_Categorias\" ORDER BY 1"),
            "10|BEBIDAS|BEB|255|2\n20|PIZZAS|PIZZAS|0|5");
}

TEST_F(LoadViewsTest, WaitersAreAdminAndActiveSellers) {
  EXPECT_EQ(
      Rows(
          "SELECT \"Código\", \"Nome\" FROM \"vw_PALM_Cg_Garcons\" ORDER BY 1"),
      "1|ADMIN\n5|GERENTE\n12|JOAO\n14|D'ARTAGNAN");
  const std::string stored = Scalar("SELECT \"CriptoStr255\"('1234', '')");
  const std::string name = "JOAO";
  EXPECT_EQ(
      Scalar(
          "SELECT \"Linha\" FROM \"vw_PALM_Cg_Garcons\" WHERE \"Código\" = 12"),
      "#00012#" + name + std::string(50 - name.size(), ' ') + "#" + stored +
          std::string(50 - stored.size(), ' ') + "#");
  Exec(
      "UPDATE \"Fornecedores\" SET \"Senha\" = NULL, \"Nome\" = 'admin' WHERE "
      "\"Código\" = 1");
  EXPECT_EQ(
      Scalar(
          "SELECT \"Linha\" FROM \"vw_PALM_Cg_Garcons\" WHERE \"Código\" = 1"),
      "#00001#admin" + std::string(45, ' ') + "#" + std::string(50, ' ') + "#");
}

TEST_F(LoadViewsTest, ClientsAsTheHandheldsSearchThem) {
  EXPECT_EQ(
      Rows("SELECT * FROM \"vw_PALM_Cg_Clientes\" ORDER BY 1"),
      "1|JOAO DA SILVA|12345678901|11999998998|"
      "Rua A 10 / COMPL. AP 1 / BAIRRO CENTRO / PTO.REF. <N/I>|A\n"
      "2|MARIA JOAO|00123456789|1133339981|NULL|B\n"
      "3|JOSE SILVA|00000000000|99800000|"
      "RUA BELA 0 / COMPL. <N/I> / BAIRRO <N/I> / PTO.REF. PERTO DO BANCO|C");
}

}  // namespace
}  // namespace varlo::catalog::testing
