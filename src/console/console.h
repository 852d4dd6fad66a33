// The operator console: the main window of the server as a web page served
// on its own address and port (loopback by default). It shows the server's
// state live (status, requests served and per minute, the last requests, the
// database connection, the host list) and the program's messages, runs the
// operator's commands, asks the operator's yes/no questions, and shows the
// pages other parts register. For a supervisor it answers "/healthz" and
// "/metrics".
//
// Messages: every line written with varlo::LogLine appears in the message
// list while a console exists (it installs the log's listener), so what the
// program would show in a dialog is written to the log and seen here.
//
// Requests: GET shows, POST acts. Every form carries a token made at start,
// so a page of another site cannot post commands through the operator's
// browser. Bound to an address other than loopback, every request but
// "/healthz" needs an operator login (HTTP Basic), checked by
// ConsoleOptions::verify_operator; wrong logins slow the sender down (see
// base::LoginThrottle).
//
// Database work (commands and pages marked uses_database, the health probe)
// runs on the console's database lane, in the request order: the listener
// goes on answering every other request meanwhile. A command still running
// after `command_patience` is answered with the main page, which shows it
// in progress and its message when it ends; a page after `page_patience`
// says that the database has not answered.
//
// Thread-safety: all public members may be called from any thread. Handlers
// of commands and pages without the database run on the listener's thread,
// the others on the database lane, one at a time each.
#ifndef VARLO_CONSOLE_CONSOLE_H_
#define VARLO_CONSOLE_CONSOLE_H_

#include <atomic>
#include <chrono>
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

#include "base/login_throttle.h"
#include "console/database_lane.h"
#include "console/database_state.h"
#include "console/http_exchange.h"
#include "console/live_view.h"
#include "console/main_window.h"
#include "server/request_stats.h"

namespace varlo::console {

// Form fields of a POST, or query parameters of a GET, decoded.
using Fields = std::map<std::string, std::string>;

// What a command did.
struct CommandResult {
  std::string message{};  // shown as a dialog; "" for none
  // For a command posted from a new tab: the address that tab goes to; ""
  // shows the message there instead.
  std::string open_address{};
};

struct Command {
  std::string id{};       // letters, digits and "-": the path /command/<id>
  std::string caption{};  // "&Ativar": "&" marks the access key
  // Asked with Sim/Não before the handler runs; empty: runs at once.
  std::string confirm_text{};
  // Does the work and returns the message to show ("" for none). An
  // exception's text is shown as the message. Either this or `run`.
  std::function<std::string(const Fields&)> handler{};
  // Runs the handler on the database lane, in the request order.
  bool uses_database = false;
  // A disabled command is shown greyed and does nothing when posted.
  // Empty: always enabled.
  std::function<bool()> enabled{};
  // Box it sits in when the main window's layout does not place it ("" the
  // main buttons).
  std::string group{};
  // The program ends after it: its message is shown on a last page.
  bool ends_program = false;
  // Runs once the command's answer has been handed to the listener (which
  // lets an answer being written finish when it stops): what ends the
  // program goes here, so that the last page reaches the browser. Not for
  // commands that use the database.
  std::function<void()> after_answer{};
  // False for a command that only a registered page's own form posts: it
  // gets no button on the main page.
  bool on_main_page = true;
  // The whole result; set instead of `handler` by a command that leads a
  // new tab somewhere.
  std::function<CommandResult(const Fields&)> run{};
  // Its buttons post from a new browser tab.
  bool new_tab = false;
};

struct Page {
  std::string id{};  // letters, digits and "-": the path /page/<id>
  std::string caption{};
  // Returns the page's body as HTML (escape with HtmlEscape of page.h); its
  // forms may post to registered commands, with a field "return" naming
  // this page's path to come back here.
  std::function<std::string(const Fields& query)> renderer{};
  // Renders on the database lane, in the request order.
  bool uses_database = false;
  std::string group{};
};

// What the status bar shows of the server.
struct ServerStatus {
  bool active = false;
  unsigned short port = 0;
};

// The host list of the host auto-configuration, as the live panel shows it.
struct HostListView {
  bool on = false;
  std::vector<std::string> lines{};
};

// The counters that code below the console keeps (base/counters.h).
struct EventCounts {
  std::uint64_t database_reconnects = 0;
  std::uint64_t schema_batches_failed = 0;
  std::uint64_t orders_written = 0;
};

struct ConsoleOptions {
  std::string address = "127.0.0.1";
  unsigned short port = 8683;  // 0: any free port (see Console::port)
  std::string caption{};         // window caption
  std::string maker_panel{};     // last status panel
  std::string label{};           // the line under the caption
  // Where the main page places the commands and pages; those it does not
  // place are shown after it.
  MainWindowLayout layout{};
  std::function<ServerStatus()> server_status{};
  // Runs fn in the request order and returns when it has run (rethrowing
  // what it threw). Empty: database work runs directly on the lane.
  std::function<void(const std::function<void()>&)> run_in_turn{};
  // Checks an operator login; needed when `address` is not loopback (without
  // it every request is refused there).
  std::function<bool(std::string_view user, std::string_view password)>
      verify_operator{};
  // What the live panel and the metrics read; each may be empty.
  std::function<server::RequestStats::Snapshot()> request_stats{};
  std::function<std::size_t()> queue_depth{};
  std::function<HostListView()> host_list{};
  std::function<EventCounts()> event_counts{};
  // Asks the database for an answer on the program's connection, throwing
  // when it gives none; run on the lane, in the request order, by the
  // health check. Empty: the program has no database.
  std::function<void()> probe_database{};
  std::chrono::milliseconds command_patience{2000};
  std::chrono::milliseconds page_patience{10000};
  std::chrono::milliseconds health_patience{3000};
  // The clock the health check's last answer ages by; empty: the steady
  // clock.
  std::function<std::chrono::steady_clock::time_point()> health_clock{};
};

class HttpListener;

class Console {
 public:
  // Event streams open at once; one more is refused.
  static constexpr int kMaxEventStreams = 8;
  // Messages the live page lists.
  static constexpr std::size_t kMessagesShown = 50;

