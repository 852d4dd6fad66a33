// The small routines the command code calls everywhere: queries on the shared
// connection, SQL literals, text tests, INI settings. The file, shell and
// network routines live in file_helpers.h, the text scramble and the
// protected settings file in scramble.h; this header brings all three.
//
// Every routine is a plain function without state of its own and is
// thread-safe, except that a Query (like the Connection it runs on) is used
// by one thread at a time. Texts are UTF-8.
#ifndef VARLO_DATABASE_FUNCOES2_H_
#define VARLO_DATABASE_FUNCOES2_H_

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "database/file_helpers.h"
#include "database/pg.h"
#include "database/scramble.h"

namespace varlo::db {

// A loosely typed value, as settings and single query values are read.
// std::monostate is the empty (or NULL) value.
using Variant =
    std::variant<std::monostate, int, long long, double, bool, std::string>;

// The text every routine raises (std::invalid_argument) for a Variant it
// cannot read or write: the empty value.
inline constexpr char kUnknownVariantType[] = "Unknow variant type";

// ---------------------------------------------------------------------------
// Program folder

// The folder of System.ini and of the other files kept beside the program:
// the one set by SetProgramFolder (the --home option), otherwise the folder
// of the running executable.
std::filesystem::path ProgramFolder();
void SetProgramFolder(const std::filesystem::path& folder);

// ProgramFolder() / name.
std::filesystem::path AppFilePath(std::string_view name);

// ---------------------------------------------------------------------------
// Queries

// One statement on a connection, with the rows of its last run. Move-only.
// The usual way to run a statement on the shared connection is
// conn.Exec(sql, params); a Query serves callers that want the statement and
// its rows kept together, or that have no connection at hand.
class Query {
 public:
  Query(Query&&) noexcept = default;
  Query& operator=(Query&&) noexcept = default;

  const std::string& sql() const { return sql_; }
  // Replaces the SQL text and closes the query.
  void SetSql(std::string sql);

  // Runs the SQL text with bound parameters ($1, $2...) and keeps its rows.
  // Throws SqlError on failure (the query is then closed); SqlError with
  // SQLSTATE 08003 when the query has no connection.
  const Result& Open(const std::vector<Param>& params = {});
  // Runs the SQL text without keeping rows; returns the rows it touched.
  // Throws like Open().
  long long ExecSql(const std::vector<Param>& params = {});
  // Forgets the rows.
  void Close();

  bool IsOpen() const { return open_; }
  // The rows of the last Open(); empty when closed.
  const Result& result() const { return result_; }
  // The connection the query runs on; null when its own connection could not
  // be opened.
  Connection* connection() const { return conn_; }

 private:
  friend Query CreateQuery(Connection* conn, std::string sql, bool open,
                           const std::vector<Param>& params);
  Query() = default;

