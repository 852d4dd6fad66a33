// How start-up tells the operator what happens, and how it ends early.
//
// Thread-safe (plain types).
#ifndef VARLO_DATABASE_STARTUP_OUTCOME_H_
#define VARLO_DATABASE_STARTUP_OUTCOME_H_

#include <functional>
#include <stdexcept>
#include <string>

namespace varlo::db {

enum class MessageKind {
  kProgress,  // start-up progress ("Conectando-se a ...")
  kWarning,   // start-up goes on
  kError,     // a refusal or a failure
};

// Shows a message to the operator (and writes it to the program log).
using StartupMessages = std::function<void(MessageKind, const std::string&)>;

// Start-up ended: the message was already shown (and the error file written
// where one is due). The program should exit with status 1.
class StartupEnded : public std::runtime_error {
 public:
  enum class Reason {
    kNoConnectionString,  // System.ini has no ConnectionString
    kConnectionFailed,    // connecting, the clock, or a start-up statement
    kLoginRefused,        // no operator could be logged in
    kNotRegistered,       // the computer or the session has no code
    kRestarted,           // the restart routine returned
  };
  StartupEnded(Reason reason, const std::string& message)
      : std::runtime_error(message), reason_(reason) {}
  Reason reason() const { return reason_; }

 private:
  Reason reason_;
};

// A step after connecting failed: start-up restarts or writes the error
// file, then ends with StartupEnded of the same reason.
class StartupStepFailed : public std::runtime_error {
 public:
  StartupStepFailed(StartupEnded::Reason reason, const std::string& message)
      : std::runtime_error(message), reason_(reason) {}
  StartupEnded::Reason reason() const { return reason_; }

 private:
  StartupEnded::Reason reason_;
};

}  // namespace varlo::db

#endif  // VARLO_DATABASE_STARTUP_OUTCOME_H_
