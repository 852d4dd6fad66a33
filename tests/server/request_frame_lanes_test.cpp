// The lanes of the request order against the test cluster: reads on the
// read connections with the snapshot of their turn, ad-hoc texts on the
// ad-hoc connections, writes on the main connection, with commands of the
// test's own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/text.h"
#include "command/answer.h"
#include "database/connection_pool.h"
#include "database/pg.h"
#include "files/ad_hoc_queries.h"
#include "frame_test_support.h"
#include "server/request_frame.h"
#include "support/test_db.h"
#include "support/test_util.h"

namespace varlo::server {
namespace {

using namespace std::chrono_literals;
using command::Answer;
using command::Lane;
using command::Request;
using test_support::FrameHold;
using test_support::Get;
using test_support::PollUntil;

constexpr char kFailed[] =
    "{\"DataSetName\":\"ConsultaSQL_DataSet\",\"DataSetCount\":\"0\","
    "\"Status\":\"2\",\"DataFieldList\":[]}";

// The test's commands, each in the lane of its kind:
//   /gravar?<n>       write: inserts n into t
//   /ler?<ms>         read: waits ms in its transaction, then answers where
//                     it ran ("principal" or "leitura") and the numbers in t
//   /consulta?<sql>   ad-hoc: the text as "/consulta_sql.asp" runs it
//   /hello            write: "hello", without the database
// Identical /ler requests share a run.
struct LaneCommands {
  std::atomic<int> reads = 0;  // runs of /ler
  // The lane of /consulta; kWrite shows what happens off the ad-hoc lane.
  Lane ad_hoc_lane = Lane::kAdHoc;

  command::Dispatcher Dispatcher() {
    command::Dispatcher d;
    d.lane_of = [this](std::string_view lower, const Request&) {
      if (lower == "/ler") return Lane::kRead;
      if (lower == "/consulta") return ad_hoc_lane;
      return Lane::kWrite;
    };
    d.share_key = [](std::string_view lower, const Request& request) {
      return lower == "/ler" ? "ler|" + request.parameters.Item(1)
                             : std::string();
    };
    d.run = [this](std::string_view lower, command::CommandContext& ctx,
                   Answer& answer, int* row) {
      *row = 1;
      const Request& request = *ctx.request;
      if (lower == "/hello") {
        answer.SetText("hello");
      } else if (lower == "/gravar") {
        ctx.Conn().Exec("INSERT INTO t VALUES ($1::integer)",
                        {db::P(request.parameters.Item(1))});
        answer.SetText("ok " + request.parameters.Item(1));
      } else if (lower == "/ler") {
        ++reads;
        ctx.Conn().Exec("SELECT pg_sleep($1::integer / 1000.0)",
                        {db::P(request.parameters.Item(1))});
        answer.SetText(
            std::string(ctx.main_connection ? "principal|" : "leitura|") +
            std::string(ctx.Conn()
                            .Exec("SELECT COALESCE(string_agg(n::text, ',' "
                                  "ORDER BY n), '') FROM t")
                            .Text(0, 0)));
      } else if (lower == "/consulta") {
        files::RunSqlText(ctx, request.parameters.Item(1), answer);
      }
    };
    return d;
  }
};

// Answers as they come, in the order they came.
class Answers {
 public:
  std::function<void(Response)> For(const std::string& name) {
    return [this, name](Response r) {
      std::scoped_lock lock(mutex_);
      order_.push_back(name);
      bodies_[name] = std::string(r.body.view());
      times_[name] = std::chrono::steady_clock::now() - start_;
    };
  }
  // How long after this object was made `name` was answered.
  std::chrono::steady_clock::duration Time(const std::string& name) {
    Body(name);
    std::scoped_lock lock(mutex_);
    return times_[name];
  }
  bool Has(const std::string& name) {
    std::scoped_lock lock(mutex_);
    return bodies_.count(name) != 0;
  }
  std::string Body(const std::string& name) {
    EXPECT_TRUE(PollUntil([&] { return Has(name); }, 30s)) << name;
    std::scoped_lock lock(mutex_);
    return bodies_[name];
  }
  // The position of `name` among the answers so far; -1 when not answered.
  int Position(const std::string& name) {
    std::scoped_lock lock(mutex_);
    for (std::size_t i = 0; i < order_.size(); ++i)
      if (order_[i] == name) return static_cast<int>(i);
    return -1;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> order_;
  std::map<std::string, std::string> bodies_;
  std::map<std::string, std::chrono::steady_clock::duration> times_;
  const std::chrono::steady_clock::time_point start_ =
      std::chrono::steady_clock::now();
};

class RequestFrameLanesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    conninfo_ = new std::string(
        varlo::testing::CreateTestDatabase("t_server_frame_lanes"));
  }
  static void TearDownTestSuite() {
    delete conninfo_;
    conninfo_ = nullptr;
  }
  void SetUp() override {
    // A scratch table of the test's own dispatcher, made by the owner of
    // the schema it lives in.
    varlo::testing::AdminExec(
        "t_server_frame_lanes",
        "DROP TABLE IF EXISTS public.t; CREATE TABLE public.t (n integer); "
        "GRANT SELECT, INSERT ON public.t TO varlo_servidor");
  }

