// The restart after a lost database: the notice, the attempt limit, the
// growing waits, a new outage after a minute of service, and the new image
// executed in place of the old one.
#include "app/restart.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <set>

#include "app/file_text.h"
#include "app/instance_lock.h"
#include "base/files.h"
#include "base/process_flags.h"
#include "support/test_db.h"
#include "support/test_util.h"

namespace varlo::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using std::chrono::milliseconds;
using std::chrono::steady_clock;
using varlo::testing::FileText;
using varlo::testing::TempDir;

constexpr char kEquals[] = "==========================================";
constexpr char kLost[] =
    "ERRO DE CONEXÃO COM O BANCO DE DADOS A APLICAÇÃO FOI REINICIADA...";
constexpr char kExceeded[] =
    "EXCEDEU O NÚMERO DE 10 TENTATIVAS.\r\nVERIFIQUE O BANCO DE DADOS, "
    "CONEXÃO, FIREWALL, ANTIVIRUS E REDE MANUALMENTE.\r\n";

std::vector<std::string> NoticesIn(const fs::path& folder) {
  return base::FindFiles(folder, "Log_ErroDeConexao*.TXT", false);
}

// The notice's moment is local time: the table is written for UTC.
class UtcZone {
 public:
  UtcZone() { tzset(); }
  ~UtcZone() {
    tz_.reset();
    tzset();
  }

 private:
  std::optional<varlo::testing::EnvVar> tz_{std::in_place, "TZ", "UTC"};
};

