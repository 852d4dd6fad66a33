/*
 * Exercises RequestFrame, which takes requests through Submit (answer by callback) or Handle
 * (answer returned) and runs them one at a time in arrival order. Each request runs through a
 * command Dispatcher, is described to the log_request hook, and is reported to on_finished.
 * RunInTurn puts operator work into the same order, and Shutdown drains what is queued. FrameHold
 * keeps the order busy so that requests pile up behind it, ManualClock makes waits exact, and
 * LogSink collects the request log lines.
 */
#include "server/request_frame.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "base/text.h"
#include "command/answer.h"
#include "command_table/command_table.h"
#include "frame_test_support.h"
#include "support/test_db.h"
#include "support/test_util.h"

namespace varlo::server {

using command::ActiveStatusPage;
using command::Answer;
using command::LostConnectionStatusPage;
using command::MakerFooter;
using command::Request;
using command::Secret;
namespace {

using namespace std::chrono_literals;
using test_support::FrameHold;
using test_support::Get;
using test_support::LogSink;
using test_support::PollUntil;

// The connection look-up yields null, so commands that need the database fall back to the
// lost-connection page. The request log hook is set only when a sink is passed.
RequestFrame::Hooks NoDatabase(LogSink* sink = nullptr) {
  RequestFrame::Hooks hooks;
  hooks.connection = [] { return nullptr; };
  if (sink != nullptr) hooks.log_request = sink->Hook();
  hooks.commands = command_table::TableDispatcher();
  return hooks;
}

// The default answer when no connection is available, with the standard maker footer.
std::string LostPage() { return LostConnectionStatusPage(MakerFooter()); }

TEST(RequestFrameTest, AnswersHelloWithoutADatabase) {
  RequestFrame frame(NoDatabase(), "/tmp");
  Response response = frame.Handle(Get("/HELLO"));
  EXPECT_EQ(response.body, "hello");
  EXPECT_EQ(response.content_type, "text/html");
  EXPECT_EQ(response.reason, "OK");
}

TEST(RequestFrameTest, DefaultAnswerIsTheLostConnectionPageWithoutDatabase) {
  RequestFrame frame(NoDatabase(), "/tmp");
  EXPECT_EQ(frame.Handle(Get("/")).body, LostPage());
  // A trailing slash keeps '/hello/' from matching the hello command.
  EXPECT_EQ(frame.Handle(Get("/hello/")).body, LostPage());
  // A command that cannot convert its arguments does no work.
  EXPECT_EQ(frame.Handle(Get("/pedidos.asp?a=1&b=x")).body, LostPage());
  // Hooks left at their defaults, with neither a connection look-up nor commands, must still give
  // an answer.
  RequestFrame no_hook({}, "/tmp");
  EXPECT_EQ(no_hook.Handle(Get("/nada")).body, LostPage());
}

TEST(RequestFrameTest, DefaultAnswerIsTheActivePageWhenConnected) {
  db::Connection conn(testing::CreateTestDatabase("t_server_request_frame"));
  RequestFrame::Hooks hooks;
  hooks.connection = [&conn] { return &conn; };
  hooks.commands = command_table::TableDispatcher();
  RequestFrame frame(hooks, "/tmp");
  EXPECT_EQ(frame.Handle(Get("/nada")).body, ActiveStatusPage(MakerFooter()));
  EXPECT_EQ(frame.Handle(Get("/hello")).body, "hello");
  // A refused request gets the default page even for a command that needs no database.
  Request refused = Get("/hello");
  refused.refused = true;
  EXPECT_EQ(frame.Handle(refused).body, ActiveStatusPage(MakerFooter()));
}

TEST(RequestFrameTest, ConvertsTextAnswersToWindows1252) {
  RequestFrame::Options options;
  // The 'ã' and the euro sign have Windows-1252 bytes and convert to them. The last character has
  // no byte there and must come out as '?'.
  options.footer.phones = "S\xC3\xA3o Paulo \xE2\x82\xAC \xE2\x98\x83";
  RequestFrame frame(NoDatabase(), "/tmp", options);
  std::string body(frame.Handle(Get("/")).body.view());
  EXPECT_NE(body.find("S\xE3o Paulo \x80 ?<br>"), std::string::npos) << body;
  // Row 43 echoes the client's text as a text answer, in Windows-1252 too;
  // a byte that is not UTF-8 cannot be told and becomes "?".
  EXPECT_EQ(frame.Handle(Get("/cadcli_jsoncheck.asp?dados=a%C3%A7%C3%A3o")).body,
            "a\xE7\xE3o");
  // %E7 alone is not valid UTF-8, so it becomes '?' while the 'ç' before it converts to 0xE7.
  EXPECT_EQ(frame.Handle(Get("/cadcli_jsoncheck.asp?j=%C3%A7%E7")).body,
            "\xE7?");
}

TEST(RequestFrameTest, FileAnswersCarryTheFileAndFallBackToText) {
  testing::TempDir dir;
  std::filesystem::path picture = dir.path() / "10.png";
  std::ofstream(picture, std::ios::binary) << std::string("\x89PNG\0\x01", 6);
  Answer answer;
  answer.SetText("texto");
  answer.SetFile(picture, "image/png", "mypic");
  // With the file present, the response carries the file's bytes, its content type and the given
  // reason. Once the file is missing, the answer falls back to its text with text/html and OK.
  Response response = MakeResponse(answer);
  EXPECT_EQ(response.body, std::string("\x89PNG\0\x01", 6));
  EXPECT_EQ(response.content_type, "image/png");
  EXPECT_EQ(response.reason, "mypic");

  answer.SetFile(dir.path() / "missing.png", "image/png", "mypic");
  response = MakeResponse(answer);
  EXPECT_EQ(response.body, "texto");
  EXPECT_EQ(response.content_type, "text/html");
  EXPECT_EQ(response.reason, "OK");
}

TEST(RequestFrameTest, LogsEachRequestBeforeItsCommandWithSecretsMasked) {
  LogSink sink;
  RequestFrame frame(NoDatabase(&sink), "/tmp");
  frame.Handle(Get("/hello"));
  // The password in item 2 of auth2.asp must reach neither the log line's list nor its Url.
  frame.Handle(Get("/auth2.asp?u=ana&p=segredo"));
  std::vector<std::string> lines = sink.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "Comando: GET\r\nIp Remoto: 127.0.0.1\r\nDocument: /hello\r\n"
            "User Agent: test\r\nUrl: http://localhost:8682/hello\r\n");
  EXPECT_EQ(lines[1].find("segredo"), std::string::npos);
  EXPECT_NE(lines[1].find("Url: http://localhost:8682/auth2.asp?u=ana&p=***"),
            std::string::npos);
  // Small requests are described before their turn, large ones at it: the
  // same description either way.
  for (std::size_t padding : {10u, 9000u}) {
    // The same pack is sent twice, once padded by 10 bytes and once by 9000. In both cases Senha
    // must be masked inside the decoded pack, in the list and in the Url.
    const std::string pack = "{\"Senha\":\"segredo\",\"Obs\":\"" +
                             std::string(padding, 'x') + "\"}";
    frame.Handle(Get("/usuario/validar.asp?" + base::PercentEncode(pack)));
    lines = sink.Lines();
    ASSERT_FALSE(lines.empty());
    const std::string masked =
        "{\"Senha\":\"***\",\"Obs\":\"" + std::string(padding, 'x') + "\"}";
    EXPECT_EQ(lines.back(),
              "Comando: GET\r\nIp Remoto: 127.0.0.1\r\nDocument: "
              "/usuario/validar.asp\r\nUser Agent: test\r\nGet List: \r\n[1]=" +
                  masked + "\r\nUrl: http://localhost:8682/usuario/validar.asp?" +
                  masked + "\r\n");
  }
}

TEST(RequestFrameTest, AFailingLogDoesNotStopTheRequest) {
  RequestFrame::Hooks hooks = NoDatabase();
  // A log hook that throws must not fail the request: hello still answers.
  hooks.log_request = [](const std::string&) {
    throw std::runtime_error("log table is gone");
  };
  RequestFrame frame(hooks, "/tmp");
  EXPECT_EQ(frame.Handle(Get("/hello")).body, "hello");
}

TEST(RequestFrameTest, NotesEachFailureOnceInTheProgramLog) {
  std::mutex mutex;
  std::vector<std::string> logged;
  // Collects program log lines, which may come from the frame's worker thread, hence the mutex.
  SetLogListener([&](const std::string& line) {
    std::scoped_lock lock(mutex);
    logged.push_back(line);
  });
  {
    // The frame is destroyed inside this scope, before the listener is cleared.
    RequestFrame frame(NoDatabase(), "/tmp");
    frame.Handle(Get("/pedidos.asp?a=1&b=x"));
    frame.Handle(Get("/hello"));
  }
  // Cleared while the vector and mutex it captures by reference are still alive.
  SetLogListener({});
  std::scoped_lock lock(mutex);
  // Only the failed conversion of 'x' is noted. The hello request adds no line.
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(
      logged[0].find("Pedido /pedidos.asp (linha 16) falhou: 'x' não é um "
                     "número inteiro válido"),
      std::string::npos)
      << logged[0];
}

TEST(RequestFrameTest, RefusedRequestsGetTheDefaultPageAndRunNothing) {
  LogSink sink;
  RequestFrame frame(NoDatabase(&sink), "/tmp");
  Request request = Get("/hello");
  request.refused = true;
  // Refused requests are not written to the request log at all.
  EXPECT_EQ(frame.Handle(request).body, LostPage());
  EXPECT_TRUE(sink.Lines().empty());
}

// The observer hears of every request the order finished: the row that
// ran and how it ended, and the time from joining the order to the answer,
// the wait behind earlier work included. Operator work is not a request.
TEST(RequestFrameTest, ReportsEachFinishedRequestWithItsRowAndOutcome) {
  std::mutex mutex;
  std::vector<FinishedRequest> seen;
  RequestFrame::Hooks hooks = NoDatabase();
  // Row 0 is left when no branch matches, which the frame reports as kNoCommand. /falha sets its
  // row before it throws, so the failure still names row 7.
  hooks.commands.run = [](std::string_view document,
                          command::CommandContext&, Answer& answer, int* row) {
    if (document == "/ok") {
      *row = 3;
      answer.SetText("feito");
    } else if (document == "/falha") {
      *row = 7;
      throw std::runtime_error("falhou");
    }
  };
  hooks.on_finished = [&](const FinishedRequest& r) {
    std::scoped_lock lock(mutex);
    seen.push_back(r);
  };
  testing::ManualClock clock;
  RequestFrame::Options options;
  options.clock = clock.Function();
  RequestFrame frame(hooks, "/tmp", options);
  Request refused = Get("/ok");
  refused.refused = true;
  {
    FrameHold hold(frame);
    frame.Submit(Get("/ok"), [](Response) {});
    // Only Advance moves the manual clock, so the /ok held behind the turn waits exactly 50ms.
    clock.Advance(50ms);
    hold.Release();
  }
  EXPECT_EQ(frame.Handle(Get("/falha")).body, LostPage());
  frame.Handle(Get("/nada"));
  frame.Handle(refused);
  // The turn and the shutdown are operator work, not requests, so they add no entries.
  frame.RunInTurn([] {});
  frame.Shutdown();

  struct Expected {
    const char* document;
    int row;
    RequestOutcome outcome;
  } expected[] = {{"/ok", 3, RequestOutcome::kAnswered},
                  {"/falha", 7, RequestOutcome::kFailed},
                  {"/nada", 0, RequestOutcome::kNoCommand},
                  {"/ok", 0, RequestOutcome::kRefused}};
  ASSERT_EQ(seen.size(), std::size(expected));
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].document, expected[i].document) << i;
    EXPECT_EQ(seen[i].row, expected[i].row) << i;
    EXPECT_EQ(seen[i].outcome, expected[i].outcome) << i;
  }
  // The first waited behind the held turn; the others did not wait.
  EXPECT_EQ(seen[0].duration, 50ms);
  // Nothing was queued ahead of it and the clock did not move, so its duration is 0ms.
  EXPECT_EQ(seen[1].duration, 0ms);
}

