#include "encoding/row_source.h"

#include <stdexcept>

namespace varlo::encoding {

ResultRows::ResultRows(const db::Result& result) : result_(result) {
  kinds_.reserve(static_cast<std::size_t>(result.Columns()));
  for (int c = 0; c < result.Columns(); ++c) {
    kinds_.push_back(KindOfType(result.ColumnType(c)));
  }
}

std::string_view ResultRows::ValueText(int row, int column,
                                       std::string* scratch) const {
  if (result_.IsNull(row, column)) return {};
  const ValueKind kind = kinds_[static_cast<std::size_t>(column)];
  // Texts and integers are written as the server sent them: no copy.
  if (kind == ValueKind::kText || kind == ValueKind::kInteger) {
    return result_.Text(row, column);
  }
  scratch->clear();
  AppendValueText(kind, result_.Text(row, column), scratch);
  return *scratch;
}

void TableRows::AddRow(std::vector<std::string> values) {
  if (values.size() != names_.size()) {
    throw std::invalid_argument(
        "TableRows::AddRow: " + std::to_string(values.size()) + " values for " +
        std::to_string(names_.size()) + " columns");
  }
  rows_.push_back(std::move(values));
}

}  // namespace varlo::encoding
