// The restaurant's loop end to end, on the program itself over loopback
// HTTP and the demo restaurant: a handheld logs in, loads its data, orders
// on a free table; the demo's point of sale applies the queue (the SQL its
// loop runs every second); the handheld then sees the lines on the table
// check, the bill and the table board, moves one line to another table,
// takes part of the bill by card and sees the balance fall.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "base/text.h"
#include "console/loopback_http.h"
#include "database/pg.h"
#include "encoding/json_value.h"
#include "support/private_cluster.h"
#include "support/schema_db.h"
#include "support/test_db.h"
#include "support/test_util.h"

namespace varlo::orders {
namespace {

namespace fs = std::filesystem;
using varlo::testing::EndProgramCopies;
using varlo::testing::FreePort;
using varlo::testing::ReadAll;
using varlo::testing::RunToEnd;
using varlo::testing::SendHttp;
using varlo::testing::TempDir;
using varlo::testing::WaitUntil;

constexpr char kDatabase[] = "t_orders_restaurant_loop";

// A pack of the standard layout holding `records`.
std::string Pack(const std::string& records) {
  return "{\"DataSetName\":\"Handheld_DataSet\",\"DataSetCount\":1,"
         "\"DataFieldList\":[" +
         records + "]}";
}

// A decimal written with "," (as the answers write them) as a number.
double Amount(std::string_view text) {
  return std::stod(base::ReplaceText(std::string(text), ",", "."));
}

class RestaurantLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    conninfo_ = varlo::testing::CreateSchemaTestDatabase(kDatabase, true);
    // The point of sale writes its own tables, which the server's role may
    // not: it runs as the cluster's superuser, as the demo's loop does.
    pos_ = std::make_unique<db::Connection>(
        varlo::testing::AdminConninfo(kDatabase));
    const std::string senha(
        pos_->Exec("SELECT \"Senha\" FROM dbo.\"Fornecedores\" "
                   "WHERE \"Nome\" = 'ADMIN'")
            .Text(0, 0));
    port_ = FreePort();
    std::ofstream(home_.path() / "System.ini")
        << "[ADOConnection]\r\nConnectionString=" << conninfo_
        << "\r\n[Servidor]\r\nPorta=" << port_
        << "\r\nPortaConsole=" << FreePort()
        << "\r\n[ConfigAuto]\r\nEnderecoLocal=127.0.0.1\r\n"
           "[ConexoesRemotas]\r\nUnidade=1\r\nPrecoNome=SAL\xC3\x83O\r\n"
           "[Operador]\r\nUsuario=ADMIN\r\nSenha="
        << senha << "\r\n";
    program_ = std::thread([this] {
      RunToEnd({VARLO_WEBSERVER_EXE, "--home", home_.path().string(),
                "--schema-update=no"},
               home_.path(), home_.path() / "log");
    });
    ASSERT_TRUE(WaitUntil([this] { return Get("/hello") == "hello"; },
                          std::chrono::seconds(30)))
        << ReadAll(home_.path() / "log");
  }

  void TearDown() override {
    EndProgramCopies(VARLO_WEBSERVER_EXE, home_.path());
    if (program_.joinable()) program_.join();
  }

  std::string Get(const std::string& target) {
    try {
      return SendHttp(port_, "GET", target).body;
    } catch (const std::exception&) {
      return "";
    }
  }
  std::string Post(const std::string& target, const std::string& pack) {
    return SendHttp(port_, "POST", target, base::PercentEncode(pack)).body;
  }

  // What the demo's loop does every second: the point of sale takes the
  // queue. Answers the number of rows it took.
  int ApplyQueue() {
    return std::stoi(
        std::string(pos_->Exec("SELECT demo.aplicar_fila()").Text(0, 0)));
  }

  // "/atend_check_itens.asp": product -> "quantity total".
  std::map<std::string, std::string> Items(int table) {
    std::map<std::string, std::string> items;
    const std::string body =
        Get("/atend_check_itens.asp?u=1&a=" + std::to_string(table));
    if (body.empty()) return items;
    const encoding::JsonValue root = encoding::ParseJson(body);
    for (const encoding::JsonValue& row :
         root.Find("DataFieldList")->elements()) {
      items[std::string(row.Find("ProdutoID")->text())] =
          std::string(row.Find("Qtd")->text()) + " " +
          std::string(row.Find("Total")->text());
    }
    return items;
  }