TEST(RequestFrameTest, HandlesRequestsOneAtATimeInArrivalOrder) {
  LogSink sink;
  RequestFrame frame(NoDatabase(&sink), "/tmp");
  std::mutex mutex;
  std::vector<std::string> answered;
  auto record = [&](const char* name) {
    return [&, name](Response r) {
      std::scoped_lock lock(mutex);
      answered.push_back(std::string(name) + ":" + std::string(r.body.view()));
    };
  };
  {
    FrameHold hold(frame);
    frame.Submit(Get("/hello?n=1"), record("1"));
    frame.Submit(Get("/hello?n=2"), record("2"));
    frame.Submit(Get("/hello?n=3"), record("3"));
    EXPECT_EQ(frame.Waiting(), 4u);  // the hold and three requests
    {
      std::scoped_lock lock(mutex);
      EXPECT_TRUE(answered.empty());
    }
  }
  ASSERT_TRUE(PollUntil([&] { return frame.Waiting() == 0; }));
  std::scoped_lock lock(mutex);
  // Answers come in the order of Submit, and the log lines follow the same order.
  EXPECT_EQ(answered,
            (std::vector<std::string>{"1:hello", "2:hello", "3:hello"}));
  std::vector<std::string> lines = sink.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("[1]=n=1"), std::string::npos);
  EXPECT_NE(lines[2].find("[1]=n=3"), std::string::npos);
}

