// Small helpers of the tests: the program log's lines, whole
// files, the current folder, environment variables and the program folder,
// each restored when the helper dies; a clock the test moves.
#ifndef VARLO_TESTS_SUPPORT_TEST_UTIL_H_
#define VARLO_TESTS_SUPPORT_TEST_UTIL_H_

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "base/files.h"
#include "base/log.h"
#include "base/variant.h"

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
      : old_(base::ProgramFolder()) {
    base::SetProgramFolder(dir);
  }
  ~InProgramFolder() { base::SetProgramFolder(old_); }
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

// "int:7", "text:olá", "empty"...: a Variant as a test compares it.
inline std::string VariantText(const base::Variant& v) {
  return std::visit(
      [](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        std::ostringstream ss;
        if constexpr (std::is_same_v<T, std::monostate>) {
          ss << "empty";
        } else if constexpr (std::is_same_v<T, bool>) {
          ss << "bool:" << (x ? "true" : "false");
        } else if constexpr (std::is_same_v<T, int>) {
          ss << "int:" << x;
        } else if constexpr (std::is_same_v<T, long long>) {
          ss << "int64:" << x;
        } else if constexpr (std::is_same_v<T, double>) {
          ss << "double:" << x;
        } else {
          ss << "text:" << x;
        }
        return ss.str();
      },
      v);
}

// A steady clock that moves only when the test moves it, for code that takes
// its clock as a function. Thread-safe.
class ManualClock {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  time_point Now() const {
    return time_point(std::chrono::nanoseconds(nanoseconds_.load()));
  }
  void Advance(std::chrono::nanoseconds by) { nanoseconds_ += by.count(); }
  // Now() as a function; the clock must outlive it.
  std::function<time_point()> Function() const {
    return [this] { return Now(); };
  }

 private:
  std::atomic<long long> nanoseconds_{0};
};

}  // namespace varlo::testing

#endif  // VARLO_TESTS_SUPPORT_TEST_UTIL_H_
