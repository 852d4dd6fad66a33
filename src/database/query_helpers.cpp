#include "database/query_helpers.h"

#include <libpq-fe.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/files.h"
#include "base/integer_text.h"
#include "base/text.h"
#include "base/variant.h"

namespace varlo::db {
namespace {

using base::SameTextNoCase;
using base::TrimBlanks;


// `text` between two `quote` characters, each `quote` inside doubled.
std::string Enclosed(std::string_view text, char quote) {
  std::string out(1, quote);
  for (char c : text) {
    if (c == quote) out += quote;
    out += c;
  }
  return out + quote;
}

Variant ColumnVariant(const Result& r, int row, int col) {
  if (r.IsNull(row, col)) return std::monostate{};
  const std::string_view text = r.Text(row, col);
  switch (r.ColumnType(col)) {
    case 16:  // bool
      return text == "t";
    case 21:  // int2
    case 23:  // int4
      if (auto v = base::ParseInt(text)) return *v;
      break;
    case 20:  // int8
      if (auto v = base::ParseInteger(text)) return *v;
      break;
    case 700:   // float4
    case 701:   // float8
    case 1700:  // numeric
      if (auto v = base::ParseDecimalText(text)) return *v;
      break;
  }
  return std::string(text);
}

}  // namespace

// ---------------------------------------------------------------------------
// Queries

void QueryValue(Connection& conn, std::string_view sql, std::string_view field,
                Variant* value, const std::vector<Param>& params) {
  // A failing query leaves the value as it was: callers keep a default there.
  try {
    const Result r = conn.Exec(sql, params);
    if (r.Rows() == 0 || r.Columns() == 0) return;
    const int col = field.empty() ? 0 : r.ColumnIndex(field);
    if (col < 0) return;
    *value = ColumnVariant(r, 0, col);
  } catch (const SqlError&) {
  }
}

std::string QuoteIdentifier(std::string_view name) {
  return Enclosed(name, '"');
}

namespace {

// `conninfo` when libpq can read it. libpq's own complaint quotes pieces of
// the string, a password among them, so it is not passed on.
std::string Checked(std::string conninfo) {
  char* error = nullptr;
  PQconninfoOption* parsed = PQconninfoParse(conninfo.c_str(), &error);
  if (error) PQfreemem(error);
  if (parsed == nullptr)
    throw std::runtime_error(
        "A cadeia de conexão (ConnectionString) não está no formato do "
        "PostgreSQL.");
  PQconninfoFree(parsed);
  return conninfo;
}

}  // namespace

std::string ResolveConnectionString(std::string_view setting) {
  constexpr std::string_view kFilePrefix = "FILE NAME=";
  const std::string_view value = base::TrimBlanks(setting);
  if (value.size() < kFilePrefix.size() ||
      !base::SameTextNoCase(value.substr(0, kFilePrefix.size()), kFilePrefix))
    return Checked(std::string(value));
  std::string name(base::TrimBlanks(value.substr(kFilePrefix.size())));
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
    name = name.substr(1, name.size() - 2);
  std::filesystem::path path(name);
  if (path.is_relative()) path = base::ProgramFolder() / path;
  std::optional<std::string> bytes = base::ReadFileBytes(path);
  if (!bytes) throw std::runtime_error("Arquivo " + path.string() + ": não pôde ser lido");
  std::string text = std::move(*bytes);
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const std::string_view t = base::TrimBlanks(line);
    if (t.empty() || t.front() == '[' || t.front() == ';') continue;
    return Checked(std::string(t));
  }
  throw std::runtime_error("no connection string in " + path.string());
}

}  // namespace varlo::db
