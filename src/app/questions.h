// Start-up questions that the Windows program asked in a dialog ("DESEJA
// ATUALIZAR AGORA?" and the like): answered by the --schema-update option
// when it says yes or no, otherwise asked on the terminal when one is
// attached, otherwise on the operator console. Every question and its answer
// are written to the log.
//
// Thread-safety: Ask is called from one thread at a time.
#ifndef VARLO_APP_QUESTIONS_H_
#define VARLO_APP_QUESTIONS_H_

#include <functional>
#include <istream>
#include <ostream>
#include <string>

#include "app/command_line.h"

namespace varlo::app {

class Questions {
 public:
  struct Sources {
    AnswerPolicy policy = AnswerPolicy::kAsk;
    // The terminal to ask on; both null when none is attached.
    std::istream* in = nullptr;
    std::ostream* out = nullptr;
    // Asks on the console and waits for the answer; false when the program
    // ends first. Empty when there is no console.
    std::function<bool(const std::string& text)> console;
  };

  explicit Questions(Sources sources) : sources_(std::move(sources)) {}

  // The answer to a yes/no question: true for Sim. Without any operator to
  // ask (no terminal, no console), the answer is Não.
  bool Ask(const std::string& text);

 private:
  bool AskTerminal(const std::string& text);
  Sources sources_;
};

}  // namespace varlo::app

#endif  // VARLO_APP_QUESTIONS_H_
