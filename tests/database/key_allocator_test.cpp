#include "database/key_allocator.h"

#include <gtest/gtest.h>

#include "support/test_db.h"

namespace varlo::db {
namespace {

class KeyAllocatorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    conninfo_ = new std::string(
        varlo::testing::CreateTestDatabase("t_database_key_allocator"));
  }
  void SetUp() override {
    conn_ = std::make_unique<Connection>(*conninfo_);
    // The point of sale's rows: the server's role may not delete computers.
    admin_ = std::make_unique<Connection>(
        varlo::testing::AdminConninfo("t_database_key_allocator"));
    admin_->Exec("DELETE FROM \"Seqüências\"");
    admin_->Exec("DELETE FROM \"Computadores\"");
  }
  void Reserve(const char* table, int id, const char* type = "S") {
    admin_->Exec(
        "INSERT INTO \"Seqüências\" (\"Tabela\", \"Tipo\", \"ID\") VALUES ($1, "
        "$2, $3)",
        {P(table), P(type), P(id)});
  }
  void Computer(int code) {
    admin_->Exec("INSERT INTO \"Computadores\" (\"Código\") VALUES ($1)",
                 {P(code)});
  }
  std::string Reserved(const char* table) {
    return std::string(
        conn_
            ->Exec("SELECT COALESCE(string_agg(\"ID\"::text, ',' ORDER BY "
                   "\"ID\"), '') FROM \"Seqüências\" WHERE \"Tabela\" = $1 AND "
                   "\"Tipo\" = 'S'",
                   {P(table)})
            .Text(0, 0));
  }
  static std::string* conninfo_;
  std::unique_ptr<Connection> conn_;
  std::unique_ptr<Connection> admin_;
};
std::string* KeyAllocatorTest::conninfo_ = nullptr;

TEST_F(KeyAllocatorTest, CountsUpFromTheHighestReservation) {
  EXPECT_EQ(AllocateKey(*conn_, "Computadores", "Código"), 1);
  EXPECT_EQ(AllocateKey(*conn_, "Computadores", "Código"), 2);
  Reserve("Computadores", 41);
  Reserve("Conexões", 90);  // other tables do not count
  EXPECT_EQ(AllocateKey(*conn_, "Computadores", "Código"), 42);
  EXPECT_EQ(Reserved("Computadores"), "1,2,41,42");
}

TEST_F(KeyAllocatorTest, SkipsCodesTheTableAlreadyUses) {
  Computer(1);
  Computer(2);
  Computer(4);
  EXPECT_EQ(AllocateKey(*conn_, "Computadores", "Código"), 3);
  EXPECT_EQ(AllocateKey(*conn_, "Computadores", "Código"), 5);
  // The skipped codes stay reserved.
  EXPECT_EQ(Reserved("Computadores"), "1,2,3,4,5");
}

TEST_F(KeyAllocatorTest, StaysInsideTheRange) {
  Reserve("Computadores", 500);
  EXPECT_EQ(AllocateKey(*conn_, "Computadores", "Código", 100, 200), 100);
  EXPECT_EQ(AllocateKey(*conn_, "Computadores", "Código", 100, 200), 101);
}

TEST_F(KeyAllocatorTest, WrapsOnceWhenTheRangeIsUsedUp) {
  Computer(1);
  Computer(2);
  Reserve("Computadores", 4);
  Reserve("Computadores", 3, "X");  // another type survives the wrap
  EXPECT_EQ(AllocateKey(*conn_, "Computadores", "Código", 1, 5), 3);
  EXPECT_EQ(Reserved("Computadores"), "1,2,3");
}

TEST_F(KeyAllocatorTest, FailsWhenTheRangeIsUsedUpTwice) {
  Computer(1);
  Computer(2);
  Reserve("Computadores", 2);
  try {
    AllocateKey(*conn_, "Computadores", "Código", 1, 3);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(
        e.what(),
        "Desculpe, a seqüência máxima para a tabela 'Computadores' foi "
        "alcançada, não é possível continuar.");
  }
}

}  // namespace
}  // namespace varlo::db
