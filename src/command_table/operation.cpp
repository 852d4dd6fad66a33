#include "command_table/operation.h"

#include <memory>
#include <stdexcept>

#include "command/list_answer.h"

namespace varlo::command_table {
namespace internal {
namespace {

db::Param StatementParameter(const Argument& argument) {
  return std::visit(
      [](const auto& value) -> db::Param {
        using T = std::decay_t<decltype(value)>;
        if constexpr (kStatementParameter<T>) {
          return db::P(value);
        } else {
          // Query() admits no other reader.
          throw std::logic_error("argument cannot be a statement parameter");
        }
      },
      argument);
}

}  // namespace

void AnswerQuery(CommandContext& ctx, Envelope envelope,
                 std::string_view dataset, const db::Statement& statement,
                 const std::vector<Argument>& arguments, Answer& answer) {
  db::Connection& conn = ctx.Conn();
  std::vector<db::Param> params;
  params.reserve(arguments.size());
  for (const Argument& argument : arguments) {
    params.push_back(StatementParameter(argument));
  }
  if (envelope == Envelope::kList) {
    command::AnswerList(conn, dataset, statement, params, answer);
  } else {
    command::AnswerGrid(conn, dataset, statement, params, answer);
  }
}

std::function<const db::Statement&()> FixedStatement(std::string sql) {
  auto statement = std::make_shared<const db::Statement>(std::move(sql));
  return [statement]() -> const db::Statement& { return *statement; };
}

}  // namespace internal

Operation Say(std::string_view text) {
  return {{},
          [text](CommandContext&, std::vector<Argument>&, Answer& answer) {
            answer.SetText(std::string(text));
            return true;
          }};
}

}  // namespace varlo::command_table
