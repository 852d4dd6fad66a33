#include "database/secret_columns.h"

#include <array>
#include <regex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "base/text.h"
#include "database/query_helpers.h"
#include "database/result_value.h"

namespace varlo::db {
namespace {

// An object id of the catalogue, sent as an unsigned whole number.
unsigned Oid(const Result& r, int row, int column) {
  return static_cast<unsigned>(IntegerValue(r, row, column));
}

constexpr std::array<std::string_view, 4> kSecretNames = {
    "senha", "cartaonumero", "cartaovalidade", "cartaocs"};

// Every column of every relation of the database's own schemas.
constexpr std::string_view kRelationsSql = R"SQL(
SELECT c.oid, c.oid::regclass::text, c.relkind, a.attnum, a.attname
FROM pg_class c
JOIN pg_namespace n ON n.oid = c.relnamespace
JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped
WHERE n.nspname !~ '^pg_' AND n.nspname <> 'information_schema'
  AND c.relkind IN ('r', 'p', 'f', 'v', 'm')
ORDER BY c.oid, a.attnum)SQL";

// What each view reads: a column of a relation, or (column 0) the relation
// as a whole, which every relation of its FROM list counts as.
constexpr std::string_view kViewReadsSql = R"SQL(
SELECT DISTINCT rw.ev_class, d.refobjid, d.refobjsubid
FROM pg_rewrite rw
JOIN pg_depend d ON d.classid = 'pg_rewrite'::regclass AND d.objid = rw.oid
WHERE d.refclassid = 'pg_class'::regclass AND d.refobjid <> rw.ev_class)SQL";

// A plan's reference to a secret column ("f.\"Senha\"", "v.senha") and to a
// whole row ("f.*", which carries every column of its table).
const std::regex& SecretReference() {
  static const std::regex re(
      R"(\."?(senha|cartaonumero|cartaovalidade|cartaocs)("|\b))",
      std::regex::icase);
  return re;
}
const std::regex& WholeRowReference() {
  static const std::regex re(R"([\w"]\.\*)");
  return re;
}

// How a view reads what holds secrets.
struct Reads {
  bool secret_column = false;  // a secret column itself
  bool secret_table = false;   // a relation that has one, as a whole
};

// The verbose plan of `select`, one text; nullopt when it cannot be made.
std::optional<std::string> PlanText(Connection& conn,
                                    const std::string& select) {
  try {
    const Result r = conn.Exec("EXPLAIN (VERBOSE, COSTS OFF) " + select);
    std::string text;
    for (int i = 0; i < r.Rows(); ++i) {
      text += r.Text(i, 0);
      text += '\n';
    }
    return text;
  } catch (const SqlError& e) {
    if (e.IsConnectionLoss()) throw;
    return std::nullopt;
  }
}

bool PlanShowsSecret(const std::optional<std::string>& plan,
                     const Reads& reads) {
  if (!plan) return true;
  return (reads.secret_column && std::regex_search(*plan, SecretReference())) ||
         std::regex_search(*plan, WholeRowReference());
}

// Marks the columns of a view that show a secret.
void ExamineView(Connection& conn, RelationColumns& view, const Reads& reads) {
  if (view.kind == 'm') {
    view.secret.assign(view.columns.size(), true);
    return;
  }
  // One plan of the whole view first: when it shows nothing, no column does.
  if (!PlanShowsSecret(PlanText(conn, "SELECT * FROM " + view.name), reads))
    return;
  for (std::size_t i = 0; i < view.columns.size(); ++i) {
    if (view.secret[i]) continue;
    if (PlanShowsSecret(
            PlanText(conn, "SELECT " + QuoteIdentifier(view.columns[i]) +
                               " FROM " + view.name),
            reads))
      view.secret[i] = true;
  }
}

bool HasSecret(const RelationColumns& relation) {
  for (bool s : relation.secret)
    if (s) return true;
  return false;
}

}  // namespace

bool IsSecretColumnName(std::string_view name) {
  const std::string lower = base::LowerAscii(std::string(name));
  for (std::string_view secret : kSecretNames)
    if (lower == secret) return true;
  return false;
}

std::vector<RelationColumns> FindSecretColumns(Connection& conn) {
  std::vector<RelationColumns> relations;
  std::unordered_map<unsigned, std::size_t> by_oid;
  {
    const Result r = conn.Exec(kRelationsSql);
    for (int i = 0; i < r.Rows(); ++i) {
      const unsigned oid = Oid(r, i, 0);
      auto [it, added] = by_oid.try_emplace(oid, relations.size());
      if (added) {
        relations.push_back(
            {.oid = oid,
             .name = std::string(r.Text(i, 1)),
             .kind = r.Text(i, 2).empty() ? 'r' : r.Text(i, 2)[0]});
      }
      RelationColumns& rel = relations[it->second];
      rel.columns.emplace_back(r.Text(i, 4));
      rel.numbers.push_back(IntValue(r, i, 3));
      rel.secret.push_back(IsSecretColumnName(r.Text(i, 4)));
    }
  }
  struct Read {
    unsigned view;
    unsigned relation;
    int column;
  };
  std::vector<Read> view_reads;
  {
    const Result r = conn.Exec(kViewReadsSql);
    for (int i = 0; i < r.Rows(); ++i)
      view_reads.push_back({Oid(r, i, 0), Oid(r, i, 1), IntValue(r, i, 2)});
  }
  const auto secret_column = [&](const RelationColumns& rel, int number) {
    for (std::size_t i = 0; i < rel.numbers.size(); ++i)
      if (rel.numbers[i] == number) return bool(rel.secret[i]);
    return false;
  };

  // Views in an order where every view comes after the views it reads, so
  // that what a view reads is known to be secret or not when it is examined.
  std::unordered_map<unsigned, std::vector<const Read*>> reads_of;
  for (const Read& read : view_reads)
    if (by_oid.count(read.view) > 0 && by_oid.count(read.relation) > 0)
      reads_of[read.view].push_back(&read);
  std::unordered_set<unsigned> done;
  std::vector<unsigned> order;
  for (std::size_t left = reads_of.size(); left > 0;) {
    std::size_t before = order.size();
    for (const auto& [view, list] : reads_of) {
      if (done.count(view) > 0) continue;
      bool ready = true;
      for (const Read* read : list)
        if (reads_of.count(read->relation) > 0 &&
            done.count(read->relation) == 0)
          ready = false;
      if (ready) order.push_back(view);
    }
    // Views never read each other in a circle; should the catalogue say
    // otherwise, the rest is taken as it comes rather than left out.
    if (order.size() == before)
      for (const auto& [view, list] : reads_of)
        if (done.count(view) == 0) order.push_back(view);
    for (std::size_t i = before; i < order.size(); ++i) done.insert(order[i]);
    left = reads_of.size() - done.size();
  }
  for (unsigned view : order) {
    Reads reads;
    for (const Read* read : reads_of[view]) {
      const RelationColumns& rel = relations[by_oid[read->relation]];
      if (read->column > 0 && secret_column(rel, read->column))
        reads.secret_column = true;
      if (read->column == 0 && HasSecret(rel)) reads.secret_table = true;
    }
    if (reads.secret_column || reads.secret_table)
      ExamineView(conn, relations[by_oid[view]], reads);
  }
  return relations;
}

}  // namespace varlo::db
