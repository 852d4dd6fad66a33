// A query result as lines of text, for tests that compare whole rows.
#ifndef VARLO_TESTS_SUPPORT_ROW_TEXTS_H_
#define VARLO_TESTS_SUPPORT_ROW_TEXTS_H_

#include <string>
#include <vector>

#include "database/pg.h"

namespace varlo::testing {

// Every row of `result`, each as its columns' texts (as the server sends
// them) joined with "|", NULL as "<null>".
inline std::vector<std::string> RowTexts(const db::Result& result) {
  std::vector<std::string> rows;
  for (int i = 0; i < result.Rows(); ++i) {
    std::string row;
    for (int c = 0; c < result.Columns(); ++c) {
      if (c > 0) row += '|';
      row += result.IsNull(i, c) ? std::string("<null>")
                                 : std::string(result.Text(i, c));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace varlo::testing

#endif  // VARLO_TESTS_SUPPORT_ROW_TEXTS_H_