TEST(RequestFrameTest, RunInTurnWaitsForTheRequestsQueuedBeforeIt) {
  RequestFrame frame(NoDatabase(), "/tmp");
  std::atomic<int> answered = 0;
  int seen_in_turn = -1;
  {
    FrameHold hold(frame);
    for (int i = 0; i < 3; ++i) {
      frame.Submit(Get("/hello"), [&](Response) { ++answered; });
    }
    // The probe queues its turn behind the three held requests.
    std::thread probe(
        [&] { frame.RunInTurn([&] { seen_in_turn = answered; }); });
    // 5 counts the hold, three requests and the probe's turn. Submitting the fourth only after
    // this wait puts it behind the turn for certain.
    ASSERT_TRUE(PollUntil([&] { return frame.Waiting() == 5; }));
    frame.Submit(Get("/hello"), [&](Response) { ++answered; });
    hold.Release();
    probe.join();
  }
  // The turn saw 3, not 4, because the request submitted after it ran after it.
  EXPECT_EQ(seen_in_turn, 3);
  ASSERT_TRUE(PollUntil([&] { return answered == 4; }));
}

TEST(RequestFrameTest, RunInTurnRethrowsAndNests) {
  RequestFrame frame(NoDatabase(), "/tmp");
  EXPECT_THROW(frame.RunInTurn([] { throw std::runtime_error("SELECT 1"); }),
               std::runtime_error);
  bool inner = false;
  // A turn started from inside a turn must not wait behind the outer one, or this call would never
  // return.
  frame.RunInTurn([&] { frame.RunInTurn([&] { inner = true; }); });
  EXPECT_TRUE(inner);
  EXPECT_EQ(frame.Handle(Get("/hello")).body, "hello");
}

