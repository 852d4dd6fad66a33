/*
 * Builds fixed-shape JSON answers by appending to one string. Each builder writes its opening part
 * by hand, adds members through AppendMember (which escapes names and values with
 * AppendPlainJsonString), and writes the closing brace itself. EnvelopeHead supplies the shared
 * DataSetName/DataSetCount prefix without a closing brace, so builders can append more members
 * before ending the object.
 */
#include "encoding/answer_shapes.h"

#include "encoding/json_writer.h"

namespace varlo::encoding {
namespace {

// Appends ,"name":"value" (or without the comma for the first member).
void AppendMember(std::string_view name, std::string_view value, bool first,
                  std::string* out) {
  // Only a member that opens an object passes first; every other member is separated from what
  // precedes it by a comma.
  if (!first) out->push_back(',');
  AppendPlainJsonString(name, out);
  out->push_back(':');
  AppendPlainJsonString(value, out);
}

void AppendMembers(const std::vector<TextMember>& members, std::string* out) {
  for (const auto& [name, value] : members) {
    // Always passes false, because every call here comes after at least one member has been
    // written, so each member needs its leading comma.
    AppendMember(name, value, false, out);
  }
}

// {"DataSetName":"N","DataSetCount":<count>, without the closing brace.
std::string EnvelopeHead(std::string_view name, std::string_view count) {
  std::string out = "{\"DataSetName\":";
  AppendPlainJsonString(name, &out);
  out += ",\"DataSetCount\":";
  // The count goes in unquoted: "0" gives a JSON number, while SqlConsoleEnvelope passes "\"0\""
  // to get a string.
  out += count;
  return out;
}

}  // namespace

std::string EmptyListEnvelope(std::string_view name) {
  return EnvelopeHead(name, "0") + ",\"DataFieldList\":[]}";
}

std::string StatusEnvelope(std::string_view name, std::string_view status,
                           std::string_view message) {
  std::string out = EnvelopeHead(name, "1") + ",\"DataFieldList\":[]";
  AppendMembers({{"Status", status}, {"Mensagem", message}}, &out);
  out += '}';
  return out;
}

std::string FlagEnvelope(std::string_view name,
                         const std::vector<TextMember>& members,
                         bool with_field_list) {
  std::string out = EnvelopeHead(name, "1");
  if (with_field_list) out += ",\"DataFieldList\":[]";
  AppendMembers(members, &out);
  out += '}';
  return out;
}

std::string ResultAnswer(bool result, std::string_view message) {
  std::string out = result ? "{\"Result\":true" : "{\"Result\":false";
  AppendMember("Message", message, false, &out);
  out += '}';
  return out;
}

std::string StatusMsgAnswer(std::string_view status, std::string_view message) {
  std::string out = "{";
  AppendMember("status", status, true, &out);
  AppendMember("msg", message, false, &out);
  out += '}';
  return out;
}

std::string BalanceAnswer(std::string_view message, Money saldo) {
  std::string out = "{";
  AppendMember("Message", message, true, &out);
  out += ",\"Saldo\":";
  // Saldo is written unquoted, as the text Money::SqlText returns.
  out += saldo.SqlText();
  out += '}';
  return out;
}

std::string ImageListEnvelope(const std::vector<ImageRow>& rows) {
  // DataSetCount is the row count, e.g. three rows give "DataSetCount":3, and each row becomes an
  // array of its three strings in ImageRow order.
  std::string out =
      EnvelopeHead("ImgCategoriasDataSet", std::to_string(rows.size()));
  out += ",\"DataSetHeaders\":[\"ProdutoID\",\"DataHora\",\"Bytes\"]";
  out += ",\"DataSetValues\":[";
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (r > 0) out += ',';
    out += '[';
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      if (c > 0) out += ',';
      AppendPlainJsonString(rows[r][c], &out);
    }
    out += ']';
  }
  out += "]}";
  return out;
}

std::string ReportEnvelope(std::string_view name, std::string_view cabecalho,
                           const std::vector<TextMember>& members,
                           const std::vector<ReportItem>* items) {
  std::string out = "{";
  AppendMember("DataSetName", name, true, &out);
  AppendMember("Cabecalho", cabecalho, false, &out);
  AppendMembers(members, &out);
  // Without items, neither DataSetCount nor DataFieldList is written, so the object ends right
  // after the members.
  if (items != nullptr) {
    out += ",\"DataSetCount\":";
    out += std::to_string(items->size());
    out += ",\"DataFieldList\":[";
    for (std::size_t i = 0; i < items->size(); ++i) {
      if (i > 0) out += ',';
      out += '{';
      // Each item is an object of its own, so its first member has no comma; an item without
      // members gives {}.
      bool first = true;
      for (const auto& [member, value] : (*items)[i].members) {
        AppendMember(member, value, first, &out);
        first = false;
      }
      out += '}';
    }
    out += ']';
  }
  out += '}';
  return out;
}

std::string SqlConsoleEnvelope(std::string_view status,
                               std::optional<std::string_view> message) {
  // The count is passed already quoted, so DataSetCount is the string "0" here, and Status is
  // written before DataFieldList.
  std::string out = EnvelopeHead("ConsultaSQL_DataSet", "\"0\"");
  AppendMember("Status", status, false, &out);
  out += ",\"DataFieldList\":[]";
  if (message) AppendMember("Mensagem", *message, false, &out);
  out += '}';
  return out;
}

}  // namespace varlo::encoding
