// The rows an envelope is written from: any source of named columns and
// value texts. A query result is one (command/result_rows.h); TableRows is a
// table held in memory (commands that build their rows themselves, tests,
// benchmarks).
//
// A RowSource is read-only once built and may be read from any thread.
#ifndef VARLO_ENCODING_ROW_SOURCE_H_
#define VARLO_ENCODING_ROW_SOURCE_H_

#include <string>
#include <string_view>
#include <vector>

#include "encoding/value_text.h"

namespace varlo::encoding {

class RowSource {
 public:
  virtual ~RowSource() = default;
  virtual int Rows() const = 0;
  virtual int Columns() const = 0;
  // The column's name (UTF-8). REQUIRES: 0 <= column < Columns().
  virtual std::string_view ColumnName(int column) const = 0;
  // The cell's value text (UTF-8; "" for NULL). The view points into the
  // source or into *scratch, and stays valid until *scratch is next used or
  // the source dies.
  // REQUIRES: 0 <= row < Rows(), 0 <= column < Columns().
  virtual std::string_view ValueText(int row, int column,
                                     std::string* scratch) const = 0;
};

// A table of texts held in memory; the texts are value texts already.
class TableRows : public RowSource {
 public:
  explicit TableRows(std::vector<std::string> column_names)
      : names_(std::move(column_names)) {}
  // Adds a row. Throws std::invalid_argument when values.size() differs
  // from Columns().
  void AddRow(std::vector<std::string> values);

  int Rows() const override { return static_cast<int>(rows_.size()); }
  int Columns() const override { return static_cast<int>(names_.size()); }
  std::string_view ColumnName(int column) const override {
    return names_[static_cast<std::size_t>(column)];
  }
  std::string_view ValueText(int row, int column, std::string*) const override {
    return rows_[static_cast<std::size_t>(row)]
                [static_cast<std::size_t>(column)];
  }

 private:
  std::vector<std::string> names_;
  std::vector<std::vector<std::string>> rows_;
};

}  // namespace varlo::encoding

#endif  // VARLO_ENCODING_ROW_SOURCE_H_