TEST(RestartNotice, TextOfEachAttempt) {
  const UtcZone utc;
  // 25/12/2018 19:05:00.007 UTC
  const auto moment = std::chrono::system_clock::time_point(1545764700s) + 7ms;
  struct Case {
    int count;
    const char* company;
    std::string want;
  } cases[] = {
      {0, "Varlo Sistemas",
       std::string("VARLO SISTEMAS\r\nVarloWebServer Android\r\n") + kEquals +
           "\r\n" + kLost +
           "\r\nTENTATIVA 1 DE 10.\r\n\r\n"
           "25/12/2018 19:05:00.007\r\n"},
      {10, "Restaurante Ação",
       std::string("RESTAURANTE AÇÃO\r\nVarloWebServer Android\r\n") + kEquals +
           "\r\n" + kLost +
           "\r\nTENTATIVA 11 DE 10.\r\n\r\n"
           "25/12/2018 19:05:00.007\r\n"},
      {11, "x",
       std::string("X\r\nVarloWebServer Android\r\n") + kEquals + "\r\n" +
           kLost + "\r\nTENTATIVA 12 DE 10.\r\n" + kExceeded +
           "\r\n25/12/2018 19:05:00.007\r\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RestartNoticeText(c.count, c.company, moment), c.want) << c.count;
}

TEST(RestartNotice, FileNamesHaveTwelveOrMoreDigits) {
  const std::regex name("Log_ErroDeConexao[0-9]{12,}\\.TXT");
  std::set<std::string> seen;
  for (unsigned seed = 0; seed < 500; ++seed) {
    std::mt19937_64 random(seed);
    const std::string file = RestartNoticeFileName(random);
    EXPECT_TRUE(std::regex_match(file, name)) << file;
    seen.insert(file);
  }
  EXPECT_GT(seen.size(), 490u) << "names must differ from seed to seed";
}

TEST(RestartNotice, OldNoticesAreDeleted) {
  TempDir dir;
  const std::vector<std::string> notices = {"Log_ErroDeConexao123456789012.TXT",
                                            "log_erroDeconexao9.txt",
                                            "Log_ErroDeConexao.TXT"};
  const std::vector<std::string> others = {"Log_ErroDeConexao1.TXT.bak",
                                           "Outro.TXT", "Log_Erro.TXT"};
  for (const auto& f : notices) varlo::testing::WriteAll(dir.path() / f, "x");
  for (const auto& f : others) varlo::testing::WriteAll(dir.path() / f, "x");
  DeleteRestartNotices(dir.path());
  for (const auto& f : notices) EXPECT_FALSE(fs::exists(dir.path() / f)) << f;
  for (const auto& f : others) EXPECT_TRUE(fs::exists(dir.path() / f)) << f;
}

// A restart whose waits, release and start are recorded instead of done.
struct Recorder {
  std::vector<std::string> events;
  std::vector<NewCopy> started;
  steady_clock::time_point now{};
  bool ask_to_end = false;

  RestartSetup Setup(const fs::path& folder, RestartTiming timing = {}) {
    RestartSetup s;
    s.program_name = "varlo-webserver";
    s.extra_args = {"--home", "/srv/varlo"};
    s.company = "Varlo Sistemas";
    s.folder = folder;
    s.timing = timing;
    s.clock = [this] { return now; };
    s.open_notice = [this](const fs::path& f) {
      events.push_back("open " + f.filename().string().substr(0, 17));
    };
    s.release = [this] { events.push_back("release"); };
    s.wait = [this](milliseconds pause) {
      events.push_back("wait " + std::to_string(pause.count()));
      return !ask_to_end;
    };
    s.start = [this](const NewCopy& copy) {
      events.push_back("start");
      started.push_back(copy);
    };
    return s;
  }
};

TEST(Restart, AttemptLimit) {
  struct Case {
    int count;
    int attempt;
    bool stopped;
    std::vector<std::string> events;
  } cases[] = {
      {0,
       1,
       false,
       {"open Log_ErroDeConexao", "release", "wait 1000", "start"}},
      {9,
       10,
       false,
       {"open Log_ErroDeConexao", "release", "wait 60000", "start"}},
      // The tenth count still starts attempt 11; above it, no new image.
      {10,
       11,
       false,
       {"open Log_ErroDeConexao", "release", "wait 60000", "start"}},
      {11, 12, true, {"open Log_ErroDeConexao", "release"}},
      {1001, 1002, true, {"open Log_ErroDeConexao", "release"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Recorder r;
    const RestartOutcome out = PerformRestart(r.Setup(dir.path()), c.count,
                                              std::nullopt, "MARIA", "S3nh@");
    EXPECT_EQ(out.attempt, c.attempt) << c.count;
    EXPECT_EQ(out.stopped, c.stopped) << c.count;
    EXPECT_EQ(r.events, c.events) << c.count;
    const auto notices = NoticesIn(dir.path());
    ASSERT_EQ(notices.size(), 1u) << c.count;
    EXPECT_EQ(fs::path(notices[0]), out.notice);
    const std::string notice = FileText(notices[0]);
    EXPECT_NE(notice.find("\r\nTENTATIVA " + std::to_string(c.attempt) +
                          " DE 10.\r\n"),
              std::string::npos)
        << notice;
    EXPECT_EQ(notice.find("EXCEDEU") != std::string::npos, c.stopped) << notice;
    if (c.stopped) {
      EXPECT_TRUE(r.started.empty());
      continue;
    }
    ASSERT_EQ(r.started.size(), 1u);
    const NewCopy& copy = r.started[0];
    EXPECT_EQ(copy.executable, fs::path("/proc/self/exe"));
    EXPECT_EQ(copy.program_name, "varlo-webserver");
    EXPECT_EQ(copy.args, (std::vector<std::string>{
                             "/U:MARIA", "/T:" + std::to_string(c.attempt),
                             "--home", "/srv/varlo"}));
    EXPECT_EQ(copy.password, "S3nh@");
  }
}

TEST(Restart, AWriteFailureOfTheNoticeDoesNotStopTheRestart) {
  Recorder r;
  varlo::testing::LogCapture log;
  const RestartOutcome out = PerformRestart(r.Setup("/nao/existe/pasta"), 0,
                                            std::nullopt, "MARIA", "p");
  EXPECT_EQ(r.started.size(), 1u);
  EXPECT_FALSE(out.stopped);
  EXPECT_FALSE(log.Lines().empty());
}

TEST(Restart, WaitsDoubleUpToTheLongest) {
  const RestartTiming defaults;
  const RestartTiming short_ones{250ms, 4000ms, 60000ms};
  const RestartTiming capped{5000ms, 3000ms, 60000ms};
  const RestartTiming none{0ms, 60000ms, 60000ms};
  struct Case {
    int attempt;
    const RestartTiming* timing;
    long long want_ms;
  } cases[] = {
      {1, &defaults, 1000},     {2, &defaults, 2000},
      {3, &defaults, 4000},     {6, &defaults, 32000},
      {7, &defaults, 60000},    {11, &defaults, 60000},
      {1000, &defaults, 60000}, {INT32_MAX, &defaults, 60000},
      {1, &short_ones, 250},    {3, &short_ones, 1000},
      {5, &short_ones, 4000},   {9, &short_ones, 4000},
      {1, &capped, 3000},       {INT32_MAX, &none, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WaitBeforeAttempt(c.attempt, *c.timing).count(), c.want_ms)
        << c.attempt;
}

// One outage that outlasts every attempt: each new image fails to connect
// and restarts with the count its data module holds (the number it was
// given plus one).
TEST(Restart, OneOutageSpansSeveralMinutesBeforeTheLimit) {
  TempDir dir;
  Recorder r;
  const RestartSetup setup = r.Setup(dir.path());
  std::vector<int> attempts;
  milliseconds total{0};
  int count = 0;
  for (;;) {
    const RestartOutcome out =
        PerformRestart(setup, count, std::nullopt, "MARIA", "p");
    attempts.push_back(out.attempt);
    total += out.waited;
    if (out.stopped) break;
    count = out.attempt + 1;
  }
  EXPECT_EQ(attempts, (std::vector<int>{1, 3, 5, 7, 9, 11, 13}));
  EXPECT_EQ(total, 201000ms);
  EXPECT_GE(total, std::chrono::minutes(3));
}

TEST(Restart, AMinuteOfServiceStartsANewOutage) {
  const steady_clock::time_point start = steady_clock::time_point() + 1h;
  struct Case {
    const char* name;
    int count;
    std::optional<steady_clock::duration> served;  // nullopt: never served
    int attempt;
    long long wait_ms;
  } cases[] = {
      {"never served", 6, std::nullopt, 7, 60000},
      {"just under a minute", 6, 59999ms, 7, 60000},
      {"a minute", 6, 60000ms, 1, 1000},
      {"hours", 6, 5h, 1, 1000},
      {"a minute after the limit was near", 11, 60000ms, 1, 1000},
      {"first loss", 0, 2h, 1, 1000},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Recorder r;
    std::optional<steady_clock::time_point> since;
    if (c.served) {
      since = start;
      r.now = start + *c.served;
    }
    const RestartOutcome out =
        PerformRestart(r.Setup(dir.path()), c.count, since, "MARIA", "p");
    EXPECT_EQ(out.attempt, c.attempt) << c.name;
    EXPECT_FALSE(out.stopped) << c.name;
    EXPECT_EQ(out.waited.count(), c.wait_ms) << c.name;
    ASSERT_EQ(r.started.size(), 1u) << c.name;
    EXPECT_EQ(r.started[0].args[1], "/T:" + std::to_string(c.attempt))
        << c.name;
  }
}

TEST(Restart, TimingFromSystemIni) {
  struct Case {
    const char* ini;
    long long first, longest, fresh;
  } cases[] = {
      {"", 1000, 60000, 60000},
      {"[Reinicio]\r\nPrimeiraEspera=250\r\nEsperaMaxima=4000\r\n"
       "TempoDeServico=5000\r\n",
       250, 4000, 5000},
      {"[Reinicio]\r\nPrimeiraEspera=um\r\nEsperaMaxima=-5\r\n"
       "TempoDeServico=\r\n",
       1000, 60000, 60000},
  };
  for (const Case& c : cases) {
    const RestartTiming t = ReadRestartTiming(base::IniFile::Parse(c.ini));
    EXPECT_EQ(t.first_wait.count(), c.first) << c.ini;
    EXPECT_EQ(t.longest_wait.count(), c.longest) << c.ini;
    EXPECT_EQ(t.fresh_after.count(), c.fresh) << c.ini;
  }
}

TEST(Restart, AskedToEndDuringTheWaitStartsNothing) {
  TempDir dir;
  Recorder r;
  r.ask_to_end = true;
  const RestartOutcome out =
      PerformRestart(r.Setup(dir.path()), 2, std::nullopt, "MARIA", "p");
  EXPECT_TRUE(out.ended);
  EXPECT_EQ(r.events, (std::vector<std::string>{"open Log_ErroDeConexao",
                                                "release", "wait 4000"}));
  EXPECT_TRUE(r.started.empty());
}

// A listening socket of the old image, opened as the HTTP library opens
// its own: without close-on-exec.
int ListeningSocket() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 ||
      bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(fd, 4) != 0)
    return -1;
  return fd;
}

std::vector<std::string> Split(const std::string& bytes) {
  std::vector<std::string> out;
  std::string part;
  for (char c : bytes) {
    if (c == '\0') {
      out.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  return out;
}

// RestartAfterConnectionLoss in a process of its own (a child of the test)
// that holds what a running copy holds: a listening socket opened without
// close-on-exec, a plain file and the instance lock. Returns the child's id
// and its exit status (-1 when it did not exit normally).
std::pair<pid_t, int> RestartInChild(const fs::path& executable,
                                     const fs::path& dir, int count,
                                     const std::string& password) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int listening = ListeningSocket();
    const int file =
        open((dir / "aberto.txt").c_str(), O_WRONLY | O_CREAT, 0644);
    auto lock = InstanceLock::TryAcquire(dir);
    if (listening < 0 || file < 0 || !lock) std::_Exit(90);
    RestartSetup setup;
    setup.executable = executable;
    setup.extra_args = {"--home", dir.string()};
    setup.company = "Varlo Sistemas";
    setup.folder = dir;
    setup.open_notice = [](const fs::path&) {};
    setup.release = [] {};
    setup.wait = [](milliseconds) { return true; };
    setup.start = ExecNewCopy;
    InstallRestartSetup(std::move(setup));
    base::SetRestartCount(count);
    RestartAfterConnectionLoss("MARIA", password);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
    return {pid, -1};
  return {pid, WEXITSTATUS(status)};
}

// The new image is a probe that reports what it received.
TEST(RestartInPlace, SameProcessAndThePasswordOnlyOverThePipe) {
  TempDir dir;
  const std::string password = "Zq#1 s3gredo";
  const auto [pid, status] =
      RestartInChild(VARLO_EXEC_PROBE, dir.path(), 3, password);
  ASSERT_EQ(status, 0) << "the probe did not run";

  EXPECT_EQ(FileText(dir.path() / "pid"), std::to_string(pid));
  EXPECT_EQ(FileText(dir.path() / "password"), password);
  const std::string fd = FileText(dir.path() / "password_fd");
  EXPECT_EQ(
      Split(FileText(dir.path() / "cmdline")),
      (std::vector<std::string>{"varlo-webserver", "/U:MARIA", "/T:4", "--home",
                                dir.path().string(), "--password-fd=" + fd}));
  EXPECT_EQ(FileText(dir.path() / "cmdline").find("s3gredo"),
            std::string::npos);
  EXPECT_EQ(FileText(dir.path() / "environ").find("s3gredo"),
            std::string::npos);
  // Standard input, output and error and the pipe: the socket, the lock and
  // the file stayed behind.
  EXPECT_EQ(FileText(dir.path() / "fds"), "0\n1\n2\n" + fd + "\n");
  const auto notices = NoticesIn(dir.path());
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(FileText(notices[0]).find("\r\nTENTATIVA 4 DE 10.\r\n"),
            std::string::npos);
}

TEST(RestartInPlace, WithoutANewImageTheProcessEnds) {
  struct Case {
    const char* name;
    bool missing_image;
    int count;
  } cases[] = {
      {"the image cannot run", true, 0},
      {"past the limit", false, 11},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path image = c.missing_image ? dir.path() / "nao-existe"
                                           : fs::path(VARLO_EXEC_PROBE);
    EXPECT_EQ(RestartInChild(image, dir.path(), c.count, "p").second, 1)
        << c.name;
    EXPECT_FALSE(fs::exists(dir.path() / "pid")) << c.name;
    EXPECT_EQ(NoticesIn(dir.path()).size(), 1u) << c.name;
  }
}

}  // namespace
}  // namespace varlo::app
