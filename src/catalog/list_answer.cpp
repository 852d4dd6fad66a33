#include "catalog/list_answer.h"

#include <string>

#include "encoding/answer_shapes.h"
#include "encoding/dataset_json.h"

namespace varlo::catalog {

void AnswerList(db::Connection& conn, std::string_view name,
                std::string_view sql, const std::vector<db::Param>& params,
                server::Answer& answer) {
  answer.SetText(encoding::EmptyListEnvelope(name));
  const db::Result rows = conn.Exec(sql, params);
  answer.SetBytes(encoding::DataSetToJson(name, rows));
}

}  // namespace varlo::catalog
