/*
 * Checks that ClockRefusal gives no message when the server time, in seconds since the epoch, is
 * within one hour of local time either way, and otherwise a Portuguese message naming the server
 * and its formatted time.
 */
#include "database/clock_check.h"

#include <gtest/gtest.h>

namespace varlo::db {
namespace {

TEST(ClockCheck, AnHourApartAtMost) {
  const auto local =
      std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
  // Exactly 3600 s either way passes; half a second beyond it, 7200 s, or a server time of zero is
  // refused.
  struct Case {
    double server;
    bool refused;
  } cases[] = {
      {1700000000, false},      {1700003600, false}, {1699996400, false},
      {1700003600.5, true},     {1699996399.5, true}, {1700007200, true},
      {0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server);
    EXPECT_EQ(ClockRefusal(local, c.server, "14/11/2023 22:13", "db1")
                  .has_value(),
              c.refused);
  }
  EXPECT_EQ(*ClockRefusal(local, 1700007200, "15/11/2023 00:13", "db1"),
            "Desculpe, há uma diferença superior a 1 hora entre a data e hora "
            "deste computador e a do servidor 'db1' 15/11/2023 00:13.\r\n\r\n"
            "Por favor, ajuste o horário do seu computador\r\ndando um duplo "
            "clique no relógio que aparece no canto inferior direito do "
            "monitor.");
}

}  // namespace
}  // namespace varlo::db
