/*
 * Hands out an integer code for a table, from low up to but not including high. It reserves the
 * code as a row of type S in Seqüências, then checks that the table itself does not already use
 * it. Reservation depends on the INSERT failing with a unique violation when another program took
 * the same code. The search may wrap back to low only once.
 */
#include "database/key_allocator.h"

#include <stdexcept>
#include <string>

#include "database/query_helpers.h"
#include "database/result_value.h"

namespace varlo::db {

int AllocateKey(Connection& conn, std::string_view table,
                std::string_view key_column, int low, int high) {
  const std::string t(table);
  const Result top = conn.Exec(
      "SELECT COALESCE(MAX(\"ID\"), 0)::bigint + 1 FROM \"Seqüências\" "
      "WHERE \"Tabela\" = $1 AND \"ID\" BETWEEN $2 AND $3",
      {P(t), P(low), P(high)});
  long long n = IntegerValue(top);
  // Example with low 1 and high 1000: a highest reservation of 41 gives 42. With no reservation
  // and low 500, the query answers 1, which is below low, so the loop starts by wrapping.
  if (n < low) n = high;  // forces the wrap below
  const std::string used_sql = "SELECT 1 FROM " + QuoteIdentifier(table) +
                               " WHERE " + QuoteIdentifier(key_column) +
                               " = $1 LIMIT 1";
  bool wrapped = false;
  for (;; ++n) {
    if (n >= high) {
      // On the first wrap, the table's S reservations are deleted and counting restarts at low.
      // Reaching high a second time throws, so high itself is never handed out.
      if (wrapped)
        throw std::runtime_error(
            "Desculpe, a seqüência máxima para a tabela '" + t +
            "' foi alcançada, não é possível continuar.");
      wrapped = true;
      conn.Exec(
          "DELETE FROM \"Seqüências\" WHERE \"Tabela\" = $1 AND \"Tipo\" = 'S'",
          {P(t)});
      n = low;
    }
    try {
      conn.Exec(
          "INSERT INTO \"Seqüências\" (\"Tabela\", \"Tipo\", \"ID\", "
          "\"DataHora\") "
          "VALUES ($1, 'S', $2, LOCALTIMESTAMP)",
          {P(t), P(n)});
    } catch (const SqlError& e) {
      // Another program reserved this code first.
      if (e.sqlstate() == "23505") continue;
      // Any database error other than the duplicate ends the allocation.
      throw;
    }
    // A code already in the table is skipped, and its reservation row stays.
    if (conn.Exec(used_sql, {P(n)}).Rows() > 0) continue;
    return static_cast<int>(n);
  }
}

}  // namespace varlo::db
