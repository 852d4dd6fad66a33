#include "support/schema_db.h"

#include <stdexcept>

#include "base/files.h"
#include "database/pg.h"
#include "database/query_helpers.h"
#include "database/schema_update.h"
#include "support/test_db.h"

namespace varlo::testing {

std::string CreateSchemaTestDatabase(std::string_view name, bool demo) {
  const std::string conninfo = CreateTestDatabase(name, demo);
  db::Connection conn(conninfo);
  TempDir folder;
  if (!db::RunUpdateScript(conn, folder.path())) {
    throw std::runtime_error(
        "the schema script failed on " + std::string(name) + ":\n" +
        base::LoadTextFile(folder.path() / db::kErrorFileName));
  }
  db::MarkSchemaCurrent(conn);
  return conninfo;
}

}  // namespace varlo::testing
