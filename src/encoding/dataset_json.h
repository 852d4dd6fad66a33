// The dataset encoders: the list envelope that almost every command answers
// with, and its grid variant.
//
//   list envelope  {"DataSetName":"N","DataSetCount":2,"DataFieldList":[
//                   {"Col":"value",...},...]}
//   grid envelope  {"DataSetName":"N","DataSetCount":2,"DataFieldHeader":
//                   ["Col",...],"DataFieldDetail":[["value",...],...]}
//
// Which way each result goes into the answer:
//   DataSetToJson, TDataSetToJson::ToJson, SqlConsoleRowsAnswer: UTF-8 bytes,
//     put into the answer with Answer::SetBytes.
//   DataSetToJsonGrid: Windows-1252 bytes, also with Answer::SetBytes.
//
// Every function reads each row once, from the first forward, and builds the
// whole text in memory. Thread-safe: nothing is shared between calls.
#ifndef VARLO_ENCODING_DATASET_JSON_H_
#define VARLO_ENCODING_DATASET_JSON_H_

#include <string>
#include <string_view>
#include <vector>

#include "encoding/row_source.h"

namespace varlo::encoding {

// The list envelope of `rows` named `name`, or, when there are no rows, the
// empty list envelope {"DataSetName":"N","DataSetCount":0,"DataFieldList":[]}.
// Every value is a string member named by its column, in column order, as
// the column's value text; names and values use the escaping of
// AppendListJsonString. Never fails: an error while encoding gives the empty
// list envelope.
std::string DataSetToJson(std::string_view name, const RowSource& rows);

// The grid envelope of `rows`, named `name`, or `default_name` when `name`
// is empty. Column names and value texts are written in Windows-1252 (what
// the code page lacks as "?") between double quotes, with every double quote
// they hold removed and nothing escaped. The header array is written even
// without rows. Errors of the row source propagate.
std::string DataSetToJsonGrid(std::string_view name, const RowSource& rows,
                              std::string_view default_name = "Query_DataSet");

// The answer of an SQL text that ran: the list envelope named
// "ConsultaSQL_DataSet" (the empty one without rows) with ,"Status":"1"
// inserted before its final "}".
std::string SqlConsoleRowsAnswer(const RowSource& rows);

// The list envelope written as its rows arrive, in batches of any size (a
// query fetched row by row), so that the whole result never has to be held
// beside its text. The bytes are DataSetToJson's for the same rows; an
// encoder that was given no row writes the empty list envelope. The column
// names are taken from the first batch that holds a row.
class ListEnvelopeWriter {
 public:
  explicit ListEnvelopeWriter(std::string_view name);
  // Appends every row of `rows`.
  void Add(const RowSource& rows);
  const std::string& name() const { return name_; }
  // Rows appended so far.
  int count() const { return count_; }
  // The whole envelope, with `members` (",\"Status\":\"1\"") written
  // before its final "}". The text is built in place: no copy of it is made.
  // The writer is spent afterwards.
  std::string Finish(std::string_view members = {});

 private:
  std::string name_;
  // Each member's name and colon, the same in every row.
  std::vector<std::string> keys_;
  std::string out_;
  // The length of the head written before the count was known.
  std::size_t head_ = 0;
  int count_ = 0;
};

// The list encoder as an object over a row source that is known to hold
// rows. Borrows the row source (never frees it), which must outlive the
// encoder. Commands go through DataSetToJson instead.
class TCustomDataSetToJson {
 public:
  // `rows` may be null (no dataset assigned).
  TCustomDataSetToJson(std::string_view name, const RowSource* rows)
      : name_(name), rows_(rows) {}
  virtual ~TCustomDataSetToJson() = default;
  TCustomDataSetToJson(const TCustomDataSetToJson&) = delete;
  TCustomDataSetToJson& operator=(const TCustomDataSetToJson&) = delete;

  // Throws std::runtime_error "DataSet não atribuído" without a row source
  // and "DataSet vazio" when it holds no rows.
  void CheckDataSet() const;
  // The list envelope (UTF-8 bytes). Throws as CheckDataSet.
  std::string ToJson() const;

 private:
  std::string name_;
  const RowSource* rows_;
};

class TDataSetToJson : public TCustomDataSetToJson {
 public:
  using TCustomDataSetToJson::TCustomDataSetToJson;
};

}  // namespace varlo::encoding

#endif  // VARLO_ENCODING_DATASET_JSON_H_
