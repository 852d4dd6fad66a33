#include "files/safe_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_db.h"
#include "support/test_util.h"

namespace varlo::files {
namespace {

namespace fs = std::filesystem;
using varlo::testing::TempDir;
using varlo::testing::WriteAll;

// A program folder holding Imagens/Produtos/10.png, a picture in capitals,
// a folder that looks like a picture, and links in and out; beside it (in
// the same temporary folder, outside the program folder) a secret file and
// a folder of secrets.
class FileInsideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(program_ / "Imagens/Produtos");
    fs::create_directories(program_ / "pasta.png");
    fs::create_directories(outside_ / "segredos");
    WriteAll(program_ / "Imagens/Produtos/10.png", "png 10");
    WriteAll(program_ / "Imagens/Produtos/FOTO.PNG", "png foto");
    WriteAll(program_ / "logo.jpg", "logo");
    WriteAll(outside_ / "secret.png", "secret");
    WriteAll(outside_ / "segredos/s.png", "secret too");
    WriteAll(outside_ / "secret.txt", "connection string");
    fs::create_symlink(outside_ / "secret.png", program_ / "fora.png");
    fs::create_symlink(outside_ / "segredos", program_ / "pasta_fora");
    fs::create_symlink(program_ / "Imagens/Produtos/10.png",
                       program_ / "dentro.png");
  }

  TempDir root_;
  fs::path program_ = root_.path() / "programa";
  fs::path outside_ = root_.path();
};

TEST_F(FileInsideTest, FindsFilesInsideWithoutRegardToCase) {
  const struct {
    const char* relative;
    const char* file;  // relative to the program folder
  } cases[] = {
      {"imagens/produtos/10.png", "Imagens/Produtos/10.png"},
      {"IMAGENS/Produtos/10.PNG", "Imagens/Produtos/10.png"},
      {"imagens/produtos/foto.png", "Imagens/Produtos/FOTO.PNG"},
      {"imagens\\produtos\\10.png", "Imagens/Produtos/10.png"},
      {"imagens//./produtos/10.png", "Imagens/Produtos/10.png"},
      {"logo.jpg", "logo.jpg"},
      // A link that stays inside is followed.
      {"dentro.png", "Imagens/Produtos/10.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relative);
    const auto found = FileInside(program_, c.relative);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, fs::canonical(program_ / c.file));
  }
}

TEST_F(FileInsideTest, NamesThatLeaveTheFolderAreMissingFiles) {
  const std::string with_nul = std::string("logo.jpg") + '\0' + ".png";
  const std::string absolute = (outside_ / "secret.png").string();
  const char* const cases[] = {
      "../secret.png",
      "imagens/../../secret.png",
      "..\\secret.png",
      "imagens\\..\\..\\secret.png",
      // An escaped slash arrives decoded ("/..%2Fsecret.png").
      "../segredos/s.png",
      "/etc/passwd",
      "\\etc\\passwd",
      "fora.png",
      "pasta_fora/s.png",
      "nao_existe.png",
      "pasta.png",
      "",
      "imagens/produtos/",
  };
  for (const char* relative : cases) {
    SCOPED_TRACE(relative);
    EXPECT_FALSE(FileInside(program_, relative).has_value());
  }
  EXPECT_FALSE(FileInside(program_, with_nul).has_value());
  EXPECT_FALSE(FileInside(program_, absolute).has_value());
}

TEST_F(FileInsideTest, AFolderReachedThroughALinkIsResolvedBeforeTheCheck) {
  // The program folder itself may be reached through a link.
  const fs::path link = root_.path() / "atalho";
  fs::create_symlink(program_, link);
  const auto found = FileInside(link, "imagens/produtos/10.png");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, fs::canonical(program_ / "Imagens/Produtos/10.png"));
  EXPECT_FALSE(FileInside(link, "fora.png").has_value());
}

TEST_F(FileInsideTest, IsInsideFolderFollowsLinks) {
  EXPECT_TRUE(IsInsideFolder(program_, program_ / "dentro.png"));
  EXPECT_TRUE(IsInsideFolder(program_, program_));
  EXPECT_FALSE(IsInsideFolder(program_, program_ / "fora.png"));
  EXPECT_FALSE(IsInsideFolder(program_, outside_ / "secret.png"));
  EXPECT_FALSE(IsInsideFolder(program_, program_ / "nao_existe.png"));
}

}  // namespace
}  // namespace varlo::files
