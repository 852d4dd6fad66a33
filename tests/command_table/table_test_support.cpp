#include "command_table/table_test_support.h"

#include <chrono>
#include <cstdio>

#include "base/text.h"
#include "command/request.h"

namespace varlo::command_table::testing {
namespace {

std::string Text(const Argument& argument) {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, bool>) {
          return v ? "true" : "false";
        } else if constexpr (std::is_same_v<T, int> ||
                             std::is_same_v<T, std::size_t>) {
          return std::to_string(v);
        } else if constexpr (std::is_same_v<T, double>) {
          char text[32];
          std::snprintf(text, sizeof text, "%g", v);
          return text;
        } else if constexpr (std::is_same_v<T, std::string>) {
          return "\"" + v + "\"";
        } else if constexpr (std::is_same_v<T, DateTime>) {
          using namespace std::chrono;
          const auto day = floor<days>(v);
          const year_month_day date{day};
          const hh_mm_ss<milliseconds> time{v - day};
          char text[40];
          std::snprintf(text, sizeof text, "%02u/%02u/%04d %02d:%02d:%02d.%03d",
                        static_cast<unsigned>(date.day()),
                        static_cast<unsigned>(date.month()),
                        static_cast<int>(date.year()),
                        static_cast<int>(time.hours().count()),
                        static_cast<int>(time.minutes().count()),
                        static_cast<int>(time.seconds().count()),
                        static_cast<int>(time.subseconds().count()));
          return text;
        } else {
          return "[" + std::to_string(v.get().size()) + " parameters]";
        }
      },
      argument);
}

// The answer text of `request` run through `table`.
std::string Answered(const command::CommandContext& ctx,
                     const command::Request& request,
                     const std::vector<CommandRow>& table,
                     const std::string& default_answer) {
  command::CommandContext context = ctx;
  context.request = &request;
  command::Answer answer;
  answer.SetText(default_answer);
  DispatchTrace trace;
  try {
    Dispatch(table, base::LowerAscii(request.document), context, answer,
             trace);
  } catch (const std::exception&) {
    // The frame sends what the answer holds; so does this.
  }
  return answer.text();
}

}  // namespace

std::string TableAnswer(const command::CommandContext& ctx,
                        const std::string& target,
                        const std::vector<CommandRow>& table,
                        const std::string& default_answer) {
  return Answered(
      ctx,
      command::MakeRequest(
          {"GET", target, "127.0.0.1", "test", "localhost:8682", "", ""}),
      table, default_answer);
}

std::string TableAnswer(const command::CommandContext& ctx,
                        const std::string& document,
                        std::vector<std::string> items) {
  command::Request request;
  request.method = "GET";
  request.remote_address = "127.0.0.1";
  request.document = document;
  request.parameters = command::ParameterList(std::move(items));
  return Answered(ctx, request, CommandTable(), "DEFAULT");
}

std::vector<CommandRow> RecordingTable(ArgumentsSeen seen) {
  std::vector<CommandRow> table = CommandTable();
  for (CommandRow& row : table) {
    row.operation.run = [number = row.number, run = row.operation.run, seen](
                            command::CommandContext& ctx,
                            std::vector<Argument>& arguments,
                            command::Answer& answer) {
      seen(number, arguments);
      return run(ctx, arguments, answer);
    };
  }
  return table;
}

std::string ArgumentsText(const std::vector<Argument>& arguments) {
  std::string out;
  for (const Argument& argument : arguments) {
    if (!out.empty()) out += '|';
    out += Text(argument);
  }
  return out;
}

}  // namespace varlo::command_table::testing
