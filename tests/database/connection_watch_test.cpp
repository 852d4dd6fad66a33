#include "database/connection_watch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "base/process_flags.h"
#include "support/test_db.h"

namespace varlo::db {
namespace {

class ConnectionWatchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    conninfo_ = new std::string(
        varlo::testing::CreateTestDatabase("t_database_connection_watch"));
  }
  void SetUp() override {
    base::SetRestartInProgress(false);
    watched_ = std::make_unique<Connection>(*conninfo_);
    admin_ = std::make_unique<Connection>(*conninfo_);
  }
  void TearDown() override { base::SetRestartInProgress(false); }

  // Ends the watched session from the server side, as a database that goes
  // away does; the server answers once the session is gone.
  void KillWatchedSession() {
    ASSERT_EQ(admin_
                  ->Exec("SELECT pg_terminate_backend($1, 10000)",
                         {P(watched_->BackendPid())})
                  .Text(0, 0),
              "t");
  }

  // A request order of one: the probe runs while `in_turn` is set.
  ConnectionWatch::Options Options() {
    ConnectionWatch::Options o;
    o.conn = watched_.get();
    o.run_in_turn = [this](const std::function<void()>& probe) {
      std::scoped_lock lock(turn_);
      in_turn_ = true;
      ++turns_;
      probe();
      in_turn_ = false;
    };
    o.on_loss = [this] {
      EXPECT_FALSE(in_turn_) << "the loss callback ran inside the turn";
      EXPECT_FALSE(watched_->IsConnected());
      ++losses_;
    };
    return o;
  }

  static std::string* conninfo_;
  std::unique_ptr<Connection> watched_;
  std::unique_ptr<Connection> admin_;
  std::mutex turn_;
  std::atomic<bool> in_turn_{false};
  std::atomic<int> turns_{0};
  std::atomic<int> losses_{0};
};
std::string* ConnectionWatchTest::conninfo_ = nullptr;

TEST_F(ConnectionWatchTest, AHealthyConnectionIsLeftAlone) {
  ConnectionWatch watch(Options());
  EXPECT_FALSE(watch.Tick());
  EXPECT_FALSE(watch.Tick());
  EXPECT_EQ(turns_, 2);
  EXPECT_EQ(losses_, 0);
  EXPECT_TRUE(watched_->IsConnected());
  EXPECT_FALSE(base::RestartInProgress());
}

TEST_F(ConnectionWatchTest, ALostConnectionRestartsOnce) {
  ConnectionWatch watch(Options());
  KillWatchedSession();
  EXPECT_TRUE(watch.Tick());
  EXPECT_EQ(losses_, 1);
  EXPECT_FALSE(watched_->IsConnected());
  EXPECT_TRUE(base::RestartInProgress());
  // While the restart is under way the watch probes no more.
  EXPECT_FALSE(watch.Tick());
  EXPECT_EQ(turns_, 1);
  EXPECT_EQ(losses_, 1);
}

TEST_F(ConnectionWatchTest, AFailingProbeMarksTheConnectionLost) {
  // The session is still there, but the probe fails (a transaction left
  // aborted): the program must not go on with a connection it cannot trust.
  watched_->Exec("BEGIN");
  EXPECT_THROW(watched_->Exec("SELECT * FROM nada"), SqlError);
  ConnectionWatch watch(Options());
  EXPECT_TRUE(watch.Tick());
  EXPECT_FALSE(watched_->IsConnected());
  EXPECT_EQ(losses_, 1);
}

TEST_F(ConnectionWatchTest, TheProbeWaitsForTheRequestHoldingTheTurn) {
  ConnectionWatch watch(Options());
  std::unique_lock request(turn_);  // a request holds the turn
  std::thread timer([&watch] { EXPECT_TRUE(watch.Tick()); });
  KillWatchedSession();
  EXPECT_EQ(turns_, 0);
  request.unlock();
  timer.join();
  EXPECT_EQ(turns_, 1);
  EXPECT_EQ(losses_, 1);
}

TEST_F(ConnectionWatchTest, WithoutARequestOrderTheProbeRunsDirectly) {
  ConnectionWatch::Options o;
  o.conn = watched_.get();
  int losses = 0;
  o.on_loss = [&] { ++losses; };
  ConnectionWatch watch(std::move(o));
  EXPECT_FALSE(watch.Tick());
  KillWatchedSession();
  EXPECT_TRUE(watch.Tick());
  EXPECT_EQ(losses, 1);
}

}  // namespace
}  // namespace varlo::db
