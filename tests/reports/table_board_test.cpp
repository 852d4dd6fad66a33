// The table board on the small restaurant of the fixture. Unit 1: tables 1
// and 6 free; 2 open 65 min; 3 open 125 min with its bill printed 5 min ago
// and a dessert (a closing product); 4 open 30 min; 5 open 1 day 2 h; 7 off
// the floor. Unit 3 has no tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/pg.h"
#include "reports_fixture.h"

namespace varlo::reports {
namespace {

class TableBoardTest : public testing::ReportsTest {
 protected:
  TableBoardTest() : ReportsTest("table_board") {}

  // "dd/mm/yyyy","hh:mi:ss" of the moment `ago` before now.
  std::string Opening(const std::string& ago) {
    return Scalar(
        "SELECT '\"' || to_char(LOCALTIMESTAMP - $1::interval, "
        "'DD/MM/YYYY') || '\",\"' || to_char(LOCALTIMESTAMP - "
        "$1::interval, 'HH24:MI:SS') || '\"'",
        {db::P(ago)});
  }
};

constexpr char kAllHeader[] =
    "\"DataFieldHeader\":[\"Atendimento\",\"CheckIn\",\"Aberto\","
    "\"ContaImpressa\",\"Minutos\",\"Data\",\"Hora\",\"Disponivel\"],";
constexpr char kOpenHeader[] =
    "\"DataFieldHeader\":[\"Unidade\",\"Atendimento\",\"CheckIn\",\"Aberto\","
    "\"ContaImpressa\",\"Minutos\",\"Data\",\"Hora\",\"Disponivel\"],";

std::string Grid(int count, const char* header,
                 const std::vector<std::string>& rows) {
  std::string out =
      "{\"DataSetName\":\"AtendimentosPosicao_DataSet\","
      "\"DataSetCount\":" +
      std::to_string(count) + "," + header + "\"DataFieldDetail\":[";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) out += ',';
    out += "[" + rows[i] + "]";
  }
  return out + "]}";
}

TEST_F(TableBoardTest, EveryTableInNumberOrder) {
  EXPECT_EQ(
      Request("/atendimentosposicao.asp?u=1"),
      Grid(
          6, kAllHeader,
          {"\"1\",\"N\",\"N\",\"N\",\"0\",\"*\",\"*\",\"S\"",
           "\"2\",\"N\",\"S\",\"N\",\"65\"," + Opening("65 minutes") + ",\"S\"",
           "\"3\",\"N\",\"S\",\"S\",\"125\"," + Opening("125 minutes") +
               ",\"N\"",
           "\"4\",\"N\",\"S\",\"N\",\"30\"," + Opening("30 minutes") + ",\"S\"",
           "\"5\",\"N\",\"S\",\"N\",\"1560\"," + Opening("26 hours") + ",\"S\"",
           "\"6\",\"N\",\"N\",\"N\",\"0\",\"*\",\"*\",\"S\""}));
}

TEST_F(TableBoardTest, AUnitWithoutTablesAnswersTheHeaderAlone) {
  for (const char* document :
       {"/atendimentosposicao.asp", "/atendimentosdisponibilidade.asp"}) {
    EXPECT_EQ(Request(std::string(document) + "?u=3"), Grid(0, kAllHeader, {}));
  }
  for (const char* document : {"/atendimentosdisponibilidade2.asp",
                               "/atendimentosdisponibilidade3.asp"}) {
    EXPECT_EQ(Request(std::string(document) + "?u=3"),
              Grid(0, kOpenHeader, {}));
  }
}

// Free tables first, then open ones whose bill was printed (table 3, though
// table 5 has been open far longer), then the others, longest open first.
TEST_F(TableBoardTest, TheSeatingOrder) {
  const std::string answer = Request("/atendimentosdisponibilidade.asp?u=1");
  std::vector<std::string> order;
  for (std::size_t at = answer.find("[\"", answer.find("DataFieldDetail"));
       at != std::string::npos; at = answer.find("[\"", at + 1)) {
    order.push_back(answer.substr(at + 2, answer.find('"', at + 2) - at - 2));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"1", "6", "3", "5", "2", "4"}))
      << answer;
  EXPECT_EQ(answer.size(), Request("/atendimentosposicao.asp?u=1").size());
}

// Table 3's minutes count from its bill, printed 5 minutes ago, though it
// has been open for 125.
TEST_F(TableBoardTest, TheOpenTablesBillsFirstWithTheMinutesSinceTheBill) {
  EXPECT_EQ(Request("/atendimentosdisponibilidade2.asp?u=1"),
            Grid(4, kOpenHeader,
                 {"\"1\",\"3\",\"False\",\"True\",\"1\",\"5\"," +
                      Opening("125 minutes") + ",\"False\"",
                  "\"1\",\"5\",\"False\",\"True\",\"0\",\"1560\"," +
                      Opening("26 hours") + ",\"False\"",
                  "\"1\",\"2\",\"False\",\"True\",\"0\",\"65\"," +
                      Opening("65 minutes") + ",\"False\"",
                  "\"1\",\"4\",\"False\",\"True\",\"0\",\"30\"," +
                      Opening("30 minutes") + ",\"False\""}));
}

TEST_F(TableBoardTest, TheClosingTablesAreThoseWithAClosingProduct) {
  EXPECT_EQ(Request("/atendimentosdisponibilidade3.asp?u=1"),
            Grid(1, kOpenHeader,
                 {"\"1\",\"3\",\"False\",\"True\",\"1\",\"5\"," +
                  Opening("125 minutes") + ",\"False\""}));
}

TEST_F(TableBoardTest, ADatabaseErrorAnswersTheEmptyText) {
  Exec("DROP VIEW \"vw_PALM_AtendimentosAbertos2\" CASCADE");
  EXPECT_EQ(Request("/atendimentosdisponibilidade2.asp?u=1"), "");
}

TEST_F(TableBoardTest, AUnitThatIsNotANumberLeavesTheDefaultAnswer) {
  EXPECT_EQ(Request("/atendimentosposicao.asp?u=um"), "DEFAULT");
  EXPECT_EQ(Request("/atendimentosdisponibilidade3.asp?u=1&x=2"), "DEFAULT");
}

}  // namespace
}  // namespace varlo::reports
