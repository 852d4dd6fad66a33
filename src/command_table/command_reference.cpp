#include "command_table/command_reference.h"

#include <string_view>

namespace varlo::command_table {
namespace {

constexpr std::string_view kIntroduction =
    "# Commands\n"
    "\n"
    "<!-- Written by scripts/commands-doc.sh from the output of "
    "`varlo-webserver --commands`; do not edit by hand. -->\n"
    "\n"
    "A request names its command in its document (the path of the request "
    "line, percent-decoded; letters A to Z are compared in lower case) and "
    "sends its items as the pieces of its query string (or of a form body "
    "followed by the query string), split at every `&`. Items are read by "
    "position, counting from 1; their names are never read. The value of an "
    "item is the text after its first `=`.\n"
    "\n"
    "The commands are tried in the order below: the first whose document "
    "matches and whose item count fits runs. A request that no command takes, "
    "and an item a command cannot read (missing, or not a number where one "
    "is wanted), answer the status page unless the command says otherwise. "
    "Every answer has status 200 and the content type `text/html`.\n"
    "\n"
    "Lanes: a **write** command runs alone, in arrival order, on the "
    "server's main connection; a **read** command only reads, in a read-only "
    "snapshot taken at its turn, while the next requests go on; an "
    "**ad-hoc** command runs a query text the server did not write, as a "
    "read command of a role that may only read and cannot see secrets.\n"
    "\n"
    "In every item, the values of the secret members of a JSON pack "
    "(passwords and card data) are written as `***` in the request log.\n";

std::string Documents(const DocumentTest& test) {
  using Kind = DocumentTest::Kind;
  std::string text;
  for (std::string_view literal : test.literals) {
    if (!text.empty()) text += ", ";
    text += "`" + std::string(literal) + "`";
  }
  switch (test.kind) {
    case Kind::kExact:
      break;
    case Kind::kTrimmedSuffix:
      return "any document ending in " + text + " (blanks around it ignored)";
    case Kind::kSuffix:
      return "any document ending in " + text;
    case Kind::kRoute:
      return text + " (a route: `\\` counts as `/`; one leading and one "
                    "trailing `/` are ignored)";
  }
  return text;
}

std::string_view LaneName(Lane lane) {
  switch (lane) {
    case Lane::kWrite:
      break;
    case Lane::kRead:
      return "read";
    case Lane::kAdHoc:
      return "ad-hoc";
  }
  return "write";
}

void AppendRow(const CommandRow& row, std::string& out) {
  out += "\n## " + std::to_string(row.number) + ". " +
         Documents(row.document) + "\n\n";
  out += "- Items: " + row.rule.Describe();
  if (!row.rule.Holds(64) || !row.rule.Holds(0)) {
    out += row.when_rule_fails == WhenRuleFails::kStatusPage
               ? "; any other count: the status page"
               : "; any other count: the next commands are tried";
  }
  out += "\n";
  std::string arguments;
  for (const ArgumentReader& reader : row.operation.readers) {
    const std::string reading = reader.Describe();
    if (reading.empty()) continue;
    arguments += "  - " + std::string(reader.name()) + ": " + reading + "\n";
  }
  if (!arguments.empty()) out += "- Reads:\n" + arguments;
  if (const std::size_t masked = MaskedItem(row.secret); masked != 0) {
    out += "- Request log: the value of item " + std::to_string(masked) +
           " is written as `***`\n";
  }
  out += "- Answers: " + std::string(row.answers) + "\n";
  if (row.answer_first) {
    out += "- An item that cannot be read, or a failure: `" +
           std::string(*row.answer_first) + "`\n";
  }
  if (row.answer_when_unreadable) {
    out += "- An item that cannot be read: `" +
           std::string(*row.answer_when_unreadable) + "`\n";
  }
  out += "- Lane: " + std::string(LaneName(row.lane)) + "\n";
}

}  // namespace

std::string CommandReference(const std::vector<CommandRow>& table) {
  std::string out(kIntroduction);
  for (const CommandRow& row : table) AppendRow(row, out);
  return out;
}

}  // namespace varlo::command_table