TEST(RequestFrameTest, ShutdownFinishesQueuedWorkFirst) {
  RequestFrame frame(NoDatabase(), "/tmp");
  std::atomic<int> answered = 0;
  {
    FrameHold hold(frame);
    for (int i = 0; i < 3; ++i) {
      frame.Submit(Get("/hello"), [&](Response r) {
        if (r.body == "hello") ++answered;
      });
    }
    // Shutdown is called from another thread while the hold still blocks the order. It may return
    // only after the three queued requests are answered.
    std::thread stopper([&] { frame.Shutdown(); });
    hold.Release();
    stopper.join();
  }
  EXPECT_EQ(answered, 3);
  // Afterwards nothing runs a command, and turns still run one at a time.
  EXPECT_EQ(frame.Handle(Get("/hello")).body, ActiveStatusPage(MakerFooter()));
  bool ran = false;
  frame.RunInTurn([&] { ran = true; });
  EXPECT_TRUE(ran);
  // A second Shutdown must return without harm.
  frame.Shutdown();
}

TEST(RequestFrameTest, ARequestThatWaitedTooLongIsNotRun) {
  LogSink sink;
  RequestFrame::Options options;
  options.queue_wait = std::chrono::milliseconds(50);
  testing::ManualClock clock;
  options.clock = clock.Function();
  RequestFrame frame(NoDatabase(&sink), "/tmp", options);
  std::promise<Response> answered;
  {
    FrameHold hold(frame);
    frame.Submit(Get("/hello"),
                 [&](Response r) { answered.set_value(std::move(r)); });
    // 51ms passes during the hold, past the 50ms queue_wait. When the hold ends, the request is
    // answered with the lost page and is neither logged nor run.
    clock.Advance(std::chrono::milliseconds(51));
  }
  EXPECT_EQ(answered.get_future().get().body, LostPage());
  // It was neither logged nor run; the next one is.
  EXPECT_TRUE(sink.Lines().empty());
  EXPECT_EQ(frame.Handle(Get("/hello")).body, "hello");
}

