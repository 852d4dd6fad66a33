// The hand-built answer shapes: small JSON answers of fixed members that the
// commands fill with a status, a message or a few values. Each builder
// writes the members in the order shown, without blanks or line breaks.
//
// Every builder returns UTF-8 text to be put into the answer with
// Answer::SetText (it goes out as Windows-1252). Variable texts are written
// as they are, except that a double quote, a backslash and control bytes are
// escaped as JSON requires (\" \\ \n \u0001...), so that the answer stays
// readable JSON whatever a message holds.
//
// Pure functions; thread-safe.
#ifndef VARLO_ENCODING_ANSWER_SHAPES_H_
#define VARLO_ENCODING_ANSWER_SHAPES_H_

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "encoding/money.h"

namespace varlo::encoding {

// A named string member of an answer, in the order given.
using TextMember = std::pair<std::string_view, std::string_view>;

// {"DataSetName":"N","DataSetCount":0,"DataFieldList":[]}
std::string EmptyListEnvelope(std::string_view name);

// {"DataSetName":"N","DataSetCount":1,"DataFieldList":[],"Status":"S",
//  "Mensagem":"M"}
std::string StatusEnvelope(std::string_view name, std::string_view status,
                           std::string_view message);

// {"DataSetName":"N","DataSetCount":1,"DataFieldList":[],"IsAdmin":"1",...}
// with the members in the given order; without `with_field_list` the
// "DataFieldList" member is left out.
std::string FlagEnvelope(std::string_view name,
                         const std::vector<TextMember>& members,
                         bool with_field_list = true);

// {"Result":true,"Message":"M"}
std::string ResultAnswer(bool result, std::string_view message);

// {"status":"S","msg":"M"}
std::string StatusMsgAnswer(std::string_view status, std::string_view message);

// {"Message":"M","Saldo":12.5}: the balance as a JSON number with a decimal
// point in its shortest form.
std::string BalanceAnswer(std::string_view message, Money saldo);

// One picture of an image list: its code, its last change as a value text
// ("dd/MM/yyyy HH:mm:ss") and its size in bytes in decimal.
using ImageRow = std::array<std::string, 3>;

// {"DataSetName":"ImgCategoriasDataSet","DataSetCount":N,
//  "DataSetHeaders":["ProdutoID","DataHora","Bytes"],
//  "DataSetValues":[["10","25/12/2018 19:05:00","1234"],...]}
std::string ImageListEnvelope(const std::vector<ImageRow>& rows);

// A device report: {"DataSetName":"N","Cabecalho":"C", then the members, and
// when `items` is given "DataSetCount":<items>,"DataFieldList":[{...},...]
// with each item an object of string members in the order given.
struct ReportItem {
  std::vector<std::pair<std::string, std::string>> members;
};
std::string ReportEnvelope(std::string_view name, std::string_view cabecalho,
                           const std::vector<TextMember>& members,
                           const std::vector<ReportItem>* items = nullptr);

// {"DataSetName":"ConsultaSQL_DataSet","DataSetCount":"0","Status":"S",
//  "DataFieldList":[]} and, with a message, ,"Mensagem":"M" before the "}".
std::string SqlConsoleEnvelope(std::string_view status,
                               std::optional<std::string_view> message = {});

}  // namespace varlo::encoding

#endif  // VARLO_ENCODING_ANSWER_SHAPES_H_
