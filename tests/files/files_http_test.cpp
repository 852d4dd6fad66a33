// The picture, query and load-test commands through the running server:
// real HTTP over loopback, the request frame and the command table.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "command/status_page.h"
#include "command_table/command_table.h"
#include "database/connection_pool.h"
#include "encoding/cp1252.h"
#include "files/load_test_page.h"
#include "files/logo.h"
#include "files/pictures.h"
#include "files_fixture.h"
#include "support/served_program.h"

namespace varlo::files {
namespace {

namespace fs = std::filesystem;
using varlo::testing::Get;

bool StartsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}
using testing::PutFile;
using varlo::testing::SendRaw;
using varlo::testing::ServedProgram;

class FilesHttpTest : public testing::FilesTest {
 protected:
  FilesHttpTest() : FilesTest("http") {}
  void SetUp() override {
    FilesTest::SetUp();
    ASSERT_TRUE(CreatePictureFolders(program_folder()));
    // The ad-hoc texts run on connections of their own (here as the test's
    // own role).
    db::PoolOptions ad_hoc;
    ad_hoc.conninfo = conninfo();
    ad_hoc.connect.search_path = "dbo, public";
    ad_hoc.size = 2;
    ad_hoc.reset_sessions = true;
    ad_hoc_ = std::make_unique<db::ConnectionPool>(ad_hoc);
    server_ = std::make_unique<ServedProgram>(&conn(), program_folder(),
        command_table::TableDispatcher(), ad_hoc_.get());
  }
  void TearDown() override {
    server_.reset();
    ad_hoc_.reset();
    FilesTest::TearDown();
  }
  varlo::testing::HttpReply Fetch(const std::string& target) {
    return Get(server_->port(), target, Host());
  }
  std::string Host() const {
    return "127.0.0.1:" + std::to_string(server_->port());
  }
  std::string StatusPage() const {
    return command::ActiveStatusPage(command::MakerFooter());
  }

  std::unique_ptr<db::ConnectionPool> ad_hoc_;
  std::unique_ptr<ServedProgram> server_;
};

TEST_F(FilesHttpTest, AProgramPictureIsSentWithItsTypeAndReason) {
  PutFile(program_folder() / "Imagens/Produtos/10.png", "png bytes");
  const auto reply = Fetch("/Imagens/Produtos/10.PNG");
  EXPECT_TRUE(StartsWith(reply.headers, "HTTP/1.1 200 mypic\r\n"));
  EXPECT_EQ(reply.Header("Content-Type"), "image/png");
  EXPECT_EQ(reply.Header("Content-Length"), "9");
  EXPECT_EQ(reply.body, "png bytes");
}

TEST_F(FilesHttpTest, NamesOutsideTheProgramFolderGetTheStatusPage) {
  PutFile(program_folder().parent_path() / "fora.png", "secret png");
  PutFile(program_folder().parent_path() / "fora.jpg", "secret jpg");
  PutFile(program_folder() / "System.ini", "[ADOConnection]\r\nsenha");
  fs::create_symlink(program_folder().parent_path() / "fora.png",
                     program_folder() / "atalho.png");
  const char* const targets[] = {
      "/../fora.png",          "/..%2Ffora.png",
      "/%2e%2e/fora.jpg",      "/..%5Cfora.png",
      "/Imagens/..%2F..%2Ffora.png",
      "/atalho.png",           "//etc/hostname.png",
      "/System.ini%00.png",    "/nao_existe.jpg",
  };
  for (const char* target : targets) {
    SCOPED_TRACE(target);
    const auto reply = Fetch(target);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.Header("Content-Type"), "text/html");
    EXPECT_EQ(reply.body, StatusPage());
  }
}

TEST_F(FilesHttpTest, TheLogoIsWrittenOnceAndThenServedAsAProgramFile) {
  for (int i = 0; i < 2; ++i) {
    const auto reply = Fetch("/logo.jpg");
    EXPECT_TRUE(StartsWith(reply.headers, "HTTP/1.1 200 mypic\r\n"));
    EXPECT_EQ(reply.Header("Content-Type"), "image/jpeg");
    EXPECT_EQ(reply.body, LogoPng());
  }
  EXPECT_TRUE(fs::is_regular_file(program_folder() / "logo.jpg"));
}

