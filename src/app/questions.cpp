/*
 * Answers a start-up yes/no question from one source chosen in fixed order: a yes or no
 * --schema-update policy, else a terminal when both streams are set, else the console callback,
 * else Não, logging the answer each time.
 */
#include "app/questions.h"

#include "base/log.h"
#include "base/text.h"
#include "database/query_helpers.h"

namespace varlo::app {

bool Questions::Ask(const std::string& text) {
  bool yes = false;
  switch (sources_.policy) {
    case AnswerPolicy::kYes:
    case AnswerPolicy::kNo:
      yes = sources_.policy == AnswerPolicy::kYes;
      LogLine(text);
      LogLine(std::string("Resposta pela opção --schema-update: ") +
              (yes ? "Sim" : "Não"));
      return yes;
    case AnswerPolicy::kAsk:
      break;
  }
  if (sources_.in != nullptr && sources_.out != nullptr) {
    LogLine(text);
    yes = AskTerminal(text);
  } else if (sources_.console) {
    yes = sources_.console(text);  // the console logs the question itself
  } else {
    LogLine(text);
    LogLine("Não há operador para responder: Não.");
    return false;
  }
  LogLine(std::string("Resposta do operador: ") + (yes ? "Sim" : "Não"));
  return yes;
}

bool Questions::AskTerminal(const std::string& text) {
  std::ostream& out = *sources_.out;
  out << "\n" << text << "\n";
  for (;;) {
    out << "[S]im / [N]ão? " << std::flush;
    std::string line;
    // End of input, such as a closed terminal, answers Não instead of asking forever.
    if (!std::getline(*sources_.in, line)) return false;
    const std::string_view answer = base::TrimBlanks(line);
    if (answer.empty()) continue;
    // Clearing bit 0x20 folds ASCII lower case to upper, so 's' (0x73) becomes 'S' (0x53); only
    // the first non-blank character counts, so "sim", "Yes" and "n" all answer, and anything else
    // asks again.
    const char first = static_cast<char>(answer.front() & ~0x20);
    if (first == 'S' || first == 'Y') return true;
    if (first == 'N') return false;
  }
}

}  // namespace varlo::app