  std::unique_ptr<Connection> own_;  // when no connection was given
  Connection* conn_ = nullptr;
  std::string sql_;
  Result result_;
  bool open_ = false;
};

// A new query with the SQL text on `conn`. When `conn` is null the query gets
// a connection of its own, made from key "ConnectionString" of section
// "ADOConnection" in the program folder's System.ini (resolved as
// ResolveConnectionString does); a failure there is logged and leaves the
// query without a connection. With `open` set and a connection at hand, the
// query is opened with `params`; an error there is logged and the query is
// returned closed. Never throws for connection or statement errors.
Query CreateQuery(Connection* conn, std::string sql, bool open = false,
                  const std::vector<Param>& params = {});

// Runs `sql` with `params` on `conn`; when it answers at least one row, stores
// into *value the first row's column named `field` (the first column when
// `field` is empty): integers as int or long long, floating and numeric
// values as double, booleans as bool, NULL as the empty value, anything else
// as its text. Every error (and a missing column) is swallowed and leaves
// *value as it was.
void QueryValue(Connection& conn, std::string_view sql, std::string_view field,
                Variant* value, const std::vector<Param>& params = {});

// The SQL text literal of `text`: "'" + text with every "'" doubled + "'".
// Only for statements that cannot take a bound parameter.
std::string SQLQuote(std::string_view text);

// The name of a database object double-quoted for SQL, inner double quotes
// doubled: "Conexões" becomes "\"Conexões\"".
std::string QuoteIdentifier(std::string_view name);

// The SQL literal of a moment in local time: 'yyyymmdd hh:nn:ss.zzz'
// (24-hour clock, three digits of milliseconds).
std::string SQLDateTime(std::chrono::system_clock::time_point moment);

// ---------------------------------------------------------------------------
// Texts

// `text` with every occurrence of `old_piece` replaced by `new_piece`,
// letters a to z compared without regard to case. The scan runs from the end
// of the text towards its start, so a replacement that contains the old
// piece is not scanned again. An empty `old_piece` leaves the text unchanged.
std::string ReplaceText(std::string_view text, std::string_view old_piece,
                        std::string_view new_piece);

// `when_true` when `condition` holds, otherwise `when_false`.
Variant IIf(bool condition, const Variant& when_true,
            const Variant& when_false);

// True when `text`, trimmed of blanks and with a to z upper-cased, is one of
// the yes-words ("S", "SIM", "Y", "YES", "1", "T", "TRUE", "V", "OK", "CERTO",
// "TEM PERMISSÃO" ... the full list is in the .cpp). Accented letters are not
// upper-cased, so "tem permissão" is false.
bool IsYesWord(std::string_view text);

// True when `text` is 1 to 19 characters, each a decimal digit.
bool IsNumber(std::string_view text);

// True when `a` and `b` are equal with letters a to z compared without
// regard to case.
bool SameTextNoCase(std::string_view a, std::string_view b);

// `text` without the blanks and control characters (tabs, line breaks) at
// both ends.
std::string_view TrimBlanks(std::string_view text);

// The lines of `text` as a line list reads them: a line ends at CR LF, LF or
// CR; the text after the last line break is a last line when not empty.
// The views point into `text`.
std::vector<std::string_view> SplitLines(std::string_view text);

// ---------------------------------------------------------------------------
// INI settings

// The value of `key` in `section` of the INI file, typed after
// `default_value`: an int or long long default reads an integer of that
// size, a double default a floating value ("," or "." as decimal separator),
// a bool default an integer (non-zero is true), a text default the text.
// The default comes back when the key is absent or its value does not read
// as that type; a missing file reads as empty. Throws std::invalid_argument
// (kUnknownVariantType) for an empty default, std::runtime_error when the
// file exists but cannot be read.
Variant ReadIniValue(const std::filesystem::path& file,
                     std::string_view section, std::string_view key,
                     const Variant& default_value);

// Writes `value` as the value of `key` in `section`, keeping every other line
// of the file as it was: integers in decimal, doubles with "," as decimal
// separator, booleans as "1" or "0", texts as they are. The file is written
// back even when the value cannot be written; then throws
// std::invalid_argument (kUnknownVariantType) for an empty value. Throws
// std::runtime_error when the file cannot be read or written.
void WriteIniValue(const std::filesystem::path& file, std::string_view section,
                   std::string_view key, const Variant& value);

// The text of `key` in `section` of "System.ini" in the current folder (not
// the program folder); `default_value` when the key is absent or holds the
// text "XXXOOO". When the file does not exist, logs the message
//   "Erro:" CR LF "ReadSystemConfig2(<section>,<key>,<default>);" CR LF
//   "Arquivo "System.ini" não encontrado no caminho" CR LF "<folder>"
// (the folder in double quotes) and returns the empty text.
std::string ReadSystemConfig2(std::string_view section, std::string_view key,
                              std::string_view default_value);

// The libpq connection string that a ConnectionString setting stands for:
// the value itself, or, for "FILE NAME=<path>" (the prefix compared without
// regard to case), the first line of that file that is neither blank, a
// "[section]" line nor a ";" comment, trimmed. A relative path is taken from
// the program folder. Throws std::runtime_error naming the path when the file
// cannot be read or holds no such line, and (without quoting it) when the
// string is not in libpq's form.
std::string ResolveConnectionString(std::string_view setting);

}  // namespace varlo::db

#endif  // VARLO_DATABASE_FUNCOES2_H_