TEST(RequestFrameTest, LargeRequestsBeyondTheQueuedBytesGetTheDefaultAnswer) {
  RequestFrame::Options options;
  options.max_queued_bytes = 1000;
  RequestFrame frame(NoDatabase(), "/tmp", options);
  // Each large target is over 600 bytes, so two of them do not fit in 1000 queued bytes. The
  // second is turned away with the active page, while the first and the small hello stay queued.
  const std::string large = "/hello?x=" + std::string(600, 'a');
  std::vector<std::string> answers(3);
  std::atomic<int> answered = 0;
  {
    FrameHold hold(frame);
    const std::string targets[] = {large, large, "/hello"};
    for (int i = 0; i < 3; ++i) {
      frame.Submit(Get(targets[i]), [&, i](Response r) {
        answers[i] = std::string(r.body.view());
        ++answered;
      });
    }
    // The second large one did not fit: it was answered at once, while the
    // first and the small one still wait.
    ASSERT_TRUE(PollUntil([&] { return answered == 1; }));
    EXPECT_EQ(answers[1], ActiveStatusPage(MakerFooter()));
  }
  ASSERT_TRUE(PollUntil([&] { return answered == 3; }));
  EXPECT_EQ(answers[0], "hello");
  EXPECT_EQ(answers[2], "hello");
}

TEST(RequestFrameTest, ATransactionLeftOpenIsRolledBackBeforeTheNextRequest) {
  db::Connection conn(testing::CreateTestDatabase("t_server_frame_rollback"));
  conn.Exec("CREATE TABLE t (n integer)");
  RequestFrame::Hooks hooks;
  hooks.connection = [&conn] { return &conn; };
  // A command that opens a transaction, writes and returns without ending
  // it, as an operator's query file can.
  hooks.commands.run = [&conn](std::string_view, command::CommandContext&,
                               Answer& answer, int*) {
    // The BEGIN is never committed, so the command returns with a transaction open and the insert
    // not yet final.
    conn.Exec("BEGIN");
    conn.Exec("INSERT INTO t VALUES (1)");
    answer.SetText("feito");
  };
  RequestFrame frame(hooks, "/tmp");
  testing::LogCapture log;
  EXPECT_EQ(frame.Handle(Get("/qualquer.sql")).body, "feito");
  // The connection belongs to the frame's worker: it is read in a turn.
  frame.RunInTurn([&] {
    EXPECT_FALSE(conn.InTransaction());
    // Zero rows show that the insert was rolled back, not committed.
    EXPECT_EQ(conn.Exec("SELECT count(*) FROM t").Text(0, 0), "0");
  });
  bool noted = false;
  for (const std::string& line : log.Lines())
    noted = noted || line.find("ela foi desfeita") != std::string::npos;
  EXPECT_TRUE(noted);
}

