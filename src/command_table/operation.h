// What a row of the command table runs: its argument readers and the call
// that hands the arguments, in order, to the operation.
//
// Operations have the form
//   void Operation(CommandContext& ctx, <arguments in table order>, Answer&);
// Call binds one; its readers must give exactly the operation's parameter
// types, which the compiler checks. An operation that returns int is
// answered with its result in decimal, one that returns bool with "true" or
// "false". CallOrNext binds the operations of the file rows, whose false
// means "no such file": the next rows are tried.
//
// A list query needs no operation of its own: List and Grid run a statement
// with the arguments as its parameters, in order, and answer its rows as
// the list envelope or the grid envelope of a dataset name.
//
// Immutable and thread-safe once built; `run` runs inside the request.
#ifndef VARLO_COMMAND_TABLE_OPERATION_H_
#define VARLO_COMMAND_TABLE_OPERATION_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "command/answer.h"
#include "command/command_context.h"
#include "command_table/argument_reader.h"
#include "database/pg.h"

namespace varlo::command_table {

using command::Answer;
using command::CommandContext;

struct Operation {
  std::vector<ArgumentReader> readers;
  // Runs with the arguments the readers gave, in their order. False when
  // the row declines after all and the next rows are to be tried.
  std::function<bool(CommandContext&, std::vector<Argument>&, Answer&)> run;
};

namespace internal {

template <class T>
decltype(auto) ArgumentAs(Argument& argument) {
  if constexpr (std::is_same_v<T, ParameterList>) {
    return std::get<std::reference_wrapper<const ParameterList>>(argument)
        .get();
  } else {
    return std::get<T>(argument);
  }
}

template <class Op>
struct Signature;
template <class R, class... P>
struct Signature<R (*)(CommandContext&, P...)> {
  using Result = R;
  using Parameters = std::tuple<std::decay_t<P>...>;
};

// The operation's parameters are the readers' types, then the answer.
template <class Op, class... T>
constexpr bool Fits() {
  return std::is_same_v<std::tuple<T..., Answer>,
                        typename Signature<Op>::Parameters>;
}

template <class Op, class... T>
auto Invoke(Op op, CommandContext& ctx, std::vector<Argument>& arguments,
            Answer& answer) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return op(ctx, ArgumentAs<T>(arguments[I])..., answer);
  }(std::index_sequence_for<T...>{});
}

// The answer of a statement run as a list or grid query.
enum class Envelope { kList, kGrid };

// Runs `statement()` with `arguments` as its parameters and answers its
// rows as the envelope named `dataset`.
void AnswerQuery(CommandContext& ctx, Envelope envelope,
                 std::string_view dataset, const db::Statement& statement,
                 const std::vector<Argument>& arguments, Answer& answer);

template <class T>
constexpr bool kStatementParameter =
    std::is_same_v<T, int> || std::is_same_v<T, std::string> ||
    std::is_same_v<T, bool> || std::is_same_v<T, double>;

template <class... T>
Operation Query(Envelope envelope, std::string_view dataset,
                std::function<const db::Statement&()> statement,
                Reader<T>... readers) {
  static_assert((kStatementParameter<T> && ...),
                "statement parameters are integers, texts, flags or reals");
  return {{std::move(readers.reader)...},
          [envelope, dataset, statement = std::move(statement)](
              CommandContext& ctx, std::vector<Argument>& arguments,
              Answer& answer) {
            AnswerQuery(ctx, envelope, dataset, statement(), arguments,
                        answer);
            return true;
          }};
}

// A statement prepared once from its text.
std::function<const db::Statement&()> FixedStatement(std::string sql);

}  // namespace internal

// The operation `op` with the arguments of `readers`, in order.
template <class Op, class... T>
Operation Call(Op op, Reader<T>... readers) {
  static_assert(internal::Fits<Op, T...>(),
                "the readers must give the operation's parameters in order");
  using R = typename internal::Signature<Op>::Result;
  static_assert(std::is_void_v<R> || std::is_same_v<R, int> ||
                    std::is_same_v<R, bool>,
                "an operation answers itself, or returns an int or a bool");
  return {{std::move(readers.reader)...},
          [op](CommandContext& ctx, std::vector<Argument>& arguments,
               Answer& answer) {
            if constexpr (std::is_void_v<R>) {
              internal::Invoke<Op, T...>(op, ctx, arguments, answer);
            } else if constexpr (std::is_same_v<R, int>) {
              const int result =
                  internal::Invoke<Op, T...>(op, ctx, arguments, answer);
              answer.SetText(std::to_string(result));
            } else {
              const bool result =
                  internal::Invoke<Op, T...>(op, ctx, arguments, answer);
              answer.SetText(result ? "true" : "false");
            }
            return true;
          }};
}

// A file operation whose false lets the next rows try.
template <class Op, class... T>
Operation CallOrNext(Op op, Reader<T>... readers) {
  static_assert(internal::Fits<Op, T...>() &&
                    std::is_same_v<typename internal::Signature<Op>::Result,
                                   bool>,
                "the operation returns whether it answered");
  return {{std::move(readers.reader)...},
          [op](CommandContext& ctx, std::vector<Argument>& arguments,
               Answer& answer) {
            return internal::Invoke<Op, T...>(op, ctx, arguments, answer);
          }};
}

// Answers `text`; reads nothing.
Operation Say(std::string_view text);

// The list envelope `dataset` of the rows of `sql` run with the arguments;
// its empty envelope stays the answer when the statement fails.
template <class... T>
Operation List(std::string_view dataset, std::string sql,
               Reader<T>... readers) {
  return internal::Query(internal::Envelope::kList, dataset,
                         internal::FixedStatement(std::move(sql)),
                         std::move(readers)...);
}
// The same with the statement the feature chooses for each request.
template <class... T>
Operation List(std::string_view dataset, const db::Statement& (*statement)(),
               Reader<T>... readers) {
  return internal::Query(internal::Envelope::kList, dataset, statement,
                         std::move(readers)...);
}

// The grid envelope `dataset` of the rows of `sql` run with the arguments;
// the empty text stays the answer when the statement fails.
template <class... T>
Operation Grid(std::string_view dataset, std::string sql,
               Reader<T>... readers) {
  return internal::Query(internal::Envelope::kGrid, dataset,
                         internal::FixedStatement(std::move(sql)),
                         std::move(readers)...);
}

}  // namespace varlo::command_table

#endif  // VARLO_COMMAND_TABLE_OPERATION_H_
