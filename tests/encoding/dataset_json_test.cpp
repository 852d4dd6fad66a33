/*
 * Tests for the dataset JSON encoders. DataSetToJson writes a list envelope: DataSetName,
 * DataSetCount and a DataFieldList array with one object per row. ListEnvelopeWriter builds the
 * same bytes from rows added in batches and then closed by Finish. DataSetToJsonGrid writes a
 * header array followed by one array of values per row. TDataSetToJson checks its source before it
 * encodes. Every expected text pins exact bytes, including member order, escaping and which bytes
 * are replaced.
 */
#include "encoding/dataset_json.h"

#include <gtest/gtest.h>

namespace varlo::encoding {
namespace {

// Builds a table with one column and one row, so that a single value or column name can be checked
// inside the full envelope.
TableRows OneValue(std::string column, std::string value) {
  TableRows rows({std::move(column)});
  rows.AddRow({std::move(value)});
  return rows;
}

// With zero rows the list is empty and the count is 0, whatever the column names are. An empty
// dataset name is still written, as an empty string.
TEST(DataSetToJson, NoRowsGiveTheEmptyEnvelope) {
  const TableRows none({"Codigo", "Nome"});
  EXPECT_EQ(DataSetToJson("Produtos_DataSet", none),
            "{\"DataSetName\":\"Produtos_DataSet\",\"DataSetCount\":0,"
            "\"DataFieldList\":[]}");
  EXPECT_EQ(DataSetToJson("", none),
            "{\"DataSetName\":\"\",\"DataSetCount\":0,\"DataFieldList\":[]}");
}

// Each row becomes an object whose members follow column order. An empty value stays an empty
// string, and valid UTF-8 bytes pass through unchanged.
TEST(DataSetToJson, ListEnvelopeOfRows) {
  TableRows rows({"Codigo", "Nome"});
  rows.AddRow({"1", "Suco"});
  rows.AddRow({"2", ""});
  rows.AddRow({"3", "P\xC3\xA3o"});
  EXPECT_EQ(DataSetToJson("Produtos_DataSet", rows),
            "{\"DataSetName\":\"Produtos_DataSet\",\"DataSetCount\":3,"
            "\"DataFieldList\":[{\"Codigo\":\"1\",\"Nome\":\"Suco\"},"
            "{\"Codigo\":\"2\",\"Nome\":\"\"},"
            "{\"Codigo\":\"3\",\"Nome\":\"P\xC3\xA3o\"}]}");
}

// Rows written batch by batch give the bytes of the whole table written at
// once, whatever the batches (one row each, empty ones between, all at
// once), with the count's width growing past one digit.
TEST(ListEnvelopeWriter, BatchesGiveTheWholeTablesBytes) {
  // Twelve rows, so the sizes 10 and 12 below give a two-digit count. Odd rows carry multibyte
  // UTF-8 and a newline, even rows carry the empty string, and the second column name holds a
  // quote that must be escaped.
  TableRows all({"Codigo", "Nome \"x\""});
  for (int n = 0; n < 12; ++n)
    all.AddRow({std::to_string(n), n % 2 ? "P\xC3\xA3o\n" : ""});
  const TableRows none({"Codigo", "Nome \"x\""});
  // For each size the reference is DataSetToJson over the first rows of all. by_row gets an empty
  // batch before the first row and after every row, so an empty Add must write nothing. at_once
  // gets the same rows as one table.
  for (const int rows : {0, 1, 9, 10, 12}) {
    TableRows first({"Codigo", "Nome \"x\""});
    for (int n = 0; n < rows; ++n)
      first.AddRow({std::string(all.ValueText(n, 0, nullptr)),
                    std::string(all.ValueText(n, 1, nullptr))});
    const std::string whole = DataSetToJson("Consulta", first);
    ListEnvelopeWriter by_row("Consulta");
    ListEnvelopeWriter at_once("Consulta");
    by_row.Add(none);
    for (int n = 0; n < rows; ++n) {
      TableRows one({"Codigo", "Nome \"x\""});
      one.AddRow({std::string(all.ValueText(n, 0, nullptr)),
                  std::string(all.ValueText(n, 1, nullptr))});
      by_row.Add(one);
      by_row.Add(none);
    }
    at_once.Add(first);
    // count() sums the rows over every batch added so far, so the empty batches leave it equal to
    // rows.
    EXPECT_EQ(by_row.count(), rows);
    EXPECT_EQ(by_row.Finish(), whole) << rows << " rows, one at a time";
    EXPECT_EQ(at_once.Finish(), whole) << rows << " rows at once";
    // The text passed to Finish becomes part of the envelope; with the Status member the result
    // must equal SqlConsoleRowsAnswer byte for byte.
    ListEnvelopeWriter with_status("ConsultaSQL_DataSet");
    with_status.Add(first);
    EXPECT_EQ(with_status.Finish(",\"Status\":\"1\""),
              SqlConsoleRowsAnswer(first))
        << rows << " rows";
  }
}

TEST(DataSetToJson, EscapingTable) {
  struct Case {
    std::string value;
    std::string_view written;
  } cases[] = {
      {"a\"b", R"("a\"b")"},
      {"a\\b", R"("a\\b")"},
      {"25/12/2018", R"("25\/12\/2018")"},
      {"l1\nl2", R"("l1\nl2")"},
      {"\b\t\f\r", R"("\b\t\f\r")"},
      {std::string("\0\x01\x1F\x7F", 4), "\"\\u0000\\u0001\\u001F\x7F\""},
      {"A\xC3\xA7\xC3\xA3o \xE2\x82\xAC \xF0\x9F\x98\x80",
       "\"A\xC3\xA7\xC3\xA3o \xE2\x82\xAC \xF0\x9F\x98\x80\""},
      {"'<>&", "\"'<>&\""},
      // Bytes that are not UTF-8 never reach the wire as such.
      {"a\xE7z\xC3", "\"a?z?\""},
  };
  for (const Case& c : cases) {
    const std::string want =
        "{\"DataSetName\":\"X\",\"DataSetCount\":1,"
        "\"DataFieldList\":[{\"v\":" +
        std::string(c.written) + "}]}";
    EXPECT_EQ(DataSetToJson("X", OneValue("v", c.value)), want) << c.value;
  }
  // Names are escaped like values.
  EXPECT_EQ(DataSetToJson("a/b", OneValue("c\"d", "1")),
            "{\"DataSetName\":\"a\\/b\",\"DataSetCount\":1,"
            "\"DataFieldList\":[{\"c\\\"d\":\"1\"}]}");
}

// The grid form differs from the list form in more than layout. An empty name becomes
// Query_DataSet, and UTF-8 text is re-encoded to single Windows-1252 bytes. Quotes are dropped
// rather than escaped, while slash, backslash and newline go through raw. The three-byte character
// with no single-byte form becomes ?.
TEST(DataSetToJsonGrid, GridEnvelopeInWindows1252WithoutQuotes) {
  TableRows rows({"Co\"d", "Descri\xC3\xA7\xC3\xA3o"});
  rows.AddRow({"1", "A\"\xC3\xA7\xC3\xA3o/\\\n\xE4\xB8\xAD"});
  rows.AddRow({"2", ""});
  EXPECT_EQ(DataSetToJsonGrid("", rows),
            "{\"DataSetName\":\"Query_DataSet\",\"DataSetCount\":2,"
            "\"DataFieldHeader\":[\"Cod\",\"Descri\xE7\xE3o\"],"
            "\"DataFieldDetail\":[[\"1\",\"A\xE7\xE3o/\\\n?\"],[\"2\",\"\"]]}");
  // With no rows the header is still written, and the detail is an empty array.
  const TableRows none({"a", "b"});
  EXPECT_EQ(DataSetToJsonGrid("Q", none),
            "{\"DataSetName\":\"Q\",\"DataSetCount\":0,"
            "\"DataFieldHeader\":[\"a\",\"b\"],\"DataFieldDetail\":[]}");
}

// ToJson refuses a null source and a source with no rows by throwing std::runtime_error, each case
// with its own message. CheckDataSet accepts a source that has one row.
TEST(TDataSetToJson, CheckDataSetRefusesMissingAndEmptyDataSets) {
  const TableRows none({"a"});
  struct Case {
    const RowSource* rows;
    std::string_view message;
  } cases[] = {
      {nullptr, "DataSet não atribuído"},
      {&none, "DataSet vazio"},
  };
  for (const Case& c : cases) {
    // Construction is outside the try, so building the encoder with a null source must not throw;
    // the refusal only comes from ToJson.
    TDataSetToJson encoder("X", c.rows);
    try {
      encoder.ToJson();
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string_view(e.what()), c.message);
    }
  }
  const TableRows one = OneValue("a", "1");
  EXPECT_NO_THROW(TDataSetToJson("X", &one).CheckDataSet());
}

}  // namespace
}  // namespace varlo::encoding
