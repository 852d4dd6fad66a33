#include "command/list_answer.h"

#include <string>

#include "command/result_rows.h"
#include "encoding/answer_shapes.h"
#include "encoding/dataset_json.h"

namespace varlo::command {
namespace {

template <class Query>
void AnswerRows(db::Connection& conn, std::string_view name,
                const Query& query, const std::vector<db::Param>& params,
                Answer& answer) {
  answer.SetText(encoding::EmptyListEnvelope(name));
  const db::Result rows = conn.Exec(query, params);
  answer.SetBytes(encoding::DataSetToJson(name, ResultRows(rows)));
}

}  // namespace

void AnswerList(db::Connection& conn, std::string_view name,
                std::string_view sql, const std::vector<db::Param>& params,
                Answer& answer) {
  AnswerRows(conn, name, sql, params, answer);
}

void AnswerList(db::Connection& conn, std::string_view name,
                const db::Statement& statement,
                const std::vector<db::Param>& params, Answer& answer) {
  AnswerRows(conn, name, statement, params, answer);
}

void AnswerGrid(db::Connection& conn, std::string_view name,
                const db::Statement& statement,
                const std::vector<db::Param>& params, Answer& answer) {
  answer.SetText("");
  const db::Result rows = conn.Exec(statement, params);
  answer.SetBytes(encoding::DataSetToJsonGrid(name, ResultRows(rows)));
}

}  // namespace varlo::command
