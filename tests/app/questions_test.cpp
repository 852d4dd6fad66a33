#include "app/questions.h"

#include <gtest/gtest.h>

#include <sstream>

namespace varlo::app {
namespace {

TEST(QuestionsTest, OptionAnswersWithoutAsking) {
  int console_asks = 0;
  std::istringstream in("n\n");
  std::ostringstream out;
  for (auto [policy, expected] : {std::pair{AnswerPolicy::kYes, true},
                                  std::pair{AnswerPolicy::kNo, false}}) {
    Questions q({policy, &in, &out, [&](const std::string&) {
                   ++console_asks;
                   return !expected;
                 }});
    EXPECT_EQ(q.Ask("DESEJA ATUALIZAR AGORA?"), expected);
  }
  EXPECT_EQ(console_asks, 0);
  EXPECT_EQ(out.str(), "");
}

TEST(QuestionsTest, TerminalAnswers) {
  struct Case {
    const char* typed;
    bool answer;
  } cases[] = {{"s\n", true},  {"Sim\n", true},  {"y\n", true},
               {"N\n", false}, {"não\n", false}, {"talvez\n\n  sim\n", true},
               {"", false},    {"x\n", false}};
  for (const Case& c : cases) {
    std::istringstream in(c.typed);
    std::ostringstream out;
    Questions q({AnswerPolicy::kAsk, &in, &out, {}});
    EXPECT_EQ(q.Ask("DESEJA ATUALIZAR AGORA?"), c.answer) << c.typed;
    EXPECT_NE(out.str().find("DESEJA ATUALIZAR AGORA?\n[S]im / [N]ão? "),
              std::string::npos);
  }
}

TEST(QuestionsTest, ConsoleWithoutTerminal) {
  std::string asked;
  Questions q(
      {AnswerPolicy::kAsk, nullptr, nullptr, [&](const std::string& text) {
         asked = text;
         return true;
       }});
  EXPECT_TRUE(q.Ask("Pergunta?"));
  EXPECT_EQ(asked, "Pergunta?");
  Questions nobody({AnswerPolicy::kAsk, nullptr, nullptr, {}});
  EXPECT_FALSE(nobody.Ask("Pergunta?"));
}

}  // namespace
}  // namespace varlo::app
