// Test support: a database at the program's schema level, for any suite
// that needs the server's own objects (queue tables, views, functions).
#ifndef VARLO_TESTS_SUPPORT_SCHEMA_DB_H_
#define VARLO_TESTS_SUPPORT_SCHEMA_DB_H_

#include <string>
#include <string_view>

namespace varlo::testing {

// CreateTestDatabase(name, demo), then, as varlo_servidor (which so owns
// the server's objects), the schema script the program carries, run batch by
// batch by the program's own runner, the version mark and the ad-hoc role's
// rights; returns the connection string naming the database as
// varlo_servidor. Throws std::runtime_error listing the failed batches when
// any batch fails, or the problem of the ad-hoc role.
std::string CreateSchemaTestDatabase(std::string_view name, bool demo = false);

}  // namespace varlo::testing

#endif  // VARLO_TESTS_SUPPORT_SCHEMA_DB_H_
