// What the suites that go through the command table share: a request run
// through the table as the frame runs it, and a copy of the table whose
// operations first tell which arguments reached them.
#ifndef VARLO_TESTS_COMMAND_TABLE_TABLE_TEST_SUPPORT_H_
#define VARLO_TESTS_COMMAND_TABLE_TABLE_TEST_SUPPORT_H_

#include <functional>
#include <string>
#include <vector>

#include "command/command_context.h"
#include "command_table/command_table.h"

namespace varlo::command_table::testing {

// The answer text of a GET of `target` (path and query, encoded as sent)
// run through `table` with `ctx` (its request is set here), starting from
// `default_answer`. A failure of the command leaves what the answer held,
// as the frame sends it.
std::string TableAnswer(const command::CommandContext& ctx,
                        const std::string& target,
                        const std::vector<CommandRow>& table = CommandTable(),
                        const std::string& default_answer = "DEFAULT");

// The same for a request of `document` whose items are `items`, as
// received (decoded): no encoding to get right in the test.
std::string TableAnswer(const command::CommandContext& ctx,
                        const std::string& document,
                        std::vector<std::string> items);

// Called with the row's number and the arguments it read, in order, just
// before its operation runs.
using ArgumentsSeen =
    std::function<void(int row, const std::vector<Argument>& arguments)>;

// CommandTable() with every operation wrapped: `seen` is told first, then
// the operation runs as in the table.
std::vector<CommandRow> RecordingTable(ArgumentsSeen seen);

// The arguments as text: "1|7|true", texts quoted, moments as
// "dd/mm/yyyy hh:mm:ss.mmm", the parameter list as "[n parameters]".
std::string ArgumentsText(const std::vector<Argument>& arguments);

}  // namespace varlo::command_table::testing

#endif  // VARLO_TESTS_COMMAND_TABLE_TABLE_TEST_SUPPORT_H_
