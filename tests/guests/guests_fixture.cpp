#include "guests_fixture.h"

#include <map>

#include "support/schema_db.h"

namespace varlo::guests::testing {

const std::string& SuiteConninfo(std::string_view suite) {
  static std::map<std::string, std::string, std::less<>> conninfos;
  auto it = conninfos.find(suite);
  if (it == conninfos.end()) {
    const std::string name = "t_guests_" + std::string(suite);
    it = conninfos
             .emplace(std::string(suite),
                      varlo::testing::CreateSchemaTestDatabase(name))
             .first;
  }
  return it->second;
}

void GuestsTest::SetUp() {
  conn_ = std::make_unique<db::Connection>(SuiteConninfo(suite_));
  conn_->Exec("SET client_min_messages = warning");
  // The point of sale's rows are written and emptied by its owner; the code
  // under test runs as the server's role.
  owner_ = std::make_unique<db::Connection>(
      varlo::testing::AdminConninfo("t_guests_" + suite_));
  owner_->ExecScript(
      "SET client_min_messages = warning;"
      "TRUNCATE \"ReservasDeMesas\" RESTART IDENTITY;"
      "TRUNCATE \"QuestionariosRespostas\", \"QuestionarioCliente\";"
      "DELETE FROM \"Computadores_Configs\" WHERE \"Chave\" ILIKE "
      "'%MirtavoAndroid%' OR \"Chave\" ILIKE '%ContarOsClientes%'");
  ctx_.conn = conn_.get();
  folder_ = std::make_unique<varlo::testing::TempDir>();
  previous_folder_ = std::filesystem::current_path();
  std::filesystem::current_path(folder_->path());
}

void GuestsTest::TearDown() {
  if (!previous_folder_.empty()) std::filesystem::current_path(previous_folder_);
  folder_.reset();
}

std::string GuestsTest::Scalar(std::string_view sql,
                               const std::vector<db::Param>& params) {
  const db::Result r = conn_->Exec(sql, params);
  if (r.Rows() == 0) return "<no row>";
  return r.IsNull(0, 0) ? "NULL" : std::string(r.Text(0, 0));
}

std::string GuestsTest::Rows(std::string_view sql,
                             const std::vector<db::Param>& params) {
  const db::Result r = conn_->Exec(sql, params);
  std::string out;
  for (int row = 0; row < r.Rows(); ++row) {
    if (row > 0) out += "\n";
    for (int col = 0; col < r.Columns(); ++col) {
      if (col > 0) out += "|";
      out += r.IsNull(row, col) ? "NULL" : std::string(r.Text(row, col));
    }
  }
  return out;
}

std::unique_ptr<db::Connection> ClosedConnection(std::string_view suite) {
  auto conn = std::make_unique<db::Connection>(SuiteConninfo(suite));
  conn->Close();
  return conn;
}

}  // namespace varlo::guests::testing
