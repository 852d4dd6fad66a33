// The columns of the database that hold secrets: stored passwords ("Senha")
// and card data ("CartaoNumero", "CartaoValidade", "CartaoCS"), wherever
// they are stored, and every view column that shows one of them under
// another name or built into another value (a view's "Linha" that pastes a
// password into a line of text).
//
// A plain function on the connection it is given (not thread-safe).
#ifndef VARLO_DATABASE_SECRET_COLUMNS_H_
#define VARLO_DATABASE_SECRET_COLUMNS_H_

#include <string>
#include <string_view>
#include <vector>

#include "database/pg.h"

namespace varlo::db {

// True for the names of the secret columns, without regard to case.
bool IsSecretColumnName(std::string_view name);

// A table, view or foreign table of a schema of the database's own (not
// pg_catalog, information_schema, pg_toast...) with its columns.
struct RelationColumns {
  unsigned oid = 0;
  std::string name;  // as SQL names it on this connection (oid::regclass)
  char kind = 'r';   // pg_class.relkind: r, p, f, v or m
  // The columns in their order, their numbers (pg_attribute.attnum) and
  // whether each is secret.
  std::vector<std::string> columns{};
  std::vector<int> numbers{};
  std::vector<bool> secret{};
};

// Every relation of the database's own schemas, its secret columns marked.
// A column is secret when its name is one of the secret names, or when it is
// a column of a view that reads a secret column (of a table or of another
// view) and the plan of selecting that column alone touches a secret column
// or a whole row of a table that holds one. A materialized view built on a
// secret column is secret as a whole, and so is a view whose plan cannot be
// made. Doubt makes a column secret, never the other way round.
//
// Runs on `conn` with its role's rights: every view it examines must be
// readable by that role. Throws SqlError on failure.
std::vector<RelationColumns> FindSecretColumns(Connection& conn);

}  // namespace varlo::db

#endif  // VARLO_DATABASE_SECRET_COLUMNS_H_
