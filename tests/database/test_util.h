// Small helpers of the database tests: the program log's lines, whole
// files, the current folder, environment variables and the program folder,
// each restored when the helper dies.
#ifndef VARLO_TESTS_DATABASE_TEST_UTIL_H_
#define VARLO_TESTS_DATABASE_TEST_UTIL_H_

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "database/funcoes2.h"

namespace varlo::testing {

inline std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteAll(const std::filesystem::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

// Makes `dir` the current folder for the life of the object.
class InFolder {
 public:
  explicit InFolder(const std::filesystem::path& dir)
      : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~InFolder() { std::filesystem::current_path(old_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  std::filesystem::path old_;
};

// Makes `dir` the program folder for the life of the object.
class InProgramFolder {
 public:
  explicit InProgramFolder(const std::filesystem::path& dir)
      : old_(db::ProgramFolder()) {
    db::SetProgramFolder(dir);
  }
  ~InProgramFolder() { db::SetProgramFolder(old_); }
  InProgramFolder(const InProgramFolder&) = delete;
  InProgramFolder& operator=(const InProgramFolder&) = delete;

 private:
  std::filesystem::path old_;
};

// Sets (or, with nullopt, removes) an environment variable for the life of
// the object.
class EnvVar {
 public:
  EnvVar(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~EnvVar() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Collects the program log's lines while it lives, so that a test can check
// the messages an operator would see.
class LogCapture {
 public:
  LogCapture() : state_(std::make_shared<State>()) {
    std::shared_ptr<State> s = state_;
    SetLogListener([s](const std::string& line) {
      std::scoped_lock lock(s->mutex);
      s->lines.push_back(line);
    });
  }
  ~LogCapture() { SetLogListener(nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> Lines() const {
    std::scoped_lock lock(state_->mutex);
    return state_->lines;
  }
  bool Has(const std::string& line) const {
    const auto lines = Lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // Polls until `line` was logged or `limit` passed.
  bool WaitFor(const std::string& line, std::chrono::milliseconds limit =
                                            std::chrono::seconds(10)) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!Has(line)) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

 private:
  struct State {
    std::mutex mutex;
    std::vector<std::string> lines;
  };
  std::shared_ptr<State> state_;
};

}  // namespace varlo::testing

#endif  // VARLO_TESTS_DATABASE_TEST_UTIL_H_
