// Password guessing on the real server over loopback, on the demo
// restaurant: the log-in commands hold back the answers to an address that
// keeps guessing, never the order, never another address.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "base/login_throttle.h"
#include "base/text.h"
#include "catalog/auth.h"
#include "command/dispatcher.h"
#include "support/schema_db.h"
#include "support/served_program.h"
#include "support/test_db.h"

namespace varlo::catalog {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class PasswordGuessingTest : public ::testing::Test {
 protected:
  PasswordGuessingTest()
      : conn_(varlo::testing::CreateSchemaTestDatabase("t_catalog_guessing",
                                                       /*demo=*/true)),
        server_(&conn_, program_.path(),
                command::CompletingContext(
                    command_table::TableDispatcher(),
                    [this](command::CommandContext& ctx) {
                      ctx.password_throttle = &throttle_;
                    })) {}

  // The body of the answer to `target`, sent from the loopback address
  // `from`, and how long it took.
  std::string Get(const std::string& target, const std::string& from,
                  Clock::duration* took = nullptr) {
    const auto start = Clock::now();
    const varlo::testing::HttpReply reply = varlo::testing::SendRaw(
        server_.port(),
        "GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
        from);
    if (took != nullptr) *took = Clock::now() - start;
    return reply.body;
  }

  std::string Stored(const std::string& name) {
    return std::string(
        conn_
            .Exec("SELECT \"Senha\" FROM dbo.\"Fornecedores\" WHERE \"Nome\" = $1",
                  {db::P(name)})
            .Text(0, 0));
  }

  db::Connection conn_;
  varlo::testing::TempDir program_;
  base::LoginThrottle throttle_{kPasswordGuessing};
  varlo::testing::ServedProgram server_;
};

std::string ValidationPack(const std::string& password) {
  return base::PercentEncode(
      "{\"DataSetName\":\"Validar_DataSet\",\"DataSetCount\":1,"
      "\"DataFieldList\":[{\"Usuario\":2,\"Senha\":\"" +
      password + "\",\"Chave\":\"CANCELAR_ITEM\"}]}");
}

TEST_F(PasswordGuessingTest, TheSixthWrongPasswordWaitsAndNoOneElseDoes) {
  struct Case {
    const char* what;
    std::string wrong;
    std::string wrong_answer;
    std::string right;
    std::string right_answer;
  };
  const Case cases[] = {
      {"/auth2.asp", "/auth2.asp?user=JOAO&pass=9999",
       std::string(kAuth2Refused), "/auth2.asp?user=JOAO&pass=1111",
       "{\"DataSetName\":\"Auth_DataSet\",\"DataSetCount\":1,\"IsUser\":\"S\","
       "\"IsAdmin\":\"N\",\"AdministraRelacionamento\":\"N\",\"UserId\":\"11\"}"},
      {"/auth.asp", "/auth.asp?user=JOAO&pass=9999", "**",
       "/auth.asp?user=JOAO&pass=" + base::PercentEncode(Stored("JOAO")),
       "011"},
      // The manager GERENTE holds the right.
      {"/usuario/validar.asp", "/usuario/validar.asp?" + ValidationPack("9999"),
       "False", "/usuario/validar.asp?" + ValidationPack("gerente"), "True"},
  };
  int n = 10;
  for (const Case& c : cases) {
    const std::string guesser = "127.0.0." + std::to_string(n++);
    const std::string other = "127.0.0." + std::to_string(n++);
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(Get(c.wrong, guesser), c.wrong_answer) << c.what;
    // The sixth waits at least a second; a right password from another
    // address, sent meanwhile, is answered before it.
    std::atomic<bool> sixth_answered{false};
    Clock::duration sixth_took{};
    std::thread sixth([&] {
      EXPECT_EQ(Get(c.wrong, guesser, &sixth_took), c.wrong_answer) << c.what;
      sixth_answered = true;
    });
    EXPECT_EQ(Get(c.right, other), c.right_answer) << c.what;
    EXPECT_FALSE(sixth_answered) << c.what;
    sixth.join();
    EXPECT_GE(sixth_took, 1000ms) << c.what;
    // A right password resets the count: the next wrong one is answered at
    // once (without the reset it would wait 2 s).
    EXPECT_EQ(Get(c.right, guesser), c.right_answer) << c.what;
    Clock::duration took{};
    EXPECT_EQ(Get(c.wrong, guesser, &took), c.wrong_answer) << c.what;
    EXPECT_LT(took, 2000ms) << c.what;
  }
}

}  // namespace
}  // namespace varlo::catalog