// The start-up uses the connection itself right after its turns (the
// parameters are seeded after the connection watch's probe): operator work
// that leaves a transaction open is rolled back before its caller goes on,
// never while the caller already uses the connection again.
TEST(RequestFrameTest, OperatorWorkLeftInATransactionIsRolledBackBeforeItReturns) {
  db::Connection conn(testing::CreateTestDatabase("t_server_frame_turn_rollback"));
  conn.Exec("CREATE TABLE t (n integer)");
  RequestFrame::Hooks hooks;
  // A slow look-up widens the moment between the work's end and the
  // frame's check of the connection.
  hooks.connection = [&conn] {
    std::this_thread::sleep_for(100ms);
    return &conn;
  };
  hooks.commands = command_table::TableDispatcher();
  RequestFrame frame(hooks, "/tmp");
  testing::LogCapture log;
  // Each pass runs once returning normally and once throwing. Both leave the BEGIN open, and the
  // rollback must be finished before RunInTurn returns, which the checks right after it on the
  // caller's thread test.
  for (const bool throws : {false, true}) {
    const auto work = [&] {
      conn.Exec("BEGIN");
      conn.Exec("INSERT INTO t VALUES (1)");
      if (throws) throw std::runtime_error("falhou");
    };
    if (throws) {
      EXPECT_THROW(frame.RunInTurn(work), std::runtime_error);
    } else {
      frame.RunInTurn(work);
    }
    EXPECT_FALSE(conn.InTransaction()) << "throws: " << throws;
    EXPECT_EQ(conn.Exec("SELECT count(*) FROM t").Text(0, 0), "0");
  }
  int noted = 0;
  for (const std::string& line : log.Lines())
    noted += line.find("Trabalho do operador: deixou uma transação aberta") !=
             std::string::npos;
  // One log line for each pass, so two in all.
  EXPECT_EQ(noted, 2);
}

// Commands that count their runs: "/ler?..." only reads (its requests share
// a key made of their parameters), "/gravar" writes and runs on its own.
// Each answer names the run that made it ("ler 1", "ler 2", ...).
struct CountingCommands {
  std::atomic<int> runs = 0;
  // Called inside a run of "/ler" before it answers, when set.
  std::function<void()> during_run;

  command::Dispatcher Dispatcher() {
    command::Dispatcher d;
    // The key joins every parameter after 'ler', so c=4 and c=5 differ. The lower-cased document
    // is compared, which lets /LER share with /ler.
    d.share_key = [](std::string_view lower, const Request& request) {
      if (lower != "/ler") return std::string();
      std::string key = "ler";
      for (std::size_t k = 1; k <= request.parameters.size(); ++k)
        key += "|" + request.parameters.Item(k);
      return key;
    };
    d.run = [this](std::string_view lower, command::CommandContext&,
                   Answer& answer, int*) {
      // The run number is taken before during_run is called, so a request submitted inside the
      // hook is served by a later run.
      const int run = ++runs;
      if (lower == "/ler" && during_run) during_run();
      answer.SetBytes(std::string(lower.substr(1)) + " " +
                      std::to_string(run));
    };
    return d;
  }
};

RequestFrame::Hooks Counting(CountingCommands& commands, LogSink& sink) {
  RequestFrame::Hooks hooks;
  hooks.connection = [] { return nullptr; };
  hooks.log_request = sink.Hook();
  hooks.commands = commands.Dispatcher();
  return hooks;
}

