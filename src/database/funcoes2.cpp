/*
 * Gives the command code its common helpers: a program folder that one stored override can
 * replace, queries that run on a given Connection or on one they open from System.ini, SQL
 * literals, ASCII case-insensitive text tests, and typed INI reads and writes built on IniFile.
 * Database columns become Variants through ColumnVariant. INI text converts both ways, with
 * doubles read with either decimal separator and written with a comma. ResolveConnectionString
 * turns the ConnectionString setting into a libpq connection string, and CreateQuery relies on it
 * together with ProgramFolder and ReadIniValue.
 */
#include "database/funcoes2.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "base/log.h"
#include "database/ini_file.h"

namespace varlo::db {
namespace {

// Function-local statics are built on first use, so the lock and the override exist before any
// caller touches them. The mutex guards only FolderOverride, which ProgramFolder and
// SetProgramFolder share.
std::mutex& FolderMutex() {
  static std::mutex m;
  return m;
}

// Empty means no override was set, and ProgramFolder then falls back to the executable's folder.
std::filesystem::path& FolderOverride() {
  static std::filesystem::path folder;
  return folder;
}

// `text` between two `quote` characters, each `quote` inside doubled.
std::string Enclosed(std::string_view text, char quote) {
  // Example: text O'Brien with quote ' gives 'O''Brien', so an inner quote cannot end the literal
  // early.
  std::string out(1, quote);
  for (char c : text) {
    if (c == quote) out += quote;
    out += c;
  }
  return out + quote;
}

// Only a to z change. Bytes of multi-byte UTF-8 letters fall outside that range and pass through,
// which is why accented letters keep their case.
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

template <typename Int>
std::optional<Int> ParseInteger(std::string_view text) {
  Int v{};
  const char* end = text.data() + text.size();
  // from_chars takes no leading blanks or plus sign, and it reports a value too big for Int as an
  // error. Requiring ptr == end rejects trailing text, so "12" reads 12, while "12a", " 12" and an
  // out-of-range value give nullopt.
  auto [ptr, ec] = std::from_chars(text.data(), end, v);
  if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
  return v;
}

std::optional<double> ParseDouble(std::string_view text) {
  std::string t(text);
  // A comma becomes a dot so both separators read: "3,5" and "3.5" give 3.5, while "1.234,5"
  // becomes "1.234.5" and fails the ptr == end test.
  for (char& c : t)
    if (c == ',') c = '.';
  double v = 0;
  const char* end = t.data() + t.size();
  auto [ptr, ec] = std::from_chars(t.data(), end, v);
  if (ec != std::errc() || ptr != end || t.empty()) return std::nullopt;
  return v;
}

std::string DoubleText(double v) {
  char buf[64];
  // to_chars without a precision writes the shortest text that reads back to the same double. So
  // 0.1 gives "0.1", then "0,1" after the swap, which ParseDouble reads back as the same value.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, end);
  for (char& c : s)
    if (c == '.') c = ',';
  return s;
}

Variant ColumnVariant(const Result& r, int row, int col) {
  // NULL is tested before the type, so a NULL in any column type comes back as the empty value,
  // not as text.
  if (r.IsNull(row, col)) return std::monostate{};
  const std::string_view text = r.Text(row, col);
  // The case labels are PostgreSQL type OIDs. A type not listed, or text that does not parse as
  // its listed type, falls through to the string return below.
  switch (r.ColumnType(col)) {
    case 16:  // bool
      // PostgreSQL's text form writes true as t, so any other text, f included, is false.
      return text == "t";
    case 21:  // int2
    case 23:  // int4
      if (auto v = ParseInteger<int>(text)) return *v;
      break;
    case 20:  // int8
      if (auto v = ParseInteger<long long>(text)) return *v;
      break;
    case 700:   // float4
    case 701:   // float8
    case 1700:  // numeric
      if (auto v = ParseDouble(text)) return *v;
      break;
  }
  return std::string(text);
}

}  // namespace

// ---------------------------------------------------------------------------
// Program folder

std::filesystem::path ProgramFolder() {
  {
    // The lock is held only while the override is read and copied out; the /proc lookup below
    // needs no lock.
    std::scoped_lock lock(FolderMutex());
    if (!FolderOverride().empty()) return FolderOverride();
  }
  std::error_code ec;
  // /proc/self/exe is the Linux link to the running executable. When it can't be read, the current
  // folder is used instead.
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path(ec);
  return exe.parent_path();
}

void SetProgramFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  // absolute() resolves against the current folder at the time of this call, before the lock is
  // taken. If it fails, the path is stored as given.
  auto absolute = std::filesystem::absolute(folder, ec);
  std::scoped_lock lock(FolderMutex());
  FolderOverride() = ec ? folder : absolute;
}

