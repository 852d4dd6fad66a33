#include "console/schema_commands.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "console/console.h"
#include "console/page.h"
#include "database/schema_update.h"
#include "support/test_db.h"

namespace varlo::console {
namespace {

using varlo::testing::CreateTestDatabase;
using varlo::testing::TempDir;

// The commands write their files into the current folder: each test works
// in a folder of its own.
class SchemaCommandsTest : public ::testing::Test {
 protected:
  SchemaCommandsTest() : console_(Options()) {
    old_folder_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    RegisterSchemaCommands(
        console_, {.connection = [this] { return conn_.get(); },
                   .open_with_shell =
                       [this](const std::string& f) { opened_.push_back(f); },
                   .request_exit = [this] { ++exits_; }});
    RegisterChangeNotesCommand(
        console_, [this](const std::string& f) { opened_.push_back(f); });
  }
  ~SchemaCommandsTest() override { std::filesystem::current_path(old_folder_); }

  ConsoleOptions Options() {
    ConsoleOptions o;
    o.port = 0;
    o.caption = "VARLO WEBSERVER - v11  - 01/02/2018";
    o.run_in_turn = [this](const std::function<void()>& fn) {
      ++turns_;
      fn();
    };
    return o;
  }

  void Connect(const char* name) {
    conninfo_ =
        CreateTestDatabase(std::string("t_console_schema_commands_") + name);
    conn_ = std::make_unique<db::Connection>(conninfo_);
  }

  HttpResponse Post(const std::string& target, const std::string& extra = "") {
    return console_.Handle({.method = "POST",
                            .target = target,
                            .body = "token=" + console_.token() + extra});
  }

  std::string Message(const HttpResponse& r) {
    if (!r.location.starts_with("/?m=")) return "";
    const std::string page =
        console_.Handle({.method = "GET", .target = r.location}).body;
    const std::string open = "<div class=\"dialog\" id=\"dialog\"><p>";
    const auto at = page.find(open) + open.size();
    return page.substr(at, page.find("</p>", at) - at);
  }

  std::string MainPage() {
    return console_.Handle({.method = "GET", .target = "/"}).body;
  }

  TempDir dir_;
  std::filesystem::path old_folder_;
  std::string conninfo_;
  std::unique_ptr<db::Connection> conn_;
  std::vector<std::string> opened_;
  int exits_ = 0;
  int turns_ = 0;
  Console console_;
};

TEST_F(SchemaCommandsTest, ForcedUpdateRunsInTurnAndMarksTheDatabase) {
  Connect("force");
  EXPECT_FALSE(db::IsSchemaCurrent(*conn_));
  EXPECT_EQ(Message(Post("/command/forcar-atualizacao")), "Concluído!");
  EXPECT_EQ(turns_, 1);
  EXPECT_TRUE(db::IsSchemaCurrent(*conn_));
  EXPECT_TRUE(opened_.empty());
  // The progress went to the message list.
  EXPECT_NE(MainPage().find("Atualização do banco: lote 1 de "),
            std::string::npos);
}

TEST_F(SchemaCommandsTest, FailedUpdateOpensErrorsAndAsksToGoOn) {
  Connect("fail");
  // A point-of-sale table gone: only its owner may drop it.
  varlo::testing::AdminExec("t_console_schema_commands_fail",
                            "DROP TABLE \"Regras\" CASCADE");
  EXPECT_EQ(Message(Post("/command/forcar-atualizacao")), "");
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(std::filesystem::path(opened_[0]).filename(), "erros.txt");
  EXPECT_FALSE(db::IsSchemaCurrent(*conn_));
  const std::string page = MainPage();
  EXPECT_NE(page.find("DESEJA ABRIR O SISTEMA ASSIM MESMO?"),
            std::string::npos);
  // "Sim" keeps the program; a second failure asked again, "Não" ends it.
  Post("/answer", "&id=1&answer=sim");
  EXPECT_EQ(exits_, 0);
  Post("/command/forcar-atualizacao");
  Post("/answer", "&id=2&answer=nao");
  EXPECT_EQ(exits_, 1);
}

TEST_F(SchemaCommandsTest, LostConnectionAsksWithTheError) {
  Connect("lost");
  db::Connection killer(conninfo_);
  killer.Exec("SELECT pg_terminate_backend($1)", {db::P(conn_->BackendPid())});
  EXPECT_EQ(Message(Post("/command/forcar-atualizacao")), "");
  const std::string page = MainPage();
  EXPECT_NE(page.find("DESEJA ABRIR O SISTEMA ASSIM MESMO?<br>###ERRO:###<br>"),
            std::string::npos);
  Post("/answer", "&id=1&answer=nao");
  EXPECT_EQ(exits_, 1);
}

TEST_F(SchemaCommandsTest, MarkCommandsAskFirst) {
  Connect("mark");
  HttpResponse r = Post("/command/banco-atualizado");
  EXPECT_NE(r.body.find(HtmlEscape(db::kAskMarkCurrentText)),
            std::string::npos);
  EXPECT_FALSE(db::IsSchemaCurrent(*conn_));
  Post("/command/banco-atualizado", "&confirmed=1");
  EXPECT_TRUE(db::IsSchemaCurrent(*conn_));
  r = Post("/command/banco-desatualizado");
  EXPECT_NE(r.body.find(HtmlEscape(db::kAskMarkStaleText)), std::string::npos);
  EXPECT_TRUE(db::IsSchemaCurrent(*conn_));
  Post("/command/banco-desatualizado", "&confirmed=1");
  EXPECT_EQ(
      conn_->Exec("SELECT count(*) FROM \"Computadores_Configs\"").Text(0, 0),
      "0");
  EXPECT_EQ(turns_, 2);
}

TEST_F(SchemaCommandsTest, ShownScriptAndChangeNotesAreWrittenAndOpened) {
  Post("/command/exibir-script-atualizacao");
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(std::filesystem::path(opened_[0]).filename(),
            "SCRIPTATUALIZACAO.TXT");
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "SCRIPTATUALIZACAO.TXT"));
  const std::string notes = Message(Post("/command/correcoes"));
  EXPECT_EQ(notes.rfind("VERSÃO: 21/01/2016-011<br><br>+ ", 0), 0u)
      << notes.substr(0, 80);
  ASSERT_EQ(opened_.size(), 2u);
  EXPECT_EQ(std::filesystem::path(opened_[1]).filename(), "Correcoes.txt");
  EXPECT_EQ(turns_, 0);  // no database involved
}

TEST_F(SchemaCommandsTest, NoConnectionIsSaid) {
  EXPECT_EQ(Message(Post("/command/forcar-atualizacao")),
            "Sem conexão com o banco de dados.");
}

}  // namespace
}  // namespace varlo::console
