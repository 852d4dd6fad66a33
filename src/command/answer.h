// The answer of one request, as a command leaves it for the frame to write.
// Plain type: commands fill it without knowing anything of HTTP.
//
// Hand-built answers (text, HTML, hand-built JSON) are kept as UTF-8 and
// converted to Windows-1252 when written (characters it lacks become "?").
// List envelopes are UTF-8 on the wire and grid envelopes are already
// Windows-1252: both are set as bytes and travel unchanged.
//
// Not thread-safe; lives for one request.
#ifndef VARLO_COMMAND_ANSWER_H_
#define VARLO_COMMAND_ANSWER_H_

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace varlo::command {

class Answer {
 public:
  // Replaces the answer with a UTF-8 text to be sent as Windows-1252.
  void SetText(std::string utf8) {
    text_ = std::move(utf8);
    bytes_ = false;
    file_.reset();
  }
  // Appends to a text answer (operations that fill the answer piece by piece).
  void AppendText(std::string_view utf8) { text_.append(utf8); }
  // Replaces the answer with bytes that are sent exactly as they are.
  void SetBytes(std::string bytes) {
    text_ = std::move(bytes);
    bytes_ = true;
    file_.reset();
  }
  // Makes the answer the contents of a file, sent with this content type and
  // reason phrase. A file that cannot be read when the answer is written
  // leaves the text answer instead (noted in the program log).
  void SetFile(std::filesystem::path path, std::string content_type,
               std::string reason = "OK") {
    file_ = std::move(path);
    content_type_ = std::move(content_type);
    reason_ = std::move(reason);
  }

  // Holds the answer back for `wait` before it is sent (a refused password
  // from an address that keeps guessing). Only that answer waits: the
  // request order goes on at once.
  void SetHoldBack(std::chrono::milliseconds wait) { hold_back_ = wait; }
  std::chrono::milliseconds hold_back() const { return hold_back_; }

  const std::string& text() const { return text_; }
  // Moves the text out, leaving the answer's text empty.
  std::string TakeText() { return std::move(text_); }
  // True when text() goes out unchanged; false when it is converted.
  bool is_bytes() const { return bytes_; }
  const std::optional<std::filesystem::path>& file() const { return file_; }
  const std::string& content_type() const { return content_type_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string text_;
  bool bytes_ = false;
  std::optional<std::filesystem::path> file_;
  std::string content_type_ = "text/html";
  std::string reason_ = "OK";
  std::chrono::milliseconds hold_back_{0};
};

}  // namespace varlo::command

#endif  // VARLO_COMMAND_ANSWER_H_
