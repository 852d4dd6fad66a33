#include "guests/reservas.h"

#include <chrono>
#include <functional>
#include <string>

#include "command/answer.h"
#include "guests/reservas_commands.h"
#include "guests_fixture.h"
#include "support/test_util.h"

namespace varlo::guests::testing {
namespace {

using namespace std::chrono;

constexpr std::string_view kHeader =
    "\"DataFieldHeader\":[\"Id\",\"Inclusao\",\"Edicao\",\"Status\","
    "\"UsuarioID\",\"Ambiente\",\"UnidadeID\",\"Nome\",\"Telefone\","
    "\"Pessoas\",\"Prioridade\",\"Situacao\",\"Mesa\"]";

std::string Grid(std::string_view name, int count, std::string_view rows) {
  return "{\"DataSetName\":\"" + std::string(name) +
         "\",\"DataSetCount\":" + std::to_string(count) + "," +
         std::string(kHeader) + ",\"DataFieldDetail\":[" + std::string(rows) +
         "]}";
}

command::DateTime Moment(int y, unsigned mo, unsigned d, int h, int mi,
                         int ms = 0) {
  return local_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} +
         milliseconds{ms};
}

class ReservasTest : public GuestsTest {
 protected:
  ReservasTest() : GuestsTest("reservas") {}
  // One object per call, as the commands make them.
  TReservas reservas() { return TReservas(conn()); }
  std::string Count() {
    return Scalar("SELECT count(*) FROM \"ReservasDeMesas\"");
  }
};

TEST(SqlMomentTextTest, KeepsTheMilliseconds) {
  EXPECT_EQ(SqlMomentText(Moment(2027, 2, 28, 9, 5, 7)),
            "2027-02-28 09:05:00.007");
  EXPECT_EQ(SqlMomentText(Moment(2099, 12, 31, 23, 59, 59999)),
            "2099-12-31 23:59:59.999");
}

TEST_F(ReservasTest, NamesAndPhonesReachTheListUnchanged) {
  const struct {
    const char* nome;
    const char* telefone;
  } guests[] = {
      {"O'Brien \"Zé\" 100%", "(11) 9999-0000"},
      {"Ana'; DROP TABLE \"ReservasDeMesas\"; --", "%_%"},
      {"João Ção", "'"},
  };
  int expected_id = 100000;
  for (const auto& g : guests) {
    EXPECT_EQ(reservas().Adicionar(1, 1, g.nome, g.telefone, 2, false),
              expected_id++)
        << g.nome;
  }
  EXPECT_EQ(Rows("SELECT \"Nome\", \"Telefone\" FROM \"ReservasDeMesas\" "
                 "ORDER BY \"ID\""),
            "O'Brien \"Zé\" 100%|(11) 9999-0000\n"
            "Ana'; DROP TABLE \"ReservasDeMesas\"; --|%_%\n"
            "João Ção|'");
  // The same guest while waiting: 0, nothing added.
  EXPECT_EQ(reservas().Adicionar(2, 1, "João Ção", "'", 4, true), 0);
  EXPECT_EQ(Count(), "3");
}

TEST_F(ReservasTest, ValuesTheDatabaseRefusesAnswerMinusOneAndStoreNothing) {
  varlo::testing::LogCapture log;
  EXPECT_EQ(reservas().Adicionar(1, 1, "Ana", "1", 100000, false), -1);
  EXPECT_EQ(reservas().Adicionar(1, 300, "Ana", "1", 2, false), -1);
  EXPECT_EQ(reservas().AdicionarFutura(1, 1, "Ana", "1", -40000, false,
                                       Moment(2099, 1, 1, 20, 0)),
            -1);
  EXPECT_EQ(Count(), "0");
  EXPECT_EQ(log.Lines().size(), 3u);
}

TEST_F(ReservasTest, FutureReservationsAheadOnly) {
  EXPECT_EQ(reservas().AdicionarFutura(1, 1, "Bia", "2", 4, false,
                                       Moment(2020, 5, 1, 20, 0)),
            0);
  EXPECT_EQ(reservas().AdicionarFutura(1, 1, "Bia", "2", 4, true,
                                       Moment(2099, 12, 25, 20, 30, 250)),
            100000);
  EXPECT_EQ(Rows("SELECT \"Inclusao\", \"Prioridade\" FROM "
                 "\"ReservasDeMesas\""),
            "2099-12-25 20:30:00.25|t");
}

TEST_F(ReservasTest, ListingsAnswerGridEnvelopesInWindows1252) {
  EXPECT_EQ(reservas().ListarReservas(0), Grid("Reservas_DataSet", 0, ""));
  reservas().AdicionarFutura(7, 2, "O'Brien \"Zé\" 100%", "(11) 9999", 3, true,
                             Moment(2099, 12, 25, 20, 30));
  EXPECT_EQ(reservas().ListarReservas(0),
            Grid("Reservas_DataSet", 1,
                 "[\"100000\",\"25/12/2099 20:30:00\",\"25/12/2099 "
                 "20:30:00\",\"0\",\"7\",\"0\",\"2\",\"O'Brien Z\xE9 "
                 "100%\",\"(11) 9999\",\"3\",\"True\",\"0\",\"\"]"));
  EXPECT_EQ(reservas().ListarReservas(8), Grid("Reservas_DataSet", 0, ""));
  EXPECT_EQ(reservas().ListarReservasConfirmadas(7),
            Grid("ReservasConfirmadas_DataSet", 0, ""));

  // Confirming twice: the second answers false and changes nothing.
  EXPECT_TRUE(reservas().Confirmar(100000, 21));
  EXPECT_FALSE(reservas().Confirmar(100000, 22));
  EXPECT_FALSE(reservas().Cancelar(100000));
  EXPECT_EQ(reservas().ListarReservas(0), Grid("Reservas_DataSet", 0, ""));
  const std::string confirmed = reservas().ListarReservasConfirmadas(0);
  EXPECT_NE(confirmed.find("\"O'Brien Z\xE9 100%\",\"(11) "
                           "9999\",\"3\",\"True\",\"1\",\"21\"]"),
            std::string::npos)
      << confirmed;
  EXPECT_EQ(reservas().ListarReservasCanceladas(0),
            Grid("ReservasCanceladas_DataSet", 0, ""));
}

TEST_F(ReservasTest, CancelAllWithNothingWaitingIsFalse) {
  EXPECT_FALSE(reservas().CancelarTodas(5));
  reservas().Adicionar(5, 1, "Ana", "1", 2, false);
  reservas().Adicionar(5, 1, "Bia", "2", 2, false);
  EXPECT_TRUE(reservas().Cancelar(100001));
  EXPECT_TRUE(reservas().CancelarTodas(5));
  EXPECT_FALSE(reservas().CancelarTodas(5));
  EXPECT_EQ(Scalar("SELECT string_agg(\"Nome\", ',' ORDER BY \"Id\") FROM "
                   "\"fn_ReservasDeMesas_ListarReservasCanceladas\"(5, NULL)"),
            "Ana,Bia");
}

TEST_F(ReservasTest, DatabaseErrorsAreAnsweredAndLogged) {
  std::unique_ptr<db::Connection> closed = ClosedConnection("reservas");
  TReservas broken(*closed);
  varlo::testing::LogCapture log;
  EXPECT_EQ(broken.Adicionar(1, 1, "Ana", "1", 2, false), -1);
  EXPECT_EQ(broken.AdicionarFutura(1, 1, "Ana", "1", 2, false,
                                   Moment(2099, 1, 1, 20, 0)),
            -1);
  EXPECT_FALSE(broken.Confirmar(100000, 1));
  EXPECT_FALSE(broken.Cancelar(100000));
  EXPECT_FALSE(broken.CancelarTodas(1));
  EXPECT_EQ(broken.ListarReservas(0), "");
  EXPECT_EQ(broken.ListarReservasConfirmadas(0), "");
  EXPECT_EQ(broken.ListarReservasCanceladas(0), "");
  EXPECT_EQ(log.Lines().size(), 8u);
}

// The command operations: a listing that fails answers the empty text; no
// connection at all leaves the default answer to the frame.
TEST_F(ReservasTest, CommandsAnswerTheirListingsAndNeedAConnection) {
  using Listing =
      std::function<void(command::CommandContext&, int, command::Answer&)>;
  const struct {
    const char* name;
    Listing op;
  } listings[] = {
      {"Reservas_DataSet", ReservasListar},
      {"ReservasConfirmadas_DataSet", ReservasListarConfirmadas},
      {"ReservasCanceladas_DataSet", ReservasListarCanceladas},
  };
  std::unique_ptr<db::Connection> closed = ClosedConnection("reservas");
  for (const auto& l : listings) {
    command::Answer answer;
    answer.SetText("DEFAULT");
    l.op(ctx(), 0, answer);
    EXPECT_EQ(answer.text(), Grid(l.name, 0, "")) << l.name;
    EXPECT_TRUE(answer.is_bytes()) << l.name;

    varlo::testing::LogCapture log;
    command::CommandContext broken;
    broken.conn = closed.get();
    l.op(broken, 0, answer);
    EXPECT_EQ(answer.text(), "") << l.name;

    command::CommandContext none;
    answer.SetText("DEFAULT");
    EXPECT_THROW(l.op(none, 0, answer), std::runtime_error) << l.name;
    EXPECT_EQ(answer.text(), "DEFAULT") << l.name;
  }
  command::Answer answer;
  EXPECT_EQ(ReservasAdicionar(ctx(), 1, 1, "Ana", "1", 2, false, answer),
            100000);
  EXPECT_TRUE(ReservasConfirmar(ctx(), 100000, 3, answer));
  EXPECT_FALSE(ReservasCancelar(ctx(), 100000, answer));
  EXPECT_FALSE(ReservasCancelarTodas(ctx(), 1, answer));
}

}  // namespace
}  // namespace varlo::guests::testing