TEST_F(FilesHttpTest, ItemPicturesAndTheirList) {
  PutFile(program_folder() / "Imagens/Categorias/10.bmp", "bmp");
  PutFile(program_folder() / "Imagens/Categorias/10.png", "png");
  auto reply = Fetch("/img.bmp?tipo=c&id=10");
  EXPECT_TRUE(StartsWith(reply.headers, "HTTP/1.1 200 mypic.bmp\r\n"));
  EXPECT_EQ(reply.Header("Content-Type"), "image/bmp");
  EXPECT_EQ(reply.body, "bmp");

  reply = Fetch("/img.png?tipo=c&id=10&exibir=true");
  EXPECT_EQ(reply.Header("Content-Type"), "text/html");
  EXPECT_TRUE(StartsWith(reply.body, "Categoria: BEBIDAS (10)<br> \r\n<img "));

  reply = Fetch("/imglist.asp?tipo=C");
  EXPECT_TRUE(StartsWith(
      reply.body,
      "{\"DataSetName\":\"ImgCategoriasDataSet\",\"DataSetCount\":1,"));
  // One parameter only: the row falls through to the status page.
  EXPECT_EQ(Fetch("/img.png?tipo=c").body, StatusPage());
  EXPECT_EQ(Fetch("/imglist.asp?tipo=c&x=1").body, StatusPage());
}

TEST_F(FilesHttpTest, QueriesThroughTheTable) {
  PutFile(current_folder() / "Teste.sql", "SELECT 'a b' AS \"X\"");
  EXPECT_EQ(Fetch("/teste.sql?nome=Minha%20Consulta").body,
            "{\"DataSetName\":\"Minha_Consulta\",\"DataSetCount\":1,"
            "\"DataFieldList\":[{\"X\":\"a b\"}]}");
  EXPECT_EQ(Fetch("/nao_existe.sql").body, StatusPage());
  EXPECT_EQ(Fetch("/..%2fTeste.sql").body, StatusPage());

  EXPECT_EQ(Fetch("/consulta_sql.asp?select%20'%C3%A1'%20as%20x").body,
            "{\"DataSetName\":\"ConsultaSQL_DataSet\",\"DataSetCount\":1,"
            "\"DataFieldList\":[{\"x\":\"\xC3\xA1\"}],\"Status\":\"1\"}");
  EXPECT_EQ(Fetch("/consulta_sql.asp?drop+table+x").body,
            "{\"DataSetName\":\"ConsultaSQL_DataSet\",\"DataSetCount\":\"0\","
            "\"Status\":\"3\",\"DataFieldList\":[],"
            "\"Mensagem\":\"Nenhum registro foi alterado...\"}");
  EXPECT_EQ(Fetch("/consulta_sql.asp").body, StatusPage());

  EXPECT_EQ(Fetch("/consulta_preco.asp?u=1&a=2&p=10").body, "R$ 12,50");
  EXPECT_EQ(Fetch("/consulta_preco.asp?u=1&a=2&p=x").body, StatusPage());
  EXPECT_EQ(Fetch("/consulta_preco.asp?u=1&a=2").body, StatusPage());
}

TEST_F(FilesHttpTest, TheLoadTestPageAnswersTheServerMachineByItsAddress) {
  const auto page = Get(server_->port(), "/checkcomunicacao", Host());
  EXPECT_EQ(page.body,
            encoding::Utf8ToWindows1252(LoadTestPage(command::MakerFooter())));
  EXPECT_EQ(Get(server_->port(), "/CHECKCOMUNICACAO?x=1", Host()).body,
            page.body);
  const std::string by_name = "localhost:" + std::to_string(server_->port());
  EXPECT_EQ(Get(server_->port(), "/checkcomunicacao", by_name).body,
            StatusPage());
  EXPECT_EQ(SendRaw(server_->port(),
                    "GET /checkcomunicacao HTTP/1.0\r\n\r\n").body,
            StatusPage());
}

}  // namespace
}  // namespace varlo::files
