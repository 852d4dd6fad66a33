/*
 * Tests the file helpers through real files in temporary folders: text save and load with CRLF
 * line ends, extension stripping, mask search, folder creation, file size and time, and
 * case-insensitive lookup. It also tests opening paths and addresses with the desktop opener, the
 * local IPv4 list, and program-relative paths. FakeOpener puts a script named xdg-open first on
 * PATH; the script records its arguments and exits with a chosen status. Setting or clearing
 * DISPLAY and WAYLAND_DISPLAY decides whether OpenWithShell launches the opener or only logs the
 * target.
 */
#include "base/files.h"
#include "base/desktop.h"
#include "base/local_addresses.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "support/test_util.h"
#include "support/test_db.h"

namespace varlo::base {
namespace {

namespace fs = std::filesystem;
using varlo::testing::EnvVar;
using varlo::testing::InFolder;
using varlo::testing::LogCapture;
using varlo::testing::ReadAll;
using varlo::testing::TempDir;
using varlo::testing::WriteAll;

// On save, bare LF and bare CR become CRLF, and non-empty text gets one final CRLF unless it
// already ends with one. Load drops a single final CRLF, so "a\nb\n" saves as "a\r\nb\r\n" and
// loads as "a\r\nb".
TEST(Files, SaveAndLoadText) {
  TempDir dir;
  const fs::path file = dir.path() / "t.txt";
  struct Case {
    const char* text;
    const char* saved;
    const char* loaded;
  } cases[] = {
      {"", "", ""},
      {"a", "a\r\n", "a"},
      {"a\r\nb", "a\r\nb\r\n", "a\r\nb"},
      {"a\nb\n", "a\r\nb\r\n", "a\r\nb"},
      {"a\rb", "a\r\nb\r\n", "a\r\nb"},
      {"a\r\n\r\nb\r\n", "a\r\n\r\nb\r\n", "a\r\n\r\nb"},
      {"á é\r\n", "á é\r\n", "á é"},
  };
  for (const Case& c : cases) {
    SaveTextToFile(c.text, file);
    EXPECT_EQ(ReadAll(file), c.saved) << c.text;
    EXPECT_EQ(LoadTextFile(file), c.loaded) << c.text;
  }
  // A missing file loads as empty text, but saving into a missing folder throws, because no folder
  // is created.
  EXPECT_EQ(LoadTextFile(dir.path() / "nada.txt"), "");
  EXPECT_THROW(SaveTextToFile("x", dir.path() / "nada" / "t.txt"),
               std::runtime_error);
}

// Both separators count, and only the last dot of the name part is cut. A name with no dot, or
// only a leading dot, gives "" rather than the name.
TEST(Files, FileNameWithoutExt) {
  struct Case {
    const char* path;
    const char* want;
  } cases[] = {
      {"Imagens/Produtos/12.png", "12"},
      {"C:\\Imagens\\Produtos\\12.png", "12"},
      {"12.png", "12"},
      {"a.b.c", "a.b"},
      {"LEIAME", ""},
      {".bashrc", ""},
      {"pasta.d/arquivo", ""},
      {"", ""},
      {"x.", "x"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FileNameWithoutExt(c.path), c.want) << c.path;
}

// The tree mixes extension case at three depths. It also holds a folder named like an image, and a
// symlink "laço" to sub. No recursive expectation lists a laço/ path, so the link is not followed.
class FindFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path& d = dir_.path();
    fs::create_directories(d / "sub" / "deeper");
    fs::create_directories(d /
                           "Outra.png");  // a folder, never listed as a file
    for (const char* f : {"b.png", "a.PNG", "C.png", "c.txt", "sub/d.png",
                          "sub/deeper/e.Png", "sub/x.jpg"})
      WriteAll(d / f, "x");
    fs::create_directory_symlink(d / "sub", d / "laço");
  }
  // Paths relative to the temporary folder keep expectations independent of where it lies.
  std::vector<std::string> Rel(const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    for (const std::string& p : paths)
      out.push_back(fs::path(p).lexically_relative(dir_.path()).string());
    return out;
  }
  TempDir dir_;
};

// The order is by name without regard to case: a.PNG, b.png, C.png, then c.txt. In the recursive
// case a folder's own files come before those of its subfolders. "c*" matches both C.png and
// c.txt.
TEST_F(FindFilesTest, MatchesWithoutRegardToCaseInNameOrder) {
  struct Case {
    const char* mask;
    bool recursive;
    std::vector<std::string> want;
  } cases[] = {
      {"*.png", false, {"a.PNG", "b.png", "C.png"}},
      {"*.PNG",
       true,
       {"a.PNG", "b.png", "C.png", "sub/d.png", "sub/deeper/e.Png"}},
      {"?.txt", false, {"c.txt"}},
      {"*.*", false, {"a.PNG", "b.png", "C.png", "c.txt"}},
      {"*.gif", true, {}},
      {"c*", false, {"C.png", "c.txt"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Rel(FindFiles(dir_.path(), c.mask, c.recursive)), c.want)
        << c.mask;
}

// Both "/" and "\" at the end are accepted. A missing folder yields an empty list, not an error.
TEST_F(FindFilesTest, FolderMayEndWithASeparatorOrBeMissing) {
  EXPECT_EQ(Rel(FindFiles(dir_.path().string() + "/", "*.txt", false)),
            std::vector<std::string>{"c.txt"});
  EXPECT_EQ(Rel(FindFiles(dir_.path().string() + "\\", "*.txt", false)),
            std::vector<std::string>{"c.txt"});
  EXPECT_TRUE(FindFiles(dir_.path() / "nada", "*.*", true).empty());
}

// ForceFolder creates every missing level and is true for an existing folder. It is false when a
// file blocks the path. FileSize64 gives nullopt for a missing path and for a folder.
TEST(Files, FolderAndFileFacts) {
  TempDir dir;
  EXPECT_TRUE(ForceFolder(dir.path() / "a" / "b" / "c"));
  EXPECT_TRUE(fs::is_directory(dir.path() / "a" / "b" / "c"));
  EXPECT_TRUE(ForceFolder(dir.path() / "a"));
  WriteAll(dir.path() / "arquivo", "12345");
  EXPECT_FALSE(ForceFolder(dir.path() / "arquivo" / "sub"));

  EXPECT_EQ(FileSize64(dir.path() / "arquivo"), 5);
  EXPECT_EQ(FileSize64(dir.path() / "nada"), std::nullopt);
  EXPECT_EQ(FileSize64(dir.path() / "a"), std::nullopt);

  const auto when = std::chrono::system_clock::from_time_t(1545764700);
  // The time goes through file_clock::from_sys, and FileDateTime must return the same system_clock
  // value.
  fs::last_write_time(dir.path() / "arquivo",
                      std::chrono::file_clock::from_sys(when));
  EXPECT_EQ(FileDateTime(dir.path() / "arquivo"), when);
  EXPECT_EQ(FileDateTime(dir.path() / "nada"), std::nullopt);
}

// The exact name is preferred when present, and otherwise a case variant is used. With no match,
// the name as asked is joined to the folder.
TEST(Files, FileInFolderNoCase) {
  TempDir dir;
  EXPECT_EQ(FileInFolderNoCase(dir.path(), "System.ini"),
            dir.path() / "System.ini");
  WriteAll(dir.path() / "SYSTEM.INI", "");
  EXPECT_EQ(FileInFolderNoCase(dir.path(), "System.ini"),
            dir.path() / "SYSTEM.INI");
  WriteAll(dir.path() / "System.ini", "");
  EXPECT_EQ(FileInFolderNoCase(dir.path(), "System.ini"),
            dir.path() / "System.ini");
}

// A stand-in for the desktop opener: records its arguments, one per line, and
// exits with the status named in the file "status" beside it.
class FakeOpener {
 public:
  // The folder goes first on PATH, so this script is the xdg-open found.
  FakeOpener()
      : path_var_("PATH", dir_.path().string() + ":" + std::getenv("PATH")) {
    const fs::path script = dir_.path() / "xdg-open";
    // The script writes args.tmp and renames it, so Args never reads a half-written file. The
    // first line holds the argument count.
    WriteAll(script,
             "#!/bin/sh\n"
             "d=$(dirname \"$0\")\n"
             "printf '%s\\n' \"$#\" \"$@\" > \"$d/args.tmp\"\n"
             "mv \"$d/args.tmp\" \"$d/args\"\n"
             "exit $(cat \"$d/status\" 2>/dev/null || echo 0)\n");
    fs::permissions(script, fs::perms::owner_all);
  }
  // The script reads "status" when it runs, so call this before opening; without the file it exits
  // 0.
  void ExitWith(int status) {
    WriteAll(dir_.path() / "status", std::to_string(status));
  }
  // The recorded arguments, once the opener has run (polled with a deadline).
  std::optional<std::string> Args() {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(dir_.path() / "args")) {
      if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return ReadAll(dir_.path() / "args");
  }

 private:
  TempDir dir_;
  EnvVar path_var_;
};

// With neither variable set, nothing is launched, and the target is returned and logged.
TEST(OpenWithShell, WithoutAGraphicalSessionNamesThePath) {
  TempDir dir;
  WriteAll(dir.path() / "nota.txt", "x");
  EnvVar display("DISPLAY", std::nullopt);
  EnvVar wayland("WAYLAND_DISPLAY", std::nullopt);
  LogCapture log;
  const ShellOpenResult r = OpenWithShell((dir.path() / "nota.txt").string());
  EXPECT_FALSE(r.launched);
  EXPECT_EQ(r.target, (dir.path() / "nota.txt").string());
  EXPECT_TRUE(log.Has("Abrir: " + (dir.path() / "nota.txt").string()));
}

// DISPLAY is set, so only the missing target stops the launch. A missing file and a missing folder
// give different messages.
TEST(OpenWithShell, AMissingFileIsReported) {
  TempDir dir;
  EnvVar display("DISPLAY", ":99");
  struct Case {
    fs::path target;
    const char* message;
  } cases[] = {
      {dir.path() / "nada.txt", "O arquivo especificado não foi encontrado."},
      {dir.path() / "nada" / "x.txt",
       "O caminho especificado não foi encontrado."},
  };
  for (const Case& c : cases) {
    LogCapture log;
    EXPECT_FALSE(OpenWithShell(c.target.string()).launched);
    EXPECT_TRUE(log.Has("Abrir: " + c.target.string() + ": " + c.message))
        << c.target;
  }
}

// Only WAYLAND_DISPLAY is set, and the opener must still launch.
TEST(OpenWithShell, TheOpenerGetsThePathAsOneArgument) {
  FakeOpener opener;
  TempDir dir;
  // Characters a shell would act on must reach the opener untouched.
  const fs::path file = dir.path() / "a b;$(touch x)'\"`.txt";
  WriteAll(file, "x");
  EnvVar display("DISPLAY", std::nullopt);
  EnvVar wayland("WAYLAND_DISPLAY", "wayland-0");
  const ShellOpenResult r = OpenWithShell(file.string());
  EXPECT_TRUE(r.launched);
  // "1\n" first shows that the whole path reached the opener as exactly one argument.
  EXPECT_EQ(opener.Args(), "1\n" + file.string() + "\n");
  EXPECT_FALSE(fs::exists(dir.path() / "x"));
}

TEST(OpenWithShell, AnAddressIsPassedAsItIs) {
  FakeOpener opener;
  EnvVar display("DISPLAY", ":99");
  // An address is not checked as a file and reaches the opener unchanged.
  EXPECT_TRUE(OpenWithShell("http://127.0.0.1:8682/checkcomunicacao").launched);
  EXPECT_EQ(opener.Args(), "1\nhttp://127.0.0.1:8682/checkcomunicacao\n");
}

TEST(OpenWithShell, AFailingOpenerIsReportedWhenItEnds) {
  FakeOpener opener;
  opener.ExitWith(3);
  TempDir dir;
  WriteAll(dir.path() / "f.xyz", "x");
  EnvVar display("DISPLAY", ":99");
  LogCapture log;
  // launched is true although the opener fails. The failure is logged only when it exits, hence
  // WaitFor.
  EXPECT_TRUE(OpenWithShell((dir.path() / "f.xyz").string()).launched);
  EXPECT_TRUE(log.WaitFor(
      "Abrir: " + (dir.path() / "f.xyz").string() +
      ": A associação com o tipo de arquivo é incompleta ou inválida."));
}

// InFolder makes dir current, so texto.txt is written there.
TEST(OpenWithShell, ShowTextFileWritesTextoTxt) {
  TempDir dir;
  InFolder here(dir.path());
  EnvVar display("DISPLAY", std::nullopt);
  EnvVar wayland("WAYLAND_DISPLAY", std::nullopt);
  struct Case {
    const char* text;
    const char* file;
  } cases[] = {
      {"linha 1\r\nlinha 2", "linha 1\r\nlinha 2\r\n"},
      {"linha 1\r\n", "linha 1\r\n\r\n"},
      {"", ""},
  };
  // Unlike SaveTextToFile, a CRLF is added even after a final CRLF. Empty text gives an empty
  // file.
  for (const Case& c : cases) {
    const ShellOpenResult r = ShowTextFile(c.text);
    EXPECT_FALSE(r.launched);
    EXPECT_EQ(r.target, (fs::current_path() / "texto.txt").string());
    EXPECT_EQ(ReadAll(dir.path() / "texto.txt"), c.file) << c.text;
  }
}

// Only the form and distinctness are checked, so an empty list passes.
TEST(Files, LocalIPListHoldsDistinctIPv4Addresses) {
  const std::vector<std::string> ips = LocalIPList();
  for (size_t i = 0; i < ips.size(); ++i) {
    in_addr a{};
    EXPECT_EQ(inet_pton(AF_INET, ips[i].c_str(), &a), 1) << ips[i];
    for (size_t j = 0; j < i; ++j) EXPECT_NE(ips[i], ips[j]);
  }
}

using varlo::testing::InProgramFolder;

TEST(Files, AppFilePathUsesTheProgramFolder) {
  TempDir dir;
  InProgramFolder program(dir.path());
  EXPECT_EQ(AppFilePath("System.ini"), dir.path() / "System.ini");
}

}  // namespace
}  // namespace varlo::base
