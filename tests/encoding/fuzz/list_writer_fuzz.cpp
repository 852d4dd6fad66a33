// Builds a table from any bytes and writes it as a list envelope, a grid
// envelope and hand-built answers. The list envelope must always be valid
// JSON that reads back to the same names and values (bytes that are not
// UTF-8 read back as "?"); the hand-built answers likewise for their texts.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "encoding/answer_shapes.h"
#include "encoding/dataset_json.h"
#include "encoding/json_value.h"
#include "encoding/utf8.h"

namespace {

using varlo::encoding::JsonValue;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// What a text reads back as: each byte outside well-formed UTF-8 is "?".
std::string AsWritten(const std::string& text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t cp;
    const std::size_t len = varlo::encoding::DecodeUtf8(text, i, &cp);
    if (len == 0) {
      out.push_back('?');
      ++i;
    } else {
      out.append(text, i, len);
      i += len;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  FuzzedDataProvider in(data, size);
  const int columns = in.ConsumeIntegralInRange<int>(1, 8);
  const int rows_wanted = in.ConsumeIntegralInRange<int>(0, 16);
  const std::string name = in.ConsumeRandomLengthString(32);
  std::vector<std::string> names;
  for (int c = 0; c < columns; ++c) {
    // Distinct names: a query's columns may repeat a name, but then the
    // envelope repeats a member, which the reader refuses by design.
    names.push_back("c" + std::to_string(c) + in.ConsumeRandomLengthString(16));
  }
  varlo::encoding::TableRows table(names);
  for (int r = 0; r < rows_wanted; ++r) {
    std::vector<std::string> row;
    for (int c = 0; c < columns; ++c) {
      row.push_back(in.ConsumeRandomLengthString(64));
    }
    table.AddRow(std::move(row));
  }

  const std::string list = varlo::encoding::DataSetToJson(name, table);
  const JsonValue root = varlo::encoding::ParseJson(list);  // traps on error
  Check(root.Find("DataSetName")->text() == AsWritten(name));
  Check(root.Find("DataSetCount")->number() == table.Rows());
  const auto& records = root.Find("DataFieldList")->elements();
  Check(static_cast<int>(records.size()) == table.Rows());
  std::string scratch;
  for (int r = 0; r < table.Rows(); ++r) {
    const auto& members = records[static_cast<std::size_t>(r)].members();
    Check(static_cast<int>(members.size()) == columns);
    for (int c = 0; c < columns; ++c) {
      const auto& member = members[static_cast<std::size_t>(c)];
      Check(member.name == AsWritten(names[static_cast<std::size_t>(c)]));
      Check(member.value.text() ==
            AsWritten(std::string(table.ValueText(r, c, &scratch))));
    }
  }

  varlo::encoding::DataSetToJsonGrid(name, table);

  const std::string message = AsWritten(in.ConsumeRemainingBytesAsString());
  const JsonValue result =
      varlo::encoding::ParseJson(varlo::encoding::ResultAnswer(false, message));
  Check(result.Find("Message")->text() == message);
  return 0;
}
