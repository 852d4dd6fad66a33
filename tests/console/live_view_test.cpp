// The live panel's data, the metrics text and the database state: what the
// operator and a supervisor read, byte for byte.
#include "console/live_view.h"

#include <gtest/gtest.h>

#include "console/database_state.h"
#include "console/metrics.h"

namespace varlo::console {
namespace {

using namespace std::chrono_literals;

TEST(LiveViewTest, TimeTakenText) {
  struct Case {
    std::chrono::nanoseconds took;
    const char* text;
  } cases[] = {{0ns, "0,0 ms"},       {340us, "0,3 ms"},   {3250us, "3,2 ms"},
               {99940us, "99,9 ms"},  {100ms, "100 ms"},   {2500ms, "2500 ms"}};
  for (const Case& c : cases) EXPECT_EQ(TookText(c.took), c.text);
}

TEST(LiveViewTest, RecentRequestsOnOneLineEach) {
  server::FinishedRequest r;
  r.document = "/cg.asp\r\nX";
  r.row = 12;
  r.outcome = server::RequestOutcome::kFailed;
  r.duration = 1500us;
  const auto lines = RecentRequests({r});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].document, "/cg.asp??X");
  EXPECT_EQ(lines[0].row, 12);
  EXPECT_EQ(lines[0].outcome, "failed");
  EXPECT_EQ(lines[0].took, "1,5 ms");
  EXPECT_EQ(lines[0].time.size(), 8u);  // HH:mm:ss
}

TEST(LiveViewTest, JsonOfTheView) {
  LiveView v;
  v.server_active = true;
  v.port = 8682;
  v.served = 7;
  v.per_minute = 2;
  v.queue = 1;
  v.recent = {{"10:00:00", "/cg.asp", 12, "ok", "3,2 ms"}};
  v.database_ok = true;
  v.database = "Conectado";
  v.hosts_known = true;
  v.hosts_on = true;
  v.hosts = {"127.0.0.1: \"abc\"\n"};
  v.enabled = {{"ativar", false}, {"desativar", true}};
  v.messages = {{2, "01/02/2018 10:00:00", "linha 1\r\nlinha 2", true}};
  v.questions = {{1, "DESEJA ATUALIZAR AGORA?"}};
  EXPECT_EQ(
      LiveJson(v),
      "{\"serverActive\":true,\"port\":8682,\"served\":7,\"perMinute\":2,"
      "\"queue\":1,\"recent\":[{\"time\":\"10:00:00\",\"document\":"
      "\"\\/cg.asp\",\"row\":12,\"outcome\":\"ok\",\"took\":\"3,2 ms\"}],"
      "\"databaseOk\":true,\"database\":\"Conectado\",\"hostsKnown\":true,"
      "\"hostsOn\":true,\"hosts\":[\"127.0.0.1: \\\"abc\\\"\\n\"],\"busy\":"
      "\"\",\"enabled\":{\"ativar\":false,\"desativar\":true},\"messages\":"
      "[{\"seq\":2,\"time\":\"01\\/02\\/2018 10:00:00\",\"text\":\"linha "
      "1\\r\\nlinha 2\",\"dialog\":true}],\"questions\":[{\"id\":1,\"text\":"
      "\"DESEJA ATUALIZAR AGORA?\"}]}");
  EXPECT_EQ(LiveJson(LiveView{}).find('\n'), std::string::npos);
  EXPECT_NE(LiveJson(LiveView{}).find("\"recent\":[],"), std::string::npos);
}

TEST(MetricsTest, PrometheusText) {
  MetricsView v;
  v.requests.total = 3;
  v.requests.by_row = {{{0, server::RequestOutcome::kNoCommand}, 1},
                       {{12, server::RequestOutcome::kAnswered}, 2}};
  v.requests.buckets[0] = 1;
  v.requests.buckets[3] = 1;
  v.requests.buckets.back() = 1;
  v.requests.duration_sum_seconds = 12.5;
  v.queue_depth = 4;
  v.database_reconnects = 1;
  v.schema_batches_failed = 2;
  v.orders_written = 9;
  v.server_active = true;
  const std::string text = RenderMetrics(v);
  const char* lines[] = {
      "# HELP varlo_requests_total Requests the server finished, by command "
      "table row (0: none applied) and outcome.\n# TYPE varlo_requests_total "
      "counter\n",
      "varlo_requests_total{row=\"0\",outcome=\"no_command\"} 1\n",
      "varlo_requests_total{row=\"12\",outcome=\"ok\"} 2\n",
      "# TYPE varlo_request_duration_seconds histogram\n",
      "varlo_request_duration_seconds_bucket{le=\"0.001\"} 1\n",
      "varlo_request_duration_seconds_bucket{le=\"0.005\"} 1\n",
      "varlo_request_duration_seconds_bucket{le=\"0.01\"} 2\n",
      "varlo_request_duration_seconds_bucket{le=\"10\"} 2\n",
      "varlo_request_duration_seconds_bucket{le=\"+Inf\"} 3\n",
      "varlo_request_duration_seconds_sum 12.5\n",
      "varlo_request_duration_seconds_count 3\n",
      "# TYPE varlo_request_queue_depth gauge\nvarlo_request_queue_depth 4\n",
      "# TYPE varlo_database_reconnects_total counter\n"
      "varlo_database_reconnects_total 1\n",
      "# TYPE varlo_schema_batches_failed_total counter\n"
      "varlo_schema_batches_failed_total 2\n",
      "# TYPE varlo_orders_written_total counter\n"
      "varlo_orders_written_total 9\n",
      "varlo_http_server_active 1\n",
      "varlo_database_up 0\n",
  };
  for (const char* line : lines)
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n---\n" << text;
  EXPECT_EQ(text.back(), '\n');
}

TEST(DatabaseStateTest, WhatTheOperatorReads) {
  const auto t0 = DatabaseState::Clock::now();
  DatabaseState s;
  EXPECT_EQ(s.Describe(t0).text, "Aguardando a primeira verificação");
  s.NoteProbeStarted(t0);
  s.NoteProbeEnded(true, "", t0);
  EXPECT_TRUE(s.Describe(t0).ok);
  EXPECT_EQ(s.Describe(t0).text, "Conectado");

  // A probe still waiting: fine for a moment, then "no answer" with the
  // time since it began, even when a second probe starts meanwhile.
  s.NoteProbeStarted(t0 + 10s);
  EXPECT_EQ(s.Describe(t0 + 12s).text, "Conectado");
  s.NoteProbeStarted(t0 + 12s);
  const DatabaseState::View silent = s.Describe(t0 + 17s);
  EXPECT_FALSE(silent.ok);
  EXPECT_EQ(silent.text, "Sem resposta há 7 s");

  s.NoteProbeEnded(false, "server closed the connection", t0 + 18s);
  EXPECT_EQ(s.Describe(t0 + 18s).text,
            "Conexão perdida: server closed the connection");
  EXPECT_FALSE(s.Describe(t0 + 18s).ok);

  DatabaseState none;
  none.NoteNoDatabase();
  EXPECT_EQ(none.Describe().text, "Sem banco de dados");
  EXPECT_FALSE(none.Describe().ok);
}

}  // namespace
}  // namespace varlo::console