  // A member of the first line of the bill JSON ("/conta_json.html"), as a
  // number.
  double Bill(int table, std::string_view member) {
    const encoding::JsonValue root = encoding::ParseJson(
        Get("/conta_json.html?u=1&a=" + std::to_string(table)));
    const auto lines = root.Find("DataFieldList")->elements();
    if (lines.empty()) return NAN;
    return Amount(lines[0].Find(member)->text());
  }

  // The table board's row of `table`: "CheckIn Aberto ContaImpressa".
  std::string Board(int table) {
    const encoding::JsonValue root =
        encoding::ParseJson(Get("/atendimentosposicao.asp?u=1"));
    for (const encoding::JsonValue& row :
         root.Find("DataFieldDetail")->elements()) {
      const auto cells = row.elements();
      if (cells[0].text() == std::to_string(table)) {
        return std::string(cells[1].text()) + " " +
               std::string(cells[2].text()) + " " +
               std::string(cells[3].text());
      }
    }
    return "(no row)";
  }

  // The balance the handheld checks before charging.
  std::string Balance(int table) {
    return Post("/valida_saldo_atendimento.asp",
                Pack("{\"Unidade\":\"1\",\"Atendimento\":\"" +
                     std::to_string(table) + "\",\"ValorAPagar\":\"10\"}"));
  }

  TempDir home_;
  std::string conninfo_;
  std::unique_ptr<db::Connection> pos_;
  unsigned short port_ = 0;
  std::thread program_;
};