TEST(RequestFrameTest, IdenticalReadsWaitingTogetherShareOneRun) {
  CountingCommands commands;
  LogSink sink;
  RequestFrame::Hooks hooks = Counting(commands, sink);
  std::mutex mutex;
  std::vector<std::string> finished;
  hooks.on_finished = [&](const FinishedRequest& r) {
    std::scoped_lock lock(mutex);
    finished.push_back(r.document);
  };
  RequestFrame frame(hooks, "/tmp");
  std::vector<std::pair<std::string, Response>> answered;
  auto record = [&](std::string name) {
    return [&, name](Response r) {
      std::scoped_lock lock(mutex);
      answered.emplace_back(name, std::move(r));
    };
  };
  {
    FrameHold hold(frame);
    // a, b and c share; d differs in its parameter, e writes, f follows
    // other work, g and h share again.
    frame.Submit(Get("/ler?c=4"), record("a"));
    frame.Submit(Get("/LER?c=4"), record("b"));
    frame.Submit(Get("/ler?c=4"), record("c"));
    frame.Submit(Get("/ler?c=5"), record("d"));
    frame.Submit(Get("/gravar"), record("e"));
    frame.Submit(Get("/ler?c=4"), record("f"));
    std::thread turn([&] { frame.RunInTurn([] {}); });
    // 8 counts the hold, six requests and the turn. g and h arrive after the turn, so they cannot
    // join f's run and form one of their own.
    ASSERT_TRUE(PollUntil([&] { return frame.Waiting() == 8; }));
    frame.Submit(Get("/ler?c=4"), record("g"));
    frame.Submit(Get("/ler?c=4"), record("h"));
    hold.Release();
    turn.join();
  }
  ASSERT_TRUE(PollUntil([&] { return frame.Waiting() == 0; }));
  // Five runs in all: a-b-c, d, e, f, and g-h.
  EXPECT_EQ(commands.runs, 5);
  std::scoped_lock lock(mutex);
  std::vector<std::string> got;
  for (const auto& [name, r] : answered)
    got.push_back(name + ":" + std::string(r.body.view()));
  EXPECT_EQ(got, (std::vector<std::string>{"a:ler 1", "b:ler 1", "c:ler 1",
                                           "d:ler 2", "e:gravar 3", "f:ler 4",
                                           "g:ler 5", "h:ler 5"}));
  // One buffer for the requests of one run.
  EXPECT_TRUE(answered[1].second.body.SameBufferAs(answered[0].second.body));
  EXPECT_TRUE(answered[2].second.body.SameBufferAs(answered[0].second.body));
  // Every request is logged on its own, in order.
  const std::vector<std::string> lines = sink.Lines();
  ASSERT_EQ(lines.size(), 8u);
  // Each request is logged under the document as it was sent, /LER in capitals included.
  EXPECT_NE(lines[1].find("Document: /LER"), std::string::npos) << lines[1];
  EXPECT_NE(lines[3].find("[1]=c=5"), std::string::npos) << lines[3];
  EXPECT_NE(lines[4].find("Document: /gravar"), std::string::npos);
  // And counted on its own, in order.
  EXPECT_EQ(finished, (std::vector<std::string>{"/ler", "/LER", "/ler", "/ler",
                                                "/gravar", "/ler", "/ler",
                                                "/ler"}));
}

TEST(RequestFrameTest, ARequestArrivingDuringARunGetsARunOfItsOwn) {
  CountingCommands commands;
  LogSink sink;
  RequestFrame frame(Counting(commands, sink), "/tmp");
  std::promise<Response> second;
  // While the first run is under way, an identical request comes in: it
  // may not take the answer that run computed before it arrived.
  commands.during_run = [&] {
    // Only the first run submits, or every later run would submit yet another request.
    if (commands.runs != 1) return;
    frame.Submit(Get("/ler?c=4"),
                 [&](Response r) { second.set_value(std::move(r)); });
  };
  EXPECT_EQ(frame.Handle(Get("/ler?c=4")).body, "ler 1");
  EXPECT_EQ(second.get_future().get().body, "ler 2");
  // The first request and the one submitted during its run are each logged.
  EXPECT_EQ(sink.Lines().size(), 2u);
}

// Runs are shared only between requests that wait together. An identical request made after the
// first answered runs again.
TEST(RequestFrameTest, NoAnswerIsKeptForLaterRequests) {
  CountingCommands commands;
  LogSink sink;
  RequestFrame frame(Counting(commands, sink), "/tmp");
  EXPECT_EQ(frame.Handle(Get("/ler?c=4")).body, "ler 1");
  EXPECT_EQ(frame.Handle(Get("/ler?c=4")).body, "ler 2");
}

TEST(RequestFrameTest, ThrowsOfAnyTypeFailTheRequestNotTheFrame) {
  RequestFrame::Hooks hooks = NoDatabase();
  hooks.commands.run = [](std::string_view lower, command::CommandContext&,
                          Answer& answer, int*) {
    answer.SetText("parcial");
    // Throws that are not std::exception fail only their request. The text set before the throw is
    // the answer the client gets.
    if (lower == "/int") throw 42;
    if (lower == "/texto") throw std::string("erro");
    throw std::runtime_error("falhou");
  };
  RequestFrame frame(hooks, "/tmp");
  for (const char* target : {"/int", "/texto", "/outro"}) {
    EXPECT_EQ(frame.Handle(Get(target)).body, "parcial") << target;
  }
}

}  // namespace
}  // namespace varlo::server