std::filesystem::path AppFilePath(std::string_view name) {
  // std::filesystem's operator/ drops the folder when name is absolute, so an absolute name comes
  // back as it is.
  return ProgramFolder() / std::filesystem::path(std::string(name));
}

// ---------------------------------------------------------------------------
// Queries

void Query::SetSql(std::string sql) {
  sql_ = std::move(sql);
  // Closing drops the rows of the previous SQL text, so result() never pairs new text with old
  // rows.
  Close();
}

const Result& Query::Open(const std::vector<Param>& params) {
  // Closing first means a throwing Exec leaves the query closed with no rows; open_ is set only
  // after Exec has returned.
  Close();
  if (conn_ == nullptr) throw SqlError("no connection", "08003", sql_);
  result_ = conn_->Exec(sql_, params);
  open_ = true;
  return result_;
}

long long Query::ExecSql(const std::vector<Param>& params) {
  Close();
  if (conn_ == nullptr) throw SqlError("no connection", "08003", sql_);
  // The Result is a temporary here, so its rows are dropped as soon as the affected count is read.
  return conn_->Exec(sql_, params).AffectedRows();
}

void Query::Close() {
  result_ = Result();
  open_ = false;
}

Query CreateQuery(Connection* conn, std::string sql, bool open,
                  const std::vector<Param>& params) {
  Query q;
  // CreateQuery is the only way to build a Query from scratch: the default constructor is private,
  // and this function is the friend.
  q.sql_ = std::move(sql);
  q.conn_ = conn;
  if (conn == nullptr) {
    // A query without the shared connection makes its own from System.ini;
    // failing to connect is not an error of CreateQuery.
    try {
      const Variant setting =
          ReadIniValue(FileInFolderNoCase(ProgramFolder(), "system.ini"),
                       "ADOConnection", "ConnectionString", std::string());
      ConnectOptions options;
      options.connect_timeout_seconds = 60;
      // The owned connection lives on the heap, so conn_ keeps pointing at it after the Query and
      // its own_ are moved out of this function. The 60-second connect timeout applies only to
      // this owned connection.
      q.own_ = std::make_unique<Connection>(
          ResolveConnectionString(std::get<std::string>(setting)), options);
      q.conn_ = q.own_.get();
    } catch (const std::exception& e) {
      // Any exception from reading the setting, resolving it or connecting leaves conn_ null, and
      // the query is still returned.
      LogLine(std::string("CreateQuery: ") + e.what());
    }
  }
  // Only a connection that reports IsConnected is used; otherwise the query comes back closed
  // without a log line.
  if (open && q.conn_ != nullptr && q.conn_->IsConnected()) {
    try {
      // Only SqlError is caught here. Open leaves the query closed when it throws, so the returned
      // query is either open with rows or closed.
      q.Open(params);
    } catch (const SqlError& e) {
      LogLine(e.what());
    }
  }
  return q;
}

void QueryValue(Connection& conn, std::string_view sql, std::string_view field,
                Variant* value, const std::vector<Param>& params) {
  // A failing query leaves the value as it was: callers keep a default there.
  try {
    const Result r = conn.Exec(sql, params);
    // An empty result is handled like a failure: nothing is stored.
    if (r.Rows() == 0 || r.Columns() == 0) return;
    // A negative index from ColumnIndex is taken as a missing column, and *value is left alone.
    const int col = field.empty() ? 0 : r.ColumnIndex(field);
    if (col < 0) return;
    *value = ColumnVariant(r, 0, col);
  } catch (const SqlError&) {
  }
}

std::string SQLQuote(std::string_view text) { return Enclosed(text, '\''); }

std::string QuoteIdentifier(std::string_view name) {
  return Enclosed(name, '"');
}

