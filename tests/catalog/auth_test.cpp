#include "catalog/auth.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <set>
#include <string>

#include "base/login_throttle.h"
#include "command/request.h"
#include "catalog_fixture.h"
#include "support/test_db.h"

namespace varlo::catalog::testing {
namespace {

class AuthTest : public CatalogTest {
 protected:
  AuthTest() : CatalogTest("auth") {}

  // The stored (scrambled) password of person `id`.
  std::string Stored(int id) {
    return Scalar("SELECT \"Senha\" FROM \"Fornecedores\" WHERE \"Código\" = " +
                  std::to_string(id));
  }
  std::string Auth1(const std::string& user, const std::string& password,
                    bool json) {
    command::Answer answer;
    Auth(ctx(), user, password, json, answer);
    return answer.text();
  }
  std::string Auth2Text(const std::string& user, const std::string& password) {
    command::Answer answer;
    Auth2(ctx(), user, password, answer);
    return answer.text();
  }
  std::string Validate(const std::string& pack) {
    command::Answer answer;
    UsuarioValidar(ctx(), pack, answer);
    return answer.text();
  }
  std::string Permissions(const std::string& user) {
    command::Answer answer;
    Permissoes(ctx(), user, answer);
    return answer.text();
  }
};

std::string AuthJson(std::string_view admin, std::string_view flag,
                     std::string_view id) {
  return "{\"DataSetName\":\"Auth_DataSet\",\"DataSetCount\":1,"
         "\"DataFieldList\":[],"
         "\"IsAdmin\":\"" +
         std::string(admin) + "\",\"AdministraRelacionamento\":\"" +
         std::string(flag) + "\",\"UserId\":\"" + std::string(id) + "\"}";
}

TEST_F(AuthTest, AuthWithTheStoredPassword) {
  struct Case {
    const char* what;
    std::string user;
    std::string password;
    bool json;
    std::string expected;
  };
  const Case cases[] = {
      {"waiter", "JOAO", Stored(12), false, "012"},
      {"waiter, JSON", "JOAO", Stored(12), true, AuthJson("0", "S", "12")},
      {"name in other case", "joao", Stored(12), false, "012"},
      {"administrator by rule", "GERENTE", Stored(5), false, "15"},
      {"administrator by rule, JSON", "GERENTE", Stored(5), true,
       AuthJson("1", "N", "5")},
      {"ADMIN whatever its flags", "ADMIN", Stored(1), false, "11"},
      {"wrong password", "JOAO", Stored(14), false, "**"},
      {"wrong password, JSON", "JOAO", Stored(14), true,
       AuthJson("*", "N", "*")},
      {"plain password is not the stored one", "JOAO", "1234", false, "**"},
      {"empty password", "JOAO", "", false, "**"},
      {"inactive waiter", "MARIA", Stored(13), false, "**"},
      {"no seller", "CAIXA", Stored(20), false, "**"},
      {"name with a quote", "D'ARTAGNAN", Stored(14), false, "014"},
      {"injection", "JOAO' --", Stored(12), false, "**"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Auth1(c.user, c.password, c.json), c.expected) << c.what;
}

TEST_F(AuthTest, AuthFailsOnADatabaseError) {
  ctx().conn = nullptr;
  command::Answer answer;
  answer.SetText("default");
  EXPECT_THROW(Auth(ctx(), "JOAO", Stored(12), false, answer),
               std::runtime_error);
  EXPECT_EQ(answer.text(), "default");
}

std::string Auth2Json(std::string_view user, std::string_view admin,
                      std::string_view flag, std::string_view id) {
  return "{\"DataSetName\":\"Auth_DataSet\",\"DataSetCount\":1,\"IsUser\":\"" +
         std::string(user) + "\",\"IsAdmin\":\"" + std::string(admin) +
         "\",\"AdministraRelacionamento\":\"" + std::string(flag) +
         "\",\"UserId\":\"" + std::string(id) + "\"}";
}

TEST_F(AuthTest, Auth2WithThePlainPassword) {
  struct Case {
    const char* what;
    std::string user;
    std::string password;
    std::string expected;
  };
  const Case cases[] = {
      {"waiter", "JOAO", "1234", Auth2Json("S", "N", "S", "12")},
      {"administrator", "GERENTE", "9999", Auth2Json("S", "S", "N", "5")},
      {"ADMIN", "ADMIN", "admin", Auth2Json("S", "S", "N", "1")},
      {"scrambled password too", "JOAO", Stored(12),
       Auth2Json("S", "N", "S", "12")},
      {"wrong password", "JOAO", "4321", Auth2Json("N", "N", "N", "0")},
      {"unknown", "NINGUEM", "1234", Auth2Json("N", "N", "N", "0")},
      {"name with a quote", "D'ARTAGNAN", "1111",
       Auth2Json("S", "N", "N", "14")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Auth2Text(c.user, c.password), c.expected) << c.what;
}

TEST_F(AuthTest, Auth2AnswersTheRefusalWhenTheDatabaseFails) {
  ctx().conn = nullptr;
  EXPECT_EQ(Auth2Text("JOAO", "1234"), kAuth2Refused);
  ctx().conn = &conn();
  Exec("SAVEPOINT s");
  Exec("ALTER FUNCTION \"fn_Autenticar3\"(varchar, varchar) RENAME TO \"x\"");
  EXPECT_EQ(Auth2Text("JOAO", "1234"), kAuth2Refused);
}

TEST_F(AuthTest, AdminRelationshipFlag) {
  EXPECT_EQ(AdminRelationshipFlag(conn(), "12"), "S");
  EXPECT_EQ(AdminRelationshipFlag(conn(), "5"), "N");
  EXPECT_EQ(AdminRelationshipFlag(conn(), "1"), "N");  // NULL flag
  EXPECT_EQ(AdminRelationshipFlag(conn(), "999"), "N");
  EXPECT_EQ(AdminRelationshipFlag(conn(), "x"), "N");
}

std::string Pack(const std::string& records) {
  return "{\"DataSetName\":\"Validar_DataSet\",\"DataSetCount\":1,"
         "\"DataFieldList\":[" +
         records + "]}";
}

std::string Record(int user, const std::string& password,
                   const std::string& right) {
  return "{\"Usuario\":" + std::to_string(user) + ",\"Senha\":\"" + password +
         "\",\"Chave\":\"" + right + "\"}";
}

TEST_F(AuthTest, UserValidationChecksPasswordAndRight) {
  struct Case {
    const char* what;
    std::string pack;
    std::string expected;
  };
  const Case cases[] = {
      {"right of a rule", Pack(Record(12, "1234", "CANCELAR_ITEM")), "True"},
      {"right name in other case", Pack(Record(12, "1234", "cancelar_item")),
       "True"},
      {"inactive right", Pack(Record(12, "1234", "TRANSFERIR")), "False"},
      {"right not held", Pack(Record(14, "1111", "CANCELAR_ITEM")), "False"},
      {"rule 1 holds every right", Pack(Record(5, "9999", "QUALQUER")), "True"},
      {"wrong password, even for an administrator",
       Pack(Record(5, "1234", "QUALQUER")), "False"},
      {"inactive person", Pack(Record(13, "4321", "CANCELAR_ITEM")), "False"},
      {"the last record counts",
       Pack(Record(5, "9999", "X") + "," + Record(14, "1111", "X")), "False"},
      {"id as text",
       Pack("{\"Usuario\":\"12\",\"Senha\":\"1234\",\"Chave\":\"CANCELAR_"
            "ITEM\"}"),
       "True"},
  };
  for (const Case& c : cases) EXPECT_EQ(Validate(c.pack), c.expected) << c.what;
}

TEST_F(AuthTest, UserValidationWritesTheTraceWithoutThePassword) {
  Validate(Pack(Record(12, "1234", "CANCELAR_ITEM")));
  const std::string trace = ReadFile(folder() / "json_pack.txt");
  EXPECT_EQ(trace.find("1234"), std::string::npos) << trace;
  EXPECT_NE(trace.find("CANCELAR_ITEM"), std::string::npos) << trace;
}

TEST_F(AuthTest, UserValidationFailsOnABrokenPack) {
  const std::string packs[] = {
      "pack=" + Pack(Record(12, "1234", "X")),      // a name in front
      Pack(""),                                     // no record
      Pack("{\"Usuario\":12,\"Senha\":\"1234\"}"),  // a member missing
      Pack("{\"Usuario\":\"doze\",\"Senha\":\"1234\",\"Chave\":\"X\"}"),
      "{\"DataFieldList\":[" + Record(12, "1234", "X") +
          "]}",  // not three members
  };
  for (const std::string& pack : packs) {
    command::Answer answer;
    answer.SetText("default");
    EXPECT_ANY_THROW(UsuarioValidar(ctx(), pack, answer)) << pack;
    EXPECT_EQ(answer.text(), "default") << pack;
  }
}

TEST_F(AuthTest, WithoutTheStoredPasswordLogInAuthRefusesEveryPassword) {
  ctx().stored_password_login = false;
  EXPECT_EQ(Auth1("JOAO", Stored(12), false), "**");
  EXPECT_EQ(Auth1("JOAO", Stored(12), true), AuthJson("*", "N", "*"));
  EXPECT_EQ(Auth1("ADMIN", Stored(1), false), "**");
  // The plain password still logs in.
  EXPECT_EQ(Auth2Text("JOAO", "1234"), Auth2Json("S", "N", "S", "12"));
  // Nothing is asked of the database.
  ctx().conn = nullptr;
  EXPECT_EQ(Auth1("JOAO", Stored(12), false), "**");
}

// Each command that checks a password tells the throttle of the request's
// address; the answer keeps its text and is held back as the throttle says.
TEST_F(AuthTest, WrongPasswordsHoldTheirAnswersBackPerAddress) {
  using std::chrono::milliseconds;
  struct Case {
    const char* what;
    std::function<void(command::Answer&)> wrong;
    std::string wrong_text;
    std::function<void(command::Answer&)> right;
    std::string right_text;
  };
  const std::string stored_wrong = Stored(14);
  const std::string stored_right = Stored(12);
  const Case cases[] = {
      {"/auth.asp",
       [&](command::Answer& a) { Auth(ctx(), "JOAO", stored_wrong, false, a); },
       "**",
       [&](command::Answer& a) { Auth(ctx(), "JOAO", stored_right, false, a); },
       "012"},
      {"/auth2.asp", [&](command::Answer& a) { Auth2(ctx(), "JOAO", "4321", a); },
       Auth2Json("N", "N", "N", "0"),
       [&](command::Answer& a) { Auth2(ctx(), "JOAO", "1234", a); },
       Auth2Json("S", "N", "S", "12")},
      {"/usuario/validar.asp",
       [&](command::Answer& a) {
         UsuarioValidar(ctx(), Pack(Record(12, "4321", "CANCELAR_ITEM")), a);
       },
       "False",
       [&](command::Answer& a) {
         UsuarioValidar(ctx(), Pack(Record(12, "1234", "CANCELAR_ITEM")), a);
       },
       "True"},
  };
  for (const Case& c : cases) {
    base::LoginThrottle throttle(kPasswordGuessing);
    command::Request guesser;
    guesser.remote_address = "10.0.0.1";
    command::Request other;
    other.remote_address = "10.0.0.2";
    ctx().password_throttle = &throttle;
    auto run = [&](const command::Request& from,
                   const std::function<void(command::Answer&)>& call,
                   const std::string& text) {
      ctx().request = &from;
      command::Answer answer;
      call(answer);
      EXPECT_EQ(answer.text(), text) << c.what;
      return answer.hold_back();
    };
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(run(guesser, c.wrong, c.wrong_text), milliseconds(0)) << c.what;
    EXPECT_EQ(run(guesser, c.wrong, c.wrong_text), milliseconds(1000))
        << c.what;
    // Another address is not slowed.
    EXPECT_EQ(run(other, c.wrong, c.wrong_text), milliseconds(0)) << c.what;
    EXPECT_EQ(run(other, c.right, c.right_text), milliseconds(0)) << c.what;
    // A right password waits behind the answer held before it and clears
    // the count: five wrong ones wait only for that answer, the sixth
    // longer.
    EXPECT_GT(run(guesser, c.right, c.right_text), milliseconds(0)) << c.what;
    for (int i = 0; i < 5; ++i)
      EXPECT_LE(run(guesser, c.wrong, c.wrong_text), milliseconds(1000))
          << c.what;
    EXPECT_GE(run(guesser, c.wrong, c.wrong_text), milliseconds(1000))
        << c.what;
  }
  ctx().request = nullptr;
}

TEST_F(AuthTest, AFailedCheckIsNotCountedAsAWrongPassword) {
  base::LoginThrottle throttle(kPasswordGuessing);
  command::Request request;
  request.remote_address = "10.0.0.3";
  ctx().password_throttle = &throttle;
  ctx().request = &request;
  ctx().conn = nullptr;
  for (int i = 0; i < 10; ++i) {
    command::Answer answer;
    Auth2(ctx(), "JOAO", "4321", answer);
    EXPECT_EQ(answer.text(), kAuth2Refused);
    EXPECT_EQ(answer.hold_back().count(), 0) << i;
  }
  ctx().request = nullptr;
}

std::string PermissionsJson(const std::set<int>& granted) {
  std::string out =
      "{\"DataSetName\":\"Permissoes_DataSet\",\"DataSetCount\":1,"
      "\"DataFieldList\":[]";
  for (int n = 1; n <= 14; ++n) {
    char name[8];
    std::snprintf(name, sizeof name, "P%03d", n);
    out += ",\"" + std::string(name) + "\":\"" +
           (granted.count(n) ? "True" : "False") + "\"";
  }
  return out + "}";
}

TEST_F(AuthTest, PermissionsAreTheUnionOfThePersonsRules) {
  EXPECT_EQ(Permissions("JOAO"), PermissionsJson({1, 3, 14}));
  EXPECT_EQ(Permissions("joao"), PermissionsJson({1, 3, 14}));
  EXPECT_EQ(Permissions("GERENTE"), PermissionsJson({}));
  EXPECT_EQ(Permissions("NINGUEM"), PermissionsJson({}));
  EXPECT_EQ(Permissions("D'ARTAGNAN"), PermissionsJson({}));
  Exec(
      "INSERT INTO \"Fornecedores_Regras\" (\"Fornecedor\", \"Regra\") VALUES "
      "(14, 2)");
  EXPECT_EQ(Permissions("D'ARTAGNAN"), PermissionsJson({3}));
}

TEST_F(AuthTest, PermissionsAnswerAllFalseWhenTheQueryFails) {
  Exec("ALTER TABLE \"Regras\" DROP COLUMN \"MobilePermissao007\"");
  command::Answer answer;
  EXPECT_THROW(Permissoes(ctx(), "JOAO", answer), db::SqlError);
  EXPECT_EQ(answer.text(), PermissionsJson({}));
}

}  // namespace
}  // namespace varlo::catalog::testing
