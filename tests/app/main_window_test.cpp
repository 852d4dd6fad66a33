#include "app/main_window.h"

#include <gtest/gtest.h>

#include <deque>

namespace varlo::app {
namespace {

TEST(MainWindowTest, PortErrorText) {
  EXPECT_EQ(PortErrorText(8690, "0.0.0.0:8690: Address already in use"),
            "Problemas possivelmente ao tentar abrir a porta 8690.\r\n"
            "A porta pode estar sendo utilizada por outro programa.\r\n"
            "Veja o erro detalhado:\r\n0.0.0.0:8690: Address already in use");
}

TEST(MainWindowTest, SchemaDecisionAtStartup) {
  enum Check { kCurrent, kStale, kUnreadable };
  enum Update { kOk, kFails, kRaises, kNotRun };
  struct Case {
    Check check;
    std::deque<bool> answers;  // the operator's answers in order
    Update update;
    SchemaOutcome outcome;
    int questions;
    bool errors_shown;
  } cases[] = {
      {kCurrent, {}, kNotRun, SchemaOutcome::kGoOn, 0, false},
      {kStale, {false}, kNotRun, SchemaOutcome::kGoOn, 1, false},
      {kStale, {true}, kOk, SchemaOutcome::kGoOn, 1, false},
      {kStale,
       {true, true},
       kFails,
       SchemaOutcome::kOpenWithoutServer,
       2,
       true},
      {kStale, {true, false}, kFails, SchemaOutcome::kTerminate, 2, true},
      {kStale, {true, true}, kRaises, SchemaOutcome::kGoOn, 2, false},
      {kStale, {true, false}, kRaises, SchemaOutcome::kTerminate, 2, false},
      {kUnreadable, {true}, kNotRun, SchemaOutcome::kGoOn, 1, false},
      {kUnreadable, {false}, kNotRun, SchemaOutcome::kTerminate, 1, false},
  };
  int n = 0;
  for (Case& c : cases) {
    std::vector<std::string> asked;
    Questions questions(
        {AnswerPolicy::kAsk, nullptr, nullptr, [&](const std::string& text) {
           asked.push_back(text);
           const bool a = c.answers.front();
           c.answers.pop_front();
           return a;
         }});
    bool shown = false;
    bool ran = false;
    SchemaSteps steps{.is_current =
                          [&] {
                            if (c.check == kUnreadable)
                              throw std::runtime_error("sem tabela");
                            return c.check == kCurrent;
                          },
                      .run_update =
                          [&] {
                            ran = true;
                            if (c.update == kRaises)
                              throw std::runtime_error("conexão perdida");
                            return c.update == kOk;
                          },
                      .show_errors = [&] { shown = true; },
                      .error_question =
                          [](const std::exception& e) {
                            return std::string("ERRO: ") + e.what();
                          }};
    EXPECT_EQ(DecideSchemaAtStartup(questions, steps, "ATUALIZAR?",
                                    "ABRIR ASSIM MESMO?"),
              c.outcome)
        << "case " << n;
    EXPECT_EQ(static_cast<int>(asked.size()), c.questions) << "case " << n;
    EXPECT_EQ(shown, c.errors_shown) << "case " << n;
    EXPECT_EQ(ran, c.update != kNotRun) << "case " << n;
    if (c.update == kFails) EXPECT_EQ(asked.back(), "ABRIR ASSIM MESMO?");
    if (c.update == kRaises) EXPECT_EQ(asked.back(), "ERRO: conexão perdida");
    ++n;
  }
}

}  // namespace
}  // namespace varlo::app
