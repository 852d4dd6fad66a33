#include "orders/sql_batch.h"

#include <stdexcept>

#include "base/log.h"
#include "base/text.h"
#include "command/pack_trace.h"
#include "encoding/answer_shapes.h"
#include "encoding/sql_literal.h"

namespace varlo::orders {
namespace {

using base::IsAsciiDigit;

std::string Literal(const BatchValue& value) {
  if (!value.param) return "NULL";
  switch (value.shown) {
    case BatchValue::Shown::kBare:
      return *value.param;
    case BatchValue::Shown::kHidden:
      return "'***'";
    case BatchValue::Shown::kText:
      break;
  }
  return encoding::SqlTextLiteral(*value.param);
}

}  // namespace

void SqlBatch::Add(std::string sql, std::vector<BatchValue> values) {
  statements_.push_back({std::move(sql), std::move(values)});
}

std::string SqlBatch::TraceText() const {
  std::string out = "BEGIN;\n";
  for (const Statement& s : statements_) {
    for (std::size_t i = 0; i < s.sql.size(); ++i) {
      if (s.sql[i] != '$' || i + 1 == s.sql.size() ||
          !IsAsciiDigit(s.sql[i + 1])) {
        out += s.sql[i];
        continue;
      }
      std::size_t n = 0;
      while (i + 1 < s.sql.size() && IsAsciiDigit(s.sql[i + 1])) {
        n = n * 10 + static_cast<std::size_t>(s.sql[++i] - '0');
      }
      if (n == 0 || n > s.values.size()) {
        throw std::logic_error("batch statement names $" + std::to_string(n) +
                               " of " + std::to_string(s.values.size()) +
                               " values: " + s.sql);
      }
      out += Literal(s.values[n - 1]);
    }
    out += ";\n";
  }
  out += "COMMIT;";
  return out;
}

void SqlBatch::WriteTrace(const std::filesystem::path& file) const {
  command::WritePackTrace(TraceText(), file);
}

void SqlBatch::Run(db::Connection& conn) const {
  db::Transaction transaction(conn);
  for (const Statement& s : statements_) {
    std::vector<db::Param> params;
    params.reserve(s.values.size());
    for (const BatchValue& v : s.values) params.push_back(v.param);
    conn.Exec(s.sql, params);
  }
  transaction.Commit();
}

std::string DatabaseMessage(const db::SqlError& e) {
  std::string_view text = e.what();
  text = text.substr(0, text.find('\n'));
  for (std::string_view severity : {"ERROR:  ", "FATAL:  ", "PANIC:  "}) {
    if (text.substr(0, severity.size()) == severity) {
      text.remove_prefix(severity.size());
      break;
    }
  }
  return std::string(base::TrimBlanks(text));
}

void RunAndAnswer(db::Connection& conn, const SqlBatch& batch,
                  std::string_view what, std::string_view success,
                  command::Answer& answer) {
  try {
    batch.Run(conn);
  } catch (const db::SqlError& e) {
    LogLine(std::string(what) + ": lote desfeito: " + OneLine(e.what()) +
            " [" + e.sqlstate() + "]");
    answer.SetText(encoding::ResultAnswer(false, DatabaseMessage(e)));
    return;
  }
  answer.SetText(encoding::ResultAnswer(true, success));
}

}  // namespace varlo::orders
