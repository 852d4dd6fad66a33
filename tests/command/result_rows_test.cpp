#include "command/result_rows.h"

#include <gtest/gtest.h>

#include <memory>

#include "encoding/dataset_json.h"
#include "support/test_db.h"

namespace varlo::command {
namespace {

class ResultRowsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    conn_ = std::make_unique<db::Connection>(
        varlo::testing::CreateTestDatabase("t_command_result_rows"));
    conn_->Exec("SET TimeZone = 'UTC'");
  }
  static void TearDownTestSuite() { conn_.reset(); }
  static std::unique_ptr<db::Connection> conn_;
};
std::unique_ptr<db::Connection> ResultRowsTest::conn_;

TEST_F(ResultRowsTest, EveryResultTypeUnderTheProcessFormats) {
  struct Case {
    const char* expr;
    const char* want;
  } cases[] = {
      {"12::int2", "12"},
      {"(-2147483648)::int4", "-2147483648"},
      {"9223372036854775807::int8", "9223372036854775807"},
      {"12.5::numeric", "12,5"},
      {"12.50::numeric(10,2)", "12,5"},
      {"12::numeric(19,4)", "12"},
      {"(-0.5)::numeric(19,4)", "-0,5"},
      {"0::numeric(19,4)", "0"},
      {"0.0001::numeric(19,4)", "0,0001"},
      {"123456789012345678901234.5::numeric", "123456789012345678901234,5"},
      {"'NaN'::numeric", "NaN"},
      {"12.5::float8", "12,5"},
      {"0.1::float8 + 0.2::float8", "0,3"},
      {"0.1::float4", "0,1"},
      {"(-0.0)::float8", "0"},
      {"1e20::float8", "1E20"},
      {"1.5e-7::float8", "1,5E-7"},
      {"0.00001::float8", "0,00001"},
      {"123456789012345::float8", "123456789012345"},
      {"1234567890123456::float8", "1,23456789012346E15"},
      {"'Infinity'::float8", "INF"},
      {"'-Infinity'::float8", "-INF"},
      {"'NaN'::float8", "NAN"},
      {"12.5::money", "12,5"},
      {"(-1234.56)::money", "-1234,56"},
      {"true", "True"},
      {"false", "False"},
      {"'2018-12-25 19:05:00'::timestamp", "25/12/2018 19:05:00"},
      {"'2018-12-25 00:00:00'::timestamp", "25/12/2018"},
      {"'2018-12-25 00:00:00.5'::timestamp(3)", "25/12/2018 00:00:00"},
      {"'2018-12-25 19:05:07.123'::timestamp(3)", "25/12/2018 19:05:07"},
      {"'2018-01-02 03:04:05+00'::timestamptz", "02/01/2018 03:04:05"},
      {"'infinity'::timestamp", "infinity"},
      {"'2018-12-25'::date", "25/12/2018"},
      {"'19:05:00'::time", "19:05:00"},
      {"'00:00:00'::time", "00:00:00"},
      {"'19:05:00.25'::time", "19:05:00"},
      {"'A\xC3\xA7\xC3\xA3o'::text", "A\xC3\xA7\xC3\xA3o"},
      {"'a/b\"c'::varchar(10)", "a/b\"c"},
      {"'ab'::char(4)", "ab  "},
      {"'6f9619ff-8b86-d011-b42d-00c04fc964ff'::uuid",
       "{6F9619FF-8B86-D011-B42D-00C04FC964FF}"},
      {"NULL::int4", ""},
      {"NULL::numeric", ""},
      {"NULL::timestamp", ""},
      {"NULL::boolean", ""},
      {"NULL::text", ""},
  };
  for (const Case& c : cases) {
    const db::Result r = conn_->Exec(std::string("SELECT ") + c.expr);
    ASSERT_EQ(r.Rows(), 1) << c.expr;
    EXPECT_EQ(ValueText(r, 0, 0), c.want) << c.expr;
  }
}

TEST_F(ResultRowsTest, QueryResultInBothEnvelopes) {
  const db::Result r = conn_->Exec(
      "SELECT * FROM (VALUES "
      "(1, 'A\xC3\xA7\xC3\xA3o'::text, 12.5::numeric(19,4),"
      " '2018-12-25 00:00:00'::timestamp, true),"
      "(2, 'x\"y\\/z' || chr(10), NULL, '2018-12-25 19:05:00', false))"
      " AS t(\"Código\", \"Nome\", \"Preço\", \"Data\", \"Ativo\")"
      " ORDER BY 1");
  EXPECT_EQ(encoding::DataSetToJson("Produtos_DataSet", ResultRows(r)),
            "{\"DataSetName\":\"Produtos_DataSet\",\"DataSetCount\":2,"
            "\"DataFieldList\":["
            "{\"C\xC3\xB3"
            "digo\":\"1\",\"Nome\":\"A\xC3\xA7\xC3\xA3o\","
            "\"Pre\xC3\xA7o\":\"12,5\",\"Data\":\"25\\/12\\/2018\","
            "\"Ativo\":\"True\"},"
            "{\"C\xC3\xB3"
            "digo\":\"2\",\"Nome\":\"x\\\"y\\\\\\/z\\n\","
            "\"Pre\xC3\xA7o\":\"\",\"Data\":\"25\\/12\\/2018 19:05:00\","
            "\"Ativo\":\"False\"}]}");
  EXPECT_EQ(encoding::DataSetToJsonGrid("", ResultRows(r)),
            "{\"DataSetName\":\"Query_DataSet\",\"DataSetCount\":2,"
            "\"DataFieldHeader\":[\"C\xF3"
            "digo\",\"Nome\",\"Pre\xE7o\","
            "\"Data\",\"Ativo\"],\"DataFieldDetail\":["
            "[\"1\",\"A\xE7\xE3o\",\"12,5\",\"25/12/2018\",\"True\"],"
            "[\"2\",\"xy\\/z\n\",\"\",\"25/12/2018 19:05:00\",\"False\"]]}");
}

TEST_F(ResultRowsTest, EmptyResultAndSqlConsoleStatus) {
  const db::Result none = conn_->Exec("SELECT 1 AS a WHERE false");
  EXPECT_EQ(encoding::DataSetToJson("ContaTotais_DataSet", ResultRows(none)),
            "{\"DataSetName\":\"ContaTotais_DataSet\",\"DataSetCount\":0,"
            "\"DataFieldList\":[]}");
  EXPECT_EQ(encoding::SqlConsoleRowsAnswer(ResultRows(none)),
            "{\"DataSetName\":\"ConsultaSQL_DataSet\",\"DataSetCount\":0,"
            "\"DataFieldList\":[],\"Status\":\"1\"}");
  const db::Result one = conn_->Exec("SELECT 7 AS a");
  EXPECT_EQ(encoding::SqlConsoleRowsAnswer(ResultRows(one)),
            "{\"DataSetName\":\"ConsultaSQL_DataSet\",\"DataSetCount\":1,"
            "\"DataFieldList\":[{\"a\":\"7\"}],\"Status\":\"1\"}");
}

}  // namespace
}  // namespace varlo::command