  explicit Console(ConsoleOptions options);
  // Stops the listener and the lane, removes the log listener and answers
  // the pending questions with false.
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // REQUIRES: the id is not registered yet.
  void AddCommand(Command command);
  void AddPage(Page page);

  // Starts listening. Throws std::system_error naming address:port when the
  // address cannot be bound.
  void Start();
  // Stops listening (requests still waiting get 503) and the database lane
  // (waiting for the job running). Idempotent.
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

  // Answers one request through `reply`: at once, or later from the
  // database lane. The listener calls it.
  void HandleAsync(const HttpRequest& request, Reply reply);
  // HandleAsync, waiting for the answer (without a listener no patience
  // runs out: database work is waited for). For tests.
  HttpResponse Handle(const HttpRequest& request);

  // What the live panel shows now.
  LiveView Live() const;

  // The program's database connection as last probed; the connection
  // watch reports its probes here too.
  DatabaseState& database_state() { return database_state_; }

  // The form token of this console.
  const std::string& token() const { return token_; }
  // True when requests need an operator login (address not loopback).
  bool login_required() const { return login_required_; }

 private:
  struct StoredMessage {
    std::uint64_t seq;
    std::string time;
    std::string text;
    bool dialog;
  };
  struct Question {
    std::uint64_t id;
    std::string text;
    std::function<void(bool)> on_answer;
  };
  class OnceReply;
  struct HealthProbe;

  std::uint64_t AddMessage(std::string text, bool dialog);
  std::uint64_t Show(std::string text, bool dialog);
  void OnLogLine(const std::string& text);
  // The login check; `delay` receives the pause a refusal must wait.
  bool Authorised(const HttpRequest& request,
                  std::chrono::milliseconds* delay);
  bool HostAllowed(const HttpRequest& request) const;
  HttpResponse MainPage(const Fields& query);
  void ShowPage(const std::string& id, const Fields& query,
                std::shared_ptr<OnceReply> reply);
  void RunCommand(const std::string& id, const Fields& form,
                  std::shared_ptr<OnceReply> reply);
  HttpResponse CommandAnswer(const Command& command,
                             const CommandResult& result, const Fields& form);
  HttpResponse AnswerQuestion(const Fields& form);
  void Health(bool detailed, std::shared_ptr<OnceReply> reply);
  void ProbeDatabase();
  std::chrono::steady_clock::time_point HealthNow() const;
  HttpResponse Metrics() const;
  HttpResponse Events();
  ServerStatus Status() const;
  void InTurn(const std::function<void()>& fn);
  // Runs `fn` after `delay` on the listener's thread; nothing without one.
  void Later(std::chrono::milliseconds delay, std::function<void()> fn);
  std::string BusyText() const;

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

  DatabaseState database_state_;
  base::LoginThrottle throttle_;
  std::shared_ptr<std::atomic<int>> event_streams_ =
      std::make_shared<std::atomic<int>>(0);
  std::unique_ptr<HealthProbe> health_;
  DatabaseLane lane_;
  std::unique_ptr<HttpListener> listener_;
};

// True for 127.0.0.0/8, ::1 and "localhost".
bool IsLoopbackAddress(std::string_view address);

// Decodes an application/x-www-form-urlencoded text ("a=1&b=x+y").
Fields ParseForm(std::string_view text);

}  // namespace varlo::console

#endif  // VARLO_CONSOLE_CONSOLE_H_