std::string SQLDateTime(std::chrono::system_clock::time_point moment) {
  using namespace std::chrono;
  const std::time_t t = system_clock::to_time_t(moment);
  // The remainder is the millisecond part. For a moment before the epoch it is negative and is
  // moved into 0 to 999, so the format below always gets three digits.
  long long ms =
      duration_cast<milliseconds>(moment.time_since_epoch()).count() % 1000;
  if (ms < 0) ms += 1000;
  std::tm tm{};
  // localtime_r fills the caller's tm instead of a shared static one, so concurrent calls don't
  // overwrite each other's fields.
  localtime_r(&t, &tm);
  char buf[48];
  std::snprintf(buf, sizeof buf, "'%04d%02d%02d %02d:%02d:%02d.%03d'",
                tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                tm.tm_min, tm.tm_sec, static_cast<int>(ms));
  return buf;
}

// ---------------------------------------------------------------------------
// Texts

std::string ReplaceText(std::string_view text, std::string_view old_piece,
                        std::string_view new_piece) {
  std::string s(text);
  // An empty old_piece would match at every position, so the text is returned as it is.
  if (old_piece.empty()) return s;
  // Backwards, one position at a time, as the callers' templates expect: a
  // replacement is never scanned again, and the position is pulled back to
  // the end when a replacement shortened the text.
  size_t p = s.size();
  // Example: text abAB, old ab, new x. At index 3 the piece would run past the end. Index 2
  // matches AB, giving abx. Index 1 sees bx, no match. Index 0 matches ab, giving xx.
  while (p > 0) {
    if (p > s.size()) p = s.size();
    const size_t at = p - 1;
    if (at + old_piece.size() <= s.size() &&
        SameTextNoCase(std::string_view(s).substr(at, old_piece.size()),
                       old_piece)) {
      s.replace(at, old_piece.size(), new_piece);
    }
    --p;
  }
  return s;
}

Variant IIf(bool condition, const Variant& when_true,
            const Variant& when_false) {
  return condition ? when_true : when_false;
}

bool IsYesWord(std::string_view text) {
  // The list is compared with the trimmed, ASCII upper-cased word, so it holds only upper-case
  // spellings. Accented entries match only input whose accented letters are already upper-case.
  static constexpr std::string_view kYesWords[] = {
      "S",
      "SIM",
      "Y",
      "YES",
      "1",
      "T",
      "TRUE",
      "V",
      "VERDADE",
      "VERDADEIRO",
      "OK",
      "AFIRMATIVO",
      "LIGADO",
      "ACESO",
      "CORRETO",
      "CONFIRMADO",
      "CERTO",
      "COM CERTEZA",
      "CERTAMENTE",
      "ACEITO",
      "PERMITIDO",
      "TEM PERMISSÃO",
      "LOGIN ACEITO",
      "PERMISSÃO CONCEDIDA",
  };
  // Example: " sim " trims to sim and upper-cases to SIM, a match; "sim!" is not.
  std::string word(TrimBlanks(text));
  for (char& c : word) c = UpperAscii(c);
  for (std::string_view yes : kYesWords)
    if (word == yes) return true;
  return false;
}

bool IsNumber(std::string_view text) {
  // The length cap and digit test reject signs, blanks and separators: "123" is true, while "-1",
  // "1.0" and the empty text are false.
  if (text.empty() || text.size() > 19) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

bool SameTextNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  return true;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // CR, LF and CR LF each end a line. A CR followed by LF is stepped over as one break, so
    // "a\r\n\nb" gives a, an empty line and b.
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // Text after the last break becomes a line only when it is not empty, so "a\n" gives one line
  // and "a\n\n" gives two, a and an empty one.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::string_view TrimBlanks(std::string_view text) {
  // Bytes are read as unsigned so the UTF-8 bytes of accented letters, negative as signed char,
  // are not taken for blanks. Every byte up to the space counts as blank.
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return text.substr(b, e - b);
}

// ---------------------------------------------------------------------------
// INI settings

