// The operator console: the main window of the server as a web page served
// on its own address and port (loopback by default). It shows the server's
// state and the program's messages, runs the operator's commands, asks the
// operator's yes/no questions, and lists the pages other parts register.
//
// Messages: every line written with varlo::LogLine appears in the message
// list while a console exists (it installs the log's listener), so what the
// program would show in a dialog is written to the log and seen here.
//
// Requests: GET shows, POST acts. Every form carries a token made at start,
// so a page of another site cannot post commands through the operator's
// browser. Bound to an address other than loopback, every request needs an
// operator login (HTTP Basic), checked by ConsoleOptions::verify_operator.
//
// Thread-safety: all public members may be called from any thread. Command
// and page handlers run on the console's own thread, one at a time.
#ifndef VARLO_CONSOLE_CONSOLE_H_
#define VARLO_CONSOLE_CONSOLE_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varlo::console {

// Form fields of a POST, or query parameters of a GET, decoded.
using Fields = std::map<std::string, std::string>;

struct Command {
  std::string id{};       // letters, digits and "-": the path /command/<id>
  std::string caption{};  // "&Ativar": "&" marks the access key
  // Asked with Sim/Não before the handler runs; empty: runs at once.
  std::string confirm_text{};
  // Does the work and returns the message to show ("" for none). An
  // exception's text is shown as the message.
  std::function<std::string(const Fields&)> handler{};
  // Runs the handler in the request order, so it may use the database.
  bool uses_database = false;
  // A disabled command is shown greyed and does nothing when posted.
  // Empty: always enabled.
  std::function<bool()> enabled{};
  std::string group{};  // menu it sits in ("&Movimentações"); "" main buttons
  // The program ends after it: its message is shown on a last page.
  bool ends_program = false;
  // False for a command that only a registered page's own form posts: it
  // gets no button on the main page.
  bool on_main_page = true;
};

struct Page {
  std::string id{};  // letters, digits and "-": the path /page/<id>
  std::string caption{};
  // Returns the page's body as HTML (escape with HtmlEscape of page.h); its
  // forms may post to registered commands, with a field "return" naming
  // this page's path to come back here.
  std::function<std::string(const Fields& query)> renderer{};
  bool uses_database = false;
  std::string group{};
};

// What the status bar shows of the server.
struct ServerStatus {
  bool active = false;
  unsigned short port = 0;
};

struct ConsoleOptions {
  std::string address = "127.0.0.1";
  unsigned short port = 8683;  // 0: any free port (see Console::port)
  std::string caption{};       // window caption
  std::string maker_panel{};   // last status panel
  std::string label{};         // the line under the caption
  std::function<ServerStatus()> server_status{};
  // Runs fn in the request order and returns when it has run (rethrowing
  // what it threw). Empty: handlers that use the database run directly.
  std::function<void(const std::function<void()>&)> run_in_turn{};
  // Checks an operator login; needed when `address` is not loopback (without
  // it every request is refused there).
  std::function<bool(std::string_view user, std::string_view password)>
      verify_operator{};
};

// A request as the console reads it, and its answer: plain types so that the
// console's behaviour can be exercised without sockets.
struct HttpRequest {
  std::string method{};  // "GET", "POST", ...
  std::string target{};  // path and query
  std::string host{};    // Host header
  std::string authorization{};
  std::string content_type{};
  std::string body{};
};
struct HttpResponse {
  int status = 200;
  std::string content_type = "text/html; charset=utf-8";
  std::string body{};
  std::string location{};          // for 303
  std::string www_authenticate{};  // for 401
};

class HttpListener;

class Console {
 public:
  explicit Console(ConsoleOptions options);
  // Stops the listener and removes the log listener.
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // REQUIRES: the id is not registered yet.
  void AddCommand(Command command);
  void AddPage(Page page);

  // Starts listening. Throws std::system_error naming address:port when the
  // address cannot be bound.
  void Start();
  // Stops listening; a request being answered is given a short time to end.
  // Idempotent.
  void Stop();
  // The port listened on (the chosen one when options.port was 0); 0 before
  // Start.
  unsigned short port() const;
  // The console's address as an http URL ("http://127.0.0.1:8683/").
  std::string Url() const;

  // Shows a message, as a dialog would: lists it and writes it to the log.
  // Returns its number in the list.
  std::uint64_t ShowMessage(std::string text);

  // Puts a yes/no question on the page. `on_answer` is called once, on the
  // console's thread, with the operator's answer, or with false by
  // CancelQuestions. Returns the question's id.
  std::uint64_t Ask(std::string text, std::function<void(bool)> on_answer);
  // Answers every pending question with false (the program is ending).
  void CancelQuestions();

  // The answer to one request. Public for tests; the listener calls it.
  HttpResponse Handle(const HttpRequest& request);

  // The form token of this console.
  const std::string& token() const { return token_; }
  // True when requests need an operator login (address not loopback).
  bool login_required() const { return login_required_; }

 private:
  struct StoredMessage {
    std::uint64_t seq;
    std::string time;
    std::string text;
  };
  struct Question {
    std::uint64_t id;
    std::string text;
    std::function<void(bool)> on_answer;
  };

  std::uint64_t AddMessage(std::string text);
  void OnLogLine(const std::string& text);
  bool Authorised(const HttpRequest& request) const;
  bool HostAllowed(const HttpRequest& request) const;
  HttpResponse MainPage(const Fields& query);
  HttpResponse ShowPage(const std::string& id, const Fields& query);
  HttpResponse RunCommand(const std::string& id, const Fields& form);
  HttpResponse AnswerQuestion(const Fields& form);
  ServerStatus Status() const;
  void InTurn(bool uses_database, const std::function<void()>& fn);

  const ConsoleOptions options_;
  const bool login_required_;
  const std::string token_;

  mutable std::mutex mu_;
  std::vector<Command> commands_;
  std::vector<Page> pages_;
  std::deque<StoredMessage> messages_;
  std::uint64_t next_seq_ = 1;
  std::vector<Question> questions_;
  std::uint64_t next_question_ = 1;

  std::unique_ptr<HttpListener> listener_;
};

// True for 127.0.0.0/8, ::1 and "localhost".
bool IsLoopbackAddress(std::string_view address);

// Decodes an application/x-www-form-urlencoded text ("a=1&b=x+y").
Fields ParseForm(std::string_view text);

}  // namespace varlo::console

#endif  // VARLO_CONSOLE_CONSOLE_H_
