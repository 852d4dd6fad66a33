/*
 * Checks each added row against the column count, so every stored row has exactly Columns() cells.
 */
#include "encoding/row_source.h"

#include <stdexcept>

namespace varlo::encoding {

void TableRows::AddRow(std::vector<std::string> values) {
  if (values.size() != names_.size()) {
    throw std::invalid_argument(
        "TableRows::AddRow: " + std::to_string(values.size()) + " values for " +
        std::to_string(names_.size()) + " columns");
  }
  rows_.push_back(std::move(values));
}

}  // namespace varlo::encoding
