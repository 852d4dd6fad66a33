#include "support/schema_db.h"

#include <stdexcept>

#include "base/files.h"
#include "database/ad_hoc_role.h"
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
  // What the program does at every start: the ad-hoc role's column rights.
  const db::AdHocRoleResult role = db::PrepareAdHocRole(conn, folder.path());
  if (!role.ready())
    throw std::runtime_error("the ad-hoc role step failed on " +
                             std::string(name) + ": " + role.problem);
  return conninfo;
}

}  // namespace varlo::testing
