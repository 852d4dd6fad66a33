#include "command/list_answer.h"

#include <string>

#include "command/result_rows.h"
#include "encoding/answer_shapes.h"
#include "encoding/dataset_json.h"

namespace varlo::command {

void AnswerList(db::Connection& conn, std::string_view name,
                std::string_view sql, const std::vector<db::Param>& params,
                Answer& answer) {
  answer.SetText(encoding::EmptyListEnvelope(name));
  const db::Result rows = conn.Exec(sql, params);
  answer.SetBytes(encoding::DataSetToJson(name, ResultRows(rows)));
}

}  // namespace varlo::command