TEST_F(RestaurantLoopTest, OrderTransferAndPayOnAFreeTable) {
  // Log-in and the start-of-shift loads.
  EXPECT_NE(Get("/auth2.asp?user=JOAO&pass=1111").find("\"UserId\":\"11\""),
            std::string::npos);
  EXPECT_NE(Get("/cg.asp?c=4").find("\"Produto\":\"801\""), std::string::npos);
  // Tables 1 and 2 of unit 1 are free.
  EXPECT_EQ(Get("/atend_aberto.asp?u=1&a=2"), "0");
  EXPECT_EQ(Board(2), "N N N");
  EXPECT_EQ(Board(1), "N N N");

  // Three lines on table 2, the place left blank as handhelds leave it:
  // fries x2 (32,90), chopp x3 (11,90) and a pizza of two flavours (69,90;
  // the flavours at no price).
  const auto line = [](char n, std::string_view produto,
                       std::string_view quantidade, std::string_view obs,
                       std::string_view itens) {
    return "{\"UniqueID\":\"c0ffee00-0000-4000-8000-00000000000" +
           std::string(1, n) +
           "\",\"Unidade\":\"1\",\"Atendimento\":\"2\",\"Garcon\":\"11\","
           "\"Produto\":\"" +
           std::string(produto) + "\",\"Quantidade\":\"" +
           std::string(quantidade) + "\",\"Observacoes\":\"" +
           std::string(obs) +
           "\",\"Localizacao\":\"\",\"Cliente\":\"\",\"DeviceID\":"
           "\"TAB-JOAO\",\"Itens\":[" +
           std::string(itens) + "]}";
  };
  ASSERT_EQ(
      Post("/pedi_json.asp",
           Pack(line('1', "101", "2", "SEM SAL", "") + "," +
                line('2', "801", "3", "", "") + "," +
                line('3', "612", "1", "",
                     "{\"ProdutoID\":\"602\",\"Quantidade\":\"0.5\","
                     "\"Tipo\":\"S\"},{\"ProdutoID\":\"605\",\"Quantidade\":"
                     "\"0.5\",\"Tipo\":\"S\"}"))),
      "ok");
  // Nothing reaches the bill before the point of sale takes the queue.
  EXPECT_TRUE(Items(2).empty());
  EXPECT_EQ(ApplyQueue(), 3);
  // A service counts as open once its account has been open a second.
  EXPECT_TRUE(
      WaitUntil([this] { return Get("/atend_aberto.asp?u=1&a=2") == "1"; },
                std::chrono::seconds(5)));
  EXPECT_EQ(Items(2),
            (std::map<std::string, std::string>{{"101", "2,00 R$ 65,80"},
                                                {"801", "3,00 R$ 35,70"},
                                                {"612", "1,00 R$ 69,90"}}));
  EXPECT_NEAR(Bill(2, "Subtotal"), 171.40, 0.001);
  EXPECT_NEAR(Bill(2, "Taxa"), 17.14, 0.001);  // the 10% service charge
  EXPECT_NEAR(Bill(2, "TotalAPagar"), 188.54, 0.001);
  EXPECT_EQ(Board(2), "N S N");
  EXPECT_NE(Balance(2).find("\"Saldo\":188.54"), std::string::npos)
      << Balance(2);

  // One chopp moves to table 1: the handheld names the order it lists.
  const encoding::JsonValue orders =
      encoding::ParseJson(Get("/pedidos.asp?u=1&a=2"));
  std::string pedido;
  for (const encoding::JsonValue& row :
       orders.Find("DataFieldList")->elements()) {
    if (row.Find("Codigo")->text() == "801")
      pedido = std::string(row.Find("Pedido")->text());
  }
  ASSERT_FALSE(pedido.empty()) << Get("/pedidos.asp?u=1&a=2");
  EXPECT_EQ(Post("/transferir.asp",
                 Pack("{\"UniqueID\":\"c0ffee00-0000-4000-8000-000000000010\","
                      "\"Unidade\":\"1\",\"Atendimento\":\"2\","
                      "\"AtendimentoDestino\":\"1\",\"Usuario\":\"11\","
                      "\"PedidoID\":\"\",\"Imprimir\":false,\"PedidosID\":[{"
                      "\"Id\":" +
                      pedido +
                      "}],\"PedidoProdutosID\":[{\"Id\":801,"
                      "\"Quantidade\":1}]}")),
            "{\"Result\":true,\"Message\":\"Concluido com sucesso.\"}");
  EXPECT_EQ(ApplyQueue(), 1);
  EXPECT_EQ(Items(2).at("801"), "2,00 R$ 23,80");
  EXPECT_EQ(Items(1),
            (std::map<std::string, std::string>{{"801", "1,00 R$ 11,90"}}));
  EXPECT_EQ(Board(1), "N S N");
  EXPECT_NEAR(Bill(2, "TotalAPagar"), 175.45, 0.001);  // 159,50 + 15,95
  EXPECT_NEAR(Bill(1, "TotalAPagar"), 13.09, 0.001);   // 11,90 + 1,19

  // Fifty paid by debit card on table 2.
  EXPECT_EQ(Post("/pagamento.asp",
                 Pack("{\"Unidade\":\"1\",\"Atendimento\":\"2\","
                      "\"TipoIntegradora\":\"STONE\",\"CodTipoFormaPagamento\":"
                      "\"1\",\"NumParcelas\":\"1\",\"ValorPago\":50,"
                      "\"Bandeira\":\"VISA\",\"Nsu\":\"123456\","
                      "\"PagamentoTransId\":\"T1\"}")),
            "{\"Result\":true,\"Message\":\"Pagamento registrado com "
            "sucesso!\"}");
  // Until the point of sale records it, the balance stands.
  EXPECT_NE(Balance(2).find("\"Saldo\":175.45"), std::string::npos)
      << Balance(2);
  EXPECT_EQ(ApplyQueue(), 1);
  EXPECT_NE(Balance(2).find("\"Saldo\":125.45"), std::string::npos)
      << Balance(2);
  EXPECT_NEAR(Bill(2, "Adiantamento"), 50, 0.001);
  EXPECT_NEAR(Bill(2, "TotalAPagar"), 125.45, 0.001);

  // Every request the server queued was applied.
  EXPECT_EQ(pos_->Exec("SELECT string_agg(DISTINCT \"Status\"::text, ',') "
                       "FROM (SELECT \"Status\" FROM dbo.\"Remoto_Pedidos\" "
                       "UNION ALL SELECT \"Status\" FROM "
                       "dbo.\"Remoto_Pagamentos\") s")
                .Text(0, 0),
            "1");
}

}  // namespace
}  // namespace varlo::orders
