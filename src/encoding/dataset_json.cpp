#include "encoding/dataset_json.h"

#include <limits>
#include <stdexcept>
#include <utility>

#include "encoding/cp1252.h"
#include "encoding/json_writer.h"

namespace varlo::encoding {
namespace {

// Appends the Windows-1252 form of `utf8` between double quotes, with every
// double quote it holds removed.
void AppendGridString(std::string_view utf8, std::string* out) {
  out->push_back('"');
  for (char c : Utf8ToWindows1252(utf8)) {
    if (c != '"') out->push_back(c);
  }
  out->push_back('"');
}

// {"DataSetName":"N","DataSetCount":<count>,"DataFieldList":[ in the list
// escaping.
std::string ListEnvelopeHead(std::string_view name, int count) {
  std::string out = "{\"DataSetName\":";
  AppendListJsonString(name, &out);
  out += ",\"DataSetCount\":";
  out += std::to_string(count);
  out += ",\"DataFieldList\":[";
  return out;
}

// See ListEnvelopeWriter::Add.
constexpr std::size_t kLargeText = std::size_t{1} << 20;
constexpr std::size_t kLargeTextRoom = std::size_t{64} << 20;

}  // namespace

void TCustomDataSetToJson::CheckDataSet() const {
  if (rows_ == nullptr) throw std::runtime_error("DataSet não atribuído");
  if (rows_->Rows() <= 0) throw std::runtime_error("DataSet vazio");
}

std::string TCustomDataSetToJson::ToJson() const {
  CheckDataSet();
  ListEnvelopeWriter writer(name_);
  writer.Add(*rows_);
  return writer.Finish();
}

ListEnvelopeWriter::ListEnvelopeWriter(std::string_view name) : name_(name) {
  // The count is not known yet: the head is written with a count of one
  // digit and room for the widest count after it; Finish writes the head
  // again over that.
  out_ = ListEnvelopeHead(name_, 0);
  out_.append(std::numeric_limits<int>::digits10, ' ');
  head_ = out_.size();
}

void ListEnvelopeWriter::Add(const RowSource& rows) {
  const int columns = rows.Columns();
  if (rows.Rows() <= 0) return;
  if (count_ == 0) {
    keys_.assign(static_cast<std::size_t>(columns), std::string());
    for (int c = 0; c < columns; ++c) {
      std::string& key = keys_[static_cast<std::size_t>(c)];
      if (c > 0) key.push_back(',');
      AppendListJsonString(rows.ColumnName(c), &key);
      key.push_back(':');
    }
  }
  std::string scratch;
  for (int r = 0; r < rows.Rows(); ++r) {
    // A text past a megabyte that is running out of room gets room for many
    // at once instead of doubling, which would hold the old buffer beside a
    // copy of it twice its size. Room not yet written costs no memory: a
    // buffer this large is mapped apart from the heap, only its written
    // pages are resident, and it goes back to the system whole when freed.
    if (out_.size() > kLargeText && out_.capacity() < kLargeTextRoom &&
        out_.capacity() - out_.size() < kLargeText) {
      out_.reserve(kLargeTextRoom);
    }
    const std::size_t start = out_.size();
    if (count_ > 0) out_.push_back(',');
    out_.push_back('{');
    for (int c = 0; c < columns; ++c) {
      out_.append(keys_[static_cast<std::size_t>(c)]);
      AppendListJsonString(rows.ValueText(r, c, &scratch), &out_);
    }
    out_.push_back('}');
    ++count_;
    // Rows of one batch are much alike: size the text by the first one
    // instead of growing it step by step.
    if (r == 0 && rows.Rows() > 1) {
      out_.reserve(out_.size() +
                   (out_.size() - start + 1) * 5 / 4 *
                       static_cast<std::size_t>(rows.Rows() - 1) +
                   2);
    }
  }
}

std::string ListEnvelopeWriter::Finish(std::string_view members) {
  // The head with its count, over the blanks that held its place: the rows
  // move down in the same buffer.
  const std::string head = ListEnvelopeHead(name_, count_);
  out_.replace(0, head_, head);
  out_ += "]";
  out_ += members;
  out_ += "}";
  return std::move(out_);
}

std::string DataSetToJson(std::string_view name, const RowSource& rows) {
  const std::string empty = ListEnvelopeHead(name, 0) + "]}";
  if (rows.Rows() <= 0) return empty;
  try {
    return TDataSetToJson(name, &rows).ToJson();
  } catch (const std::exception&) {
    // The list encoder promises an answer: a failure while encoding (out of
    // memory on a huge result) answers the empty envelope instead.
    return empty;
  }
}

std::string DataSetToJsonGrid(std::string_view name, const RowSource& rows,
                              std::string_view default_name) {
  std::string out = "{\"DataSetName\":";
  AppendGridString(name.empty() ? default_name : name, &out);
  out += ",\"DataSetCount\":";
  out += std::to_string(rows.Rows());
  out += ",\"DataFieldHeader\":[";
  for (int c = 0; c < rows.Columns(); ++c) {
    if (c > 0) out.push_back(',');
    AppendGridString(rows.ColumnName(c), &out);
  }
  out += "],\"DataFieldDetail\":[";
  std::string scratch;
  for (int r = 0; r < rows.Rows(); ++r) {
    if (r > 0) out.push_back(',');
    out.push_back('[');
    for (int c = 0; c < rows.Columns(); ++c) {
      if (c > 0) out.push_back(',');
      AppendGridString(rows.ValueText(r, c, &scratch), &out);
    }
    out.push_back(']');
  }
  out += "]}";
  return out;
}

std::string SqlConsoleRowsAnswer(const RowSource& rows) {
  std::string out = DataSetToJson("ConsultaSQL_DataSet", rows);
  // The envelope always ends in "}".
  out.insert(out.size() - 1, ",\"Status\":\"1\"");
  return out;
}

}  // namespace varlo::encoding