  static db::PoolOptions Pool(std::size_t size, bool reset) {
    db::PoolOptions options;
    options.conninfo = *conninfo_;
    options.connect.application_name = reset ? "lanes_ad_hoc" : "lanes_read";
    options.connect.search_path = "public";
    options.size = size;
    options.reset_sessions = reset;
    return options;
  }

  // A frame over the main connection, the commands and the given pools.
  std::unique_ptr<RequestFrame> Frame(db::ConnectionPool* read,
                                      db::ConnectionPool* ad_hoc,
                                      RequestFrame::Options options = {}) {
    RequestFrame::Hooks hooks;
    hooks.connection = [this] { return &main_; };
    hooks.commands = commands_.Dispatcher();
    hooks.read_connections = read;
    hooks.ad_hoc_connections = ad_hoc;
    return std::make_unique<RequestFrame>(hooks, "/tmp", options);
  }

  // Run on the main connection in the frame's order.
  std::string Scalar(RequestFrame& frame, std::string_view sql) {
    std::string value;
    frame.RunInTurn([&] { value = std::string(main_.Exec(sql).Text(0, 0)); });
    return value;
  }

  static std::string* conninfo_;
  db::Connection main_{*conninfo_};
  LaneCommands commands_;
};
std::string* RequestFrameLanesTest::conninfo_ = nullptr;

// Each read sees the writes of the requests before it and none after, even
// when it is slow and a later write commits while it runs; the write does
// not wait for it.
TEST_F(RequestFrameLanesTest, AReadSeesEveryEarlierWriteAndNoLaterOne) {
  db::ConnectionPool reads(Pool(2, false));
  auto frame = Frame(&reads, nullptr);
  Answers answers;
  {
    FrameHold hold(*frame);
    frame->Submit(Get("/ler?1000"), answers.For("r1"));
    frame->Submit(Get("/gravar?1"), answers.For("w1"));
    frame->Submit(Get("/ler?0"), answers.For("r2"));
    frame->Submit(Get("/gravar?2"), answers.For("w2"));
    frame->Submit(Get("/ler?0"), answers.For("r3"));
  }
  EXPECT_EQ(answers.Body("r1"), "leitura|");
  EXPECT_EQ(answers.Body("r2"), "leitura|1");
  EXPECT_EQ(answers.Body("r3"), "leitura|1,2");
  EXPECT_EQ(answers.Body("w1"), "ok 1");
  EXPECT_EQ(answers.Body("w2"), "ok 2");
  // The writes were answered while the slow read still ran.
  EXPECT_LT(answers.Position("w2"), answers.Position("r1"));
  ASSERT_TRUE(PollUntil([&] { return frame->Waiting() == 0; }));
}

TEST_F(RequestFrameLanesTest, ASlowReadHoldsNeitherALaterWriteNorHello) {
  db::ConnectionPool reads(Pool(2, false));
  auto frame = Frame(&reads, nullptr);
  Answers answers;
  frame->Submit(Get("/ler?3000"), answers.For("lenta"));
  EXPECT_EQ(frame->Handle(Get("/hello")).body, "hello");
  EXPECT_EQ(frame->Handle(Get("/gravar?5")).body, "ok 5");
  EXPECT_EQ(frame->Handle(Get("/ler?0")).body, "leitura|5");
  EXPECT_FALSE(answers.Has("lenta")) << "answered before the others";
  EXPECT_EQ(answers.Body("lenta"), "leitura|");
}

// Reads wait at their turn for a free read connection: with one, they run
// one after another, in order.
TEST_F(RequestFrameLanesTest, AReadWaitsAtItsTurnForAFreeConnection) {
  db::ConnectionPool reads(Pool(1, false));
  auto frame = Frame(&reads, nullptr);
  Answers answers;
  frame->Submit(Get("/ler?300"), answers.For("r1"));
  frame->Submit(Get("/gravar?3"), answers.For("w1"));
  frame->Submit(Get("/ler?1"), answers.For("r2"));
  frame->Submit(Get("/gravar?4"), answers.For("w2"));
  EXPECT_EQ(answers.Body("r2"), "leitura|3");
  EXPECT_EQ(answers.Body("r1"), "leitura|");
  EXPECT_LT(answers.Position("w1"), answers.Position("r1"));
  EXPECT_GE(answers.Time("w2"), 300ms)
      << "the second read held the order until the first gave its "
         "connection back";
}

TEST_F(RequestFrameLanesTest, ReadsWithoutAPoolRunOnTheMainConnection) {
  auto frame = Frame(nullptr, nullptr);
  frame->Handle(Get("/gravar?6"));
  EXPECT_EQ(frame->Handle(Get("/ler?0")).body, "principal|6");
  // And when the pool cannot connect, the read still runs there.
  db::PoolOptions broken = Pool(1, false);
  broken.conninfo += " dbname=nao_existe";
  db::ConnectionPool unreachable(broken);
  auto second = Frame(&unreachable, nullptr);
  varlo::testing::LogCapture log;
  EXPECT_EQ(second->Handle(Get("/ler?0")).body, "principal|6");
  bool noted = false;
  for (const std::string& line : log.Lines())
    noted = noted || line.find("leitura(s) feita(s) na conexão principal") !=
                         std::string::npos;
  EXPECT_TRUE(noted);
}

// A read connection the database closed while it waited in the pool is
// made anew at the next read's turn; the read stays on its lane.
TEST_F(RequestFrameLanesTest, ALostReadConnectionIsMadeAnew) {
  db::ConnectionPool reads(Pool(1, false));
  auto frame = Frame(&reads, nullptr);
  EXPECT_EQ(frame->Handle(Get("/ler?0")).body, "leitura|");
  main_.Exec(
      "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
      "WHERE application_name = 'lanes_read'");
  frame->Handle(Get("/gravar?4"));
  EXPECT_EQ(frame->Handle(Get("/ler?0")).body, "leitura|4");
}

TEST_F(RequestFrameLanesTest, IdenticalReadsShareOneRunOnTheReadLane) {
  db::ConnectionPool reads(Pool(2, false));
  auto frame = Frame(&reads, nullptr);
  Answers answers;
  {
    FrameHold hold(*frame);
    for (const char* name : {"a", "b", "c"})
      frame->Submit(Get("/ler?0"), answers.For(name));
  }
  for (const char* name : {"a", "b", "c"})
    EXPECT_EQ(answers.Body(name), "leitura|") << name;
  EXPECT_EQ(commands_.reads, 1);
}

TEST_F(RequestFrameLanesTest, ShutdownLetsTheReadsUnderWayFinish) {
  db::ConnectionPool reads(Pool(2, false));
  auto frame = Frame(&reads, nullptr);
  frame->Handle(Get("/gravar?8"));
  Answers answers;
  frame->Submit(Get("/ler?500"), answers.For("r"));
  frame->Shutdown();
  EXPECT_TRUE(answers.Has("r"));
  EXPECT_EQ(answers.Body("r"), "leitura|8");
  EXPECT_EQ(frame->Waiting(), 0u);
}

// Without an ad-hoc connection, an ad-hoc text answers as for a database
// error, the reason goes to the program log, and nothing runs on the main
// connection, whatever lane the command was given.
TEST_F(RequestFrameLanesTest, AnAdHocTextNeverRunsOnTheMainConnection) {
  const std::string lock = "/consulta?select pg_advisory_lock(99)";
  {
    RequestFrame::Options options;
    options.ad_hoc_unavailable = "sem papel de consulta";
    auto frame = Frame(nullptr, nullptr, options);
    varlo::testing::LogCapture log;
    EXPECT_EQ(frame->Handle(Get(lock)).body, kFailed);
    EXPECT_TRUE(log.Has(
        "Fila de pedidos: 1 consulta(s) avulsa(s) sem conexão: sem papel de "
        "consulta"));
  }
  {
    commands_.ad_hoc_lane = Lane::kWrite;
    auto frame = Frame(nullptr, nullptr);
    varlo::testing::LogCapture log;
    EXPECT_EQ(frame->Handle(Get(lock)).body, kFailed);
    EXPECT_TRUE(
        log.Has("Consulta SQL: recusada na conexão principal do programa"));
  }
  EXPECT_EQ(std::string(main_
                            .Exec("SELECT count(*) FROM pg_locks WHERE "
                                  "locktype = 'advisory'")
                            .Text(0, 0)),
            "0");
}

// What an ad-hoc text leaves in its session does not outlive its request:
// the next requests on that connection meet none of it, and the main
// connection's prepared statements are its own.
TEST_F(RequestFrameLanesTest, AnAdHocTextLeavesNothingBehind) {
  db::ConnectionPool ad_hoc(Pool(1, true));
  auto frame = Frame(nullptr, &ad_hoc);
  static const db::Statement kMainStatement("SELECT 'principal'");
  frame->RunInTurn([&] { main_.Exec(kMainStatement); });
  for (const char* text :
       {"prepare sequestro as select 'HIJACKED'", "deallocate all",
        "deallocate varlo_1", "select set_config('search_path', "
        "'pg_catalog', false)",
        "select pg_advisory_lock(77)", "listen canal"}) {
    SCOPED_TRACE(text);
    frame->Handle(Get(std::string("/consulta?") + text));
  }
  const auto one = [&](const std::string& sql) {
    const std::string body = std::string(
        frame->Handle(Get("/consulta?" + sql)).body.view());
    const std::size_t at = body.find("\"v\":\"");
    return at == std::string::npos ? body
                                   : body.substr(at + 5, body.find('"', at + 5) -
                                                              at - 5);
  };
  EXPECT_EQ(one("select count(*) as v from pg_prepared_statements"), "0");
  EXPECT_EQ(one("select current_setting('search_path') as v"), "public");
  EXPECT_EQ(one("select count(*) as v from pg_listening_channels()"), "0");
  EXPECT_EQ(Scalar(*frame,
                   "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory'"),
            "0");
  std::string mine;
  frame->RunInTurn(
      [&] { mine = std::string(main_.Exec(kMainStatement).Text(0, 0)); });
  EXPECT_EQ(mine, "principal");
}

// Two ad-hoc queries run at once; a third takes its snapshot at its turn
// and waits for one of them, while later requests go on; a fourth, with no
// connection left, answers at once.
TEST_F(RequestFrameLanesTest, TwoAdHocQueriesRunTheThirdWaitsTheFourthIsTurnedAway) {
  db::ConnectionPool ad_hoc(Pool(3, true));
  RequestFrame::Options options;
  options.ad_hoc_running = 2;
  auto frame = Frame(nullptr, &ad_hoc, options);
  Answers answers;
  varlo::testing::LogCapture log;
  {
    FrameHold hold(*frame);
    frame->Submit(Get("/consulta?select pg_sleep(1.5) as a"), answers.For("a1"));
    frame->Submit(Get("/consulta?select pg_sleep(1.5) as a"), answers.For("a2"));
    frame->Submit(
        Get("/consulta?select string_agg(n::text, ',') as n from t"),
        answers.For("a3"));
    frame->Submit(Get("/gravar?9"), answers.For("w"));
    frame->Submit(Get("/consulta?select 1 as um"), answers.For("a4"));
    frame->Submit(Get("/hello"), answers.For("h"));
  }
  EXPECT_EQ(answers.Body("a4"), kFailed);
  EXPECT_EQ(answers.Body("h"), "hello");
  EXPECT_EQ(answers.Body("w"), "ok 9");
  // The third saw the table as it stood at its turn, before the write.
  EXPECT_EQ(answers.Body("a3"),
            "{\"DataSetName\":\"ConsultaSQL_DataSet\",\"DataSetCount\":1,"
            "\"DataFieldList\":[{\"n\":\"\"}],\"Status\":\"1\"}");
  answers.Body("a1");
  answers.Body("a2");
  const int first_slow =
      std::min(answers.Position("a1"), answers.Position("a2"));
  EXPECT_LT(answers.Position("a4"), first_slow);
  EXPECT_LT(answers.Position("w"), first_slow);
  EXPECT_GT(answers.Position("a3"), first_slow)
      << "the third ran only once one of the first two had ended";
  EXPECT_TRUE(
      log.Has("Fila de pedidos: 1 consulta(s) avulsa(s) sem conexão: todas as "
              "conexões de consultas avulsas estão ocupadas ou à espera"));
}

// The time limit counts from the request's turn, its wait for a run
// included: past it, the request answers as for a database error.
TEST_F(RequestFrameLanesTest, AnAdHocRequestPastItsTimeLimitFails) {
  db::ConnectionPool ad_hoc(Pool(2, true));
  RequestFrame::Options options;
  options.ad_hoc_running = 1;
  options.ad_hoc_time_limit = 1000ms;
  auto frame = Frame(nullptr, &ad_hoc, options);
  Answers answers;
  frame->Submit(Get("/consulta?select pg_sleep(5) as a"), answers.For("lenta"));
  frame->Submit(Get("/consulta?select pg_sleep(3) as a"), answers.For("na_fila"));
  EXPECT_EQ(answers.Body("lenta"), kFailed);
  EXPECT_EQ(answers.Body("na_fila"), kFailed);
  // Timed from its own run, the second would have had a second more.
  EXPECT_LT(answers.Time("na_fila"), 1800ms);
}

}  // namespace
}  // namespace varlo::server
