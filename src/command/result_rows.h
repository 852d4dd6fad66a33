// A query result as the rows an envelope is written from: each value as its
// value text (encoding/value_text.h), chosen by the column's database type.
//
// A ResultRows borrows its result, which must outlive it; both are read-only
// and may be read from any thread.
#ifndef VARLO_COMMAND_RESULT_ROWS_H_
#define VARLO_COMMAND_RESULT_ROWS_H_

#include <string>
#include <string_view>
#include <vector>

#include "database/pg.h"
#include "encoding/row_source.h"
#include "encoding/value_text.h"

namespace varlo::command {

// The kind of a column of PostgreSQL type `type_oid` (db::Result::ColumnType).
encoding::ValueKind KindOfType(unsigned type_oid);

class ResultRows : public encoding::RowSource {
 public:
  explicit ResultRows(const db::Result& result);
  int Rows() const override { return result_.Rows(); }
  int Columns() const override { return result_.Columns(); }
  std::string_view ColumnName(int column) const override {
    return result_.ColumnName(column);
  }
  std::string_view ValueText(int row, int column,
                             std::string* scratch) const override;

 private:
  const db::Result& result_;
  std::vector<encoding::ValueKind> kinds_;
};

// The value text of the cell; "" for NULL.
// REQUIRES: 0 <= row < result.Rows(), 0 <= column < result.Columns().
std::string ValueText(const db::Result& result, int row, int column);

}  // namespace varlo::command

#endif  // VARLO_COMMAND_RESULT_ROWS_H_
