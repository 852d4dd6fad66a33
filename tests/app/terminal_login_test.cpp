#include "app/terminal_login.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace varlo::app {
namespace {

using db::LoginAnswer;
using db::LoginProfile;

// Runs the prompt on pipes: `typed` is what the operator types; returns the
// answer and fills *shown with what the prompt wrote.
std::optional<LoginAnswer> Ask(const std::string& typed,
                               const std::string& message,
                               const std::vector<LoginProfile>& profiles,
                               std::string* shown) {
  int in[2], out[2];
  EXPECT_EQ(pipe(in), 0);
  EXPECT_EQ(pipe(out), 0);
  EXPECT_EQ(write(in[1], typed.data(), typed.size()),
            static_cast<ssize_t>(typed.size()));
  close(in[1]);
  auto answer = TerminalLoginPrompt(in[0], out[1])(message, profiles);
  close(out[1]);
  char buf[4096];
  ssize_t n;
  shown->clear();
  while ((n = read(out[0], buf, sizeof buf)) > 0) shown->append(buf, n);
  close(in[0]);
  close(out[0]);
  return answer;
}

TEST(TerminalLoginPrompt, ReadsUserAndPassword) {
  std::string shown;
  auto a = Ask(" MARIA \nsegredo\n", "Senha inválida.", {}, &shown);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->user, "MARIA");
  EXPECT_EQ(a->password, "segredo");
  EXPECT_EQ(a->profile, 0);
  EXPECT_EQ(shown, "Senha inválida.\nUsuário: Senha: \n");
}

TEST(TerminalLoginPrompt, KeepsSixteenCharactersOfThePassword) {
  std::string shown;
  auto a = Ask("ana\r\nçççççççççççççççççççç\r\n", "", {}, &shown);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->user, "ana");
  EXPECT_EQ(a->password, "çççççççççççççççç");
}

TEST(TerminalLoginPrompt, ChoosesAProfile) {
  const std::vector<LoginProfile> profiles = {{5, "BALCAO"}, {6, "CAIXA01"}};
  struct Case {
    const char* typed;
    int want;
  } cases[] = {{"u\np\n2\n", 6},
               {"u\np\n1\n", 5},
               {"u\np\n\n", 0},
               {"u\np\n9\n", 0},
               {"u\np\nx\n", 0}};
  for (const Case& c : cases) {
    std::string shown;
    auto a = Ask(c.typed, "", profiles, &shown);
    ASSERT_TRUE(a) << c.typed;
    EXPECT_EQ(a->profile, c.want) << c.typed;
    EXPECT_EQ(shown, "Usuário: Senha: \n  1) BALCAO\n  2) CAIXA01\nPerfil: ");
  }
}

TEST(TerminalLoginPrompt, TheEndOfInputGivesUp) {
  std::string shown;
  EXPECT_FALSE(Ask("", "", {}, &shown));
  EXPECT_FALSE(Ask("MARIA\n", "", {}, &shown));
}

}  // namespace
}  // namespace varlo::app
