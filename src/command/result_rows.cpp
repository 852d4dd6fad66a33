#include "command/result_rows.h"

namespace varlo::command {
namespace {

// PostgreSQL type numbers (pg_type.oid) of the types written other than as
// plain text.
constexpr unsigned kBoolOid = 16;
constexpr unsigned kInt8Oid = 20;
constexpr unsigned kInt2Oid = 21;
constexpr unsigned kInt4Oid = 23;
constexpr unsigned kOidOid = 26;
constexpr unsigned kFloat4Oid = 700;
constexpr unsigned kFloat8Oid = 701;
constexpr unsigned kMoneyOid = 790;
constexpr unsigned kDateOid = 1082;
constexpr unsigned kTimeOid = 1083;
constexpr unsigned kTimestampOid = 1114;
constexpr unsigned kTimestampTzOid = 1184;
constexpr unsigned kTimeTzOid = 1266;
constexpr unsigned kNumericOid = 1700;
constexpr unsigned kUuidOid = 2950;

}  // namespace

encoding::ValueKind KindOfType(unsigned type_oid) {
  switch (type_oid) {
    case kInt2Oid:
    case kInt4Oid:
    case kInt8Oid:
    case kOidOid:
      return encoding::ValueKind::kInteger;
    case kNumericOid:
      return encoding::ValueKind::kDecimal;
    case kFloat4Oid:
    case kFloat8Oid:
      return encoding::ValueKind::kFloat;
    case kMoneyOid:
      return encoding::ValueKind::kMoney;
    case kBoolOid:
      return encoding::ValueKind::kBoolean;
    case kTimestampOid:
    case kTimestampTzOid:
      return encoding::ValueKind::kTimestamp;
    case kDateOid:
      return encoding::ValueKind::kDate;
    case kTimeOid:
    case kTimeTzOid:
      return encoding::ValueKind::kTime;
    case kUuidOid:
      return encoding::ValueKind::kUuid;
    default:
      return encoding::ValueKind::kText;
  }
}

ResultRows::ResultRows(const db::Result& result) : result_(result) {
  kinds_.reserve(static_cast<std::size_t>(result.Columns()));
  for (int c = 0; c < result.Columns(); ++c) {
    kinds_.push_back(KindOfType(result.ColumnType(c)));
  }
}

std::string_view ResultRows::ValueText(int row, int column,
                                       std::string* scratch) const {
  if (result_.IsNull(row, column)) return {};
  const encoding::ValueKind kind = kinds_[static_cast<std::size_t>(column)];
  // Texts and integers are written as the server sent them: no copy.
  if (kind == encoding::ValueKind::kText ||
      kind == encoding::ValueKind::kInteger) {
    return result_.Text(row, column);
  }
  scratch->clear();
  encoding::AppendValueText(kind, result_.Text(row, column), scratch);
  return *scratch;
}

std::string ValueText(const db::Result& result, int row, int column) {
  std::string out;
  if (result.IsNull(row, column)) return out;
  encoding::AppendValueText(KindOfType(result.ColumnType(column)),
                            result.Text(row, column), &out);
  return out;
}

}  // namespace varlo::command