Variant ReadIniValue(const std::filesystem::path& file,
                     std::string_view section, std::string_view key,
                     const Variant& default_value) {
  // The empty default is refused before the file is read, because the default's type is what picks
  // the parser below.
  if (std::holds_alternative<std::monostate>(default_value))
    throw std::invalid_argument(kUnknownVariantType);
  const std::optional<std::string> stored =
      IniFile::Load(file).Get(section, key);
  if (!stored) return default_value;
  // The alternative held by the default picks the parser. Example with an int default of 5: stored
  // 12 gives 12, while stored abc or 3000000000 gives 5. With a double default, 2,5 gives 2.5.
  return std::visit(
      [&](const auto& def) -> Variant {
        using T = std::decay_t<decltype(def)>;
        if constexpr (std::is_same_v<T, std::string>) {
          return *stored;
        } else if constexpr (std::is_same_v<T, int> ||
                             std::is_same_v<T, long long>) {
          if (auto v = ParseInteger<T>(*stored)) return *v;
          return def;
        } else if constexpr (std::is_same_v<T, double>) {
          if (auto v = ParseDouble(*stored)) return *v;
          return def;
        } else if constexpr (std::is_same_v<T, bool>) {
          // A bool reads as an integer, so 1 and -3 are true and 0 is false, while text such as
          // true falls back to the default.
          if (auto v = ParseInteger<long long>(*stored)) return *v != 0;
          return def;
        } else {
          return def;  // the empty default was refused above
        }
      },
      default_value);
}

void WriteIniValue(const std::filesystem::path& file, std::string_view section,
                   std::string_view key, const Variant& value) {
  // The file is loaded before the value is checked. So even an empty value leads to a save, with
  // the lines as loaded and one line ending throughout, before the throw.
  IniFile ini = IniFile::Load(file);
  const bool known = !std::holds_alternative<std::monostate>(value);
  if (known) {
    const std::string text = std::visit(
        [](const auto& v) -> std::string {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::string>) return v;
          if constexpr (std::is_same_v<T, bool>) return v ? "1" : "0";
          if constexpr (std::is_same_v<T, double>) return DoubleText(v);
          if constexpr (std::is_same_v<T, int> || std::is_same_v<T, long long>)
            return std::to_string(v);
          return std::string();
        },
        value);
    ini.Set(section, key, text);
  }
  ini.Save(file);
  if (!known) throw std::invalid_argument(kUnknownVariantType);
}

std::string ReadSystemConfig2(std::string_view section, std::string_view key,
                              std::string_view default_value) {
  std::error_code ec;
  // The current folder, not ProgramFolder, is searched. When it can't be read, folder is empty.
  const std::filesystem::path folder = std::filesystem::current_path(ec);
  const std::filesystem::path file = FileInFolderNoCase(folder, "System.ini");
  if (!std::filesystem::is_regular_file(file, ec)) {
    LogLine("Erro:\r\nReadSystemConfig2(" + std::string(section) + "," +
            std::string(key) + "," + std::string(default_value) +
            ");\r\nArquivo \"System.ini\" não encontrado no caminho\r\n\"" +
            folder.string() + "\"");
    // A missing file gives the empty text, not default_value.
    return std::string();
  }
  const auto stored = IniFile::Load(file).Get(section, key);
  // A stored value equal to XXXOOO is treated like an absent key.
  if (!stored || *stored == "XXXOOO") return std::string(default_value);
  return *stored;
}

namespace {

// `conninfo` when libpq can read it. libpq's own complaint quotes pieces of
// the string, a password among them, so it is not passed on.
std::string Checked(std::string conninfo) {
  char* error = nullptr;
  // PQconninfoParse returns null when the string is in neither libpq's keyword=value form nor its
  // URI form. The parsed options are freed at once, since only the check is wanted.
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
  const std::string_view value = TrimBlanks(setting);
  // A value without the prefix, compared case-insensitively, is itself the connection string.
  // Example: ` file name="conn.txt" ` is trimmed, matches the prefix, and names conn.txt in the
  // program folder.
  if (value.size() < kFilePrefix.size() ||
      !SameTextNoCase(value.substr(0, kFilePrefix.size()), kFilePrefix))
    return Checked(std::string(value));
  std::string name(TrimBlanks(value.substr(kFilePrefix.size())));
  // Quotes are removed only when both ends carry one, so a name with a single quote is kept as
  // written.
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
    name = name.substr(1, name.size() - 2);
  std::filesystem::path path(name);
  if (path.is_relative()) path = ProgramFolder() / path;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  // A leading three-byte prefix with these values is removed so it does not stay in front of the
  // first line.
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const std::string_view t = TrimBlanks(line);
    // getline splits on LF only, and TrimBlanks drops the CR of CR LF lines. The first line that
    // is not blank, a section or a ; comment is the answer, and if libpq rejects it the later
    // lines are not tried.
    if (t.empty() || t.front() == '[' || t.front() == ';') continue;
    return Checked(std::string(t));
  }
  throw std::runtime_error("no connection string in " + path.string());
}

}  // namespace varlo::db
