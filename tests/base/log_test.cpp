// The program log on standard error: one line per event with its level, in
// the journal's form when standard error is the journal's stream.
#include "base/log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>

#include "support/test_db.h"
#include "support/test_util.h"

namespace varlo {
namespace {

using varlo::testing::EnvVar;
using varlo::testing::ReadAll;

TEST(OneLineTest, LineBreaksBecomeSeparators) {
  struct Case {
    const char* text;
    const char* line;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"", ""},
      {"a\r\nb", "a | b"},
      {"a\nb\rc", "a | b | c"},
      // A blank line between two is one break.
      {"[ADOConnection]\\ConnectionString.\n\nO aplicativo será finalizado.",
       "[ADOConnection]\\ConnectionString. | O aplicativo será finalizado."},
      {"\r\nleading and trailing\r\n\r\n", "leading and trailing"},
      {"a |b", "a |b"},
  };
  for (const Case& c : cases) EXPECT_EQ(OneLine(c.text), c.line) << c.text;
}

// Standard error goes to a file of a test's own while it lives.
class StandardErrorToFile {
 public:
  explicit StandardErrorToFile(const std::filesystem::path& file) {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDERR_FILENO);
    close(fd);
  }
  ~StandardErrorToFile() {
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  // The journal's name of the stream: "device:inode".
  static std::string StreamId() {
    struct stat st {};
    fstat(STDERR_FILENO, &st);
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  }

 private:
  int saved_ = -1;
};

TEST(LogTest, OneLinePerEventWithItsLevel) {
  varlo::testing::TempDir dir;
  const auto file = dir.path() / "stderr";
  varlo::testing::LogCapture capture;
  {
    StandardErrorToFile redirect(file);
    EnvVar no_journal("JOURNAL_STREAM", std::nullopt);
    LogLine("Status: Ligado");
    LogWarning("Conexão perdida:\r\nsem resposta");
    LogError("falhou");
  }
  const std::string text = ReadAll(file);
  EXPECT_TRUE(std::regex_match(
      text,
      std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3} "
                 "INFO Status: Ligado\n"
                 "[-0-9]{10} [:.0-9]{12} WARNING Conexão perdida: \\| sem resposta\n"
                 "[-0-9]{10} [:.0-9]{12} ERROR falhou\n")))
      << text;
  // The console's copy keeps the text as it was.
  EXPECT_TRUE(capture.Has("Conexão perdida:\r\nsem resposta"));
}

TEST(LogTest, TheJournalGetsPriorityPrefixes) {
  varlo::testing::TempDir dir;
  const auto file = dir.path() / "stderr";
  {
    StandardErrorToFile redirect(file);
    EnvVar journal("JOURNAL_STREAM", StandardErrorToFile::StreamId());
    LogLine("Status: Ligado");
    LogWarning("Conexão perdida:\nsem resposta");
    LogError("falhou");
  }
  EXPECT_EQ(ReadAll(file),
            "<6>Status: Ligado\n<4>Conexão perdida: | sem resposta\n"
            "<3>falhou\n");
}

// A JOURNAL_STREAM that names another stream (inherited from a parent
// whose standard error was the journal) leaves the plain form.
TEST(LogTest, AnotherStreamIsNotTheJournal) {
  varlo::testing::TempDir dir;
  const auto file = dir.path() / "stderr";
  {
    StandardErrorToFile redirect(file);
    EnvVar journal("JOURNAL_STREAM", "1:2");
    LogLine("Status: Ligado");
  }
  EXPECT_NE(ReadAll(file).find(" INFO Status: Ligado\n"), std::string::npos);
}

}  // namespace
}  // namespace varlo
