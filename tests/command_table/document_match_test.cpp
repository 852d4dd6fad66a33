#include "command_table/document_match.h"

#include <gtest/gtest.h>

#include "base/text.h"

namespace varlo::command_table {
namespace {

TEST(DocumentMatchTest, ComparesRoutes) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"/reservas/listar", "/reservas/listar", true},
      {"/reservas/listar/", "/reservas/listar", true},
      {"/RESERVAS/LISTAR", "/reservas/listar", true},
      {"reservas\\listar", "/reservas/listar", true},
      {"\\Reservas\\Listar\\", "/reservas/listar", true},
      {"reservas/listar", "reservas/listar/", true},
      {"//reservas/listar", "/reservas/listar", false},
      {"/reservas/listar//", "/reservas/listar", false},
      {"/reservas/listar/x", "/reservas/listar", false},
      {"/", "/reservas/listar", false},
      {"", "/reservas/listar", false},
      // An empty side keeps the other untrimmed.
      {"", "", true},
      {"/", "", false},
      {"/", "/", true},
      {"//", "/", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(SameRoute(c.a, c.b), c.same);
    EXPECT_EQ(SameRoute(c.b, c.a), c.same);
  }
}

TEST(DocumentMatchTest, TestsSuffixes) {
  EXPECT_TRUE(HasTrimmedSuffix("/a.png", ".png"));
  EXPECT_TRUE(HasTrimmedSuffix("  /a.png  ", ".png"));
  EXPECT_TRUE(HasTrimmedSuffix(".png", ".png"));
  EXPECT_FALSE(HasTrimmedSuffix("png", ".png"));
  EXPECT_FALSE(HasTrimmedSuffix("/a.png/", ".png"));
  EXPECT_TRUE(HasSuffix("/x.sql", ".sql"));
  EXPECT_FALSE(HasSuffix("/x.sql ", ".sql"));
  EXPECT_FALSE(HasSuffix("sql", ".sql"));
}

TEST(DocumentMatchTest, LowerCasesOnlyAsciiLetters) {
  EXPECT_EQ(base::LowerAscii("/HeLLo/\xC3\x81Z"), "/hello/\xC3\x81z");
  EXPECT_EQ(base::UpperAscii("sim \xC3\xA3o"), "SIM \xC3\xA3O");
  EXPECT_EQ(base::TrimBlanks(" \t x y \r\n"), "x y");
}

}  // namespace
}  // namespace varlo::command_table
