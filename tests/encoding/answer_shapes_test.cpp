#include "encoding/answer_shapes.h"

#include <gtest/gtest.h>

namespace varlo::encoding {
namespace {

TEST(AnswerShapes, EachShapeByteForByte) {
  const std::vector<ReportItem> items = {
      {{{"Id", "1"}, {"Tipo", "P"}, {"Total", "R$ 10,00"}}},
      {{{"Id", "2"}, {"Tipo", "P"}, {"Total", "R$ 5,00"}}},
  };
  struct Case {
    std::string got;
    std::string_view want;
  } cases[] = {
      {EmptyListEnvelope("Cliente_DataSet"),
       R"({"DataSetName":"Cliente_DataSet","DataSetCount":0,"DataFieldList":[]})"},
      {StatusEnvelope("AtendCheckStatus_DataSet", "0", "Mesa livre"),
       R"({"DataSetName":"AtendCheckStatus_DataSet","DataSetCount":1,)"
       R"("DataFieldList":[],"Status":"0","Mensagem":"Mesa livre"})"},
      {FlagEnvelope("Auth_DataSet", {{"IsAdmin", "0"},
                                     {"AdministraRelacionamento", "N"},
                                     {"UserId", "12"}}),
       R"({"DataSetName":"Auth_DataSet","DataSetCount":1,"DataFieldList":[],)"
       R"("IsAdmin":"0","AdministraRelacionamento":"N","UserId":"12"})"},
      {FlagEnvelope("Auth_DataSet", {{"IsUser", "S"}}, false),
       R"({"DataSetName":"Auth_DataSet","DataSetCount":1,"IsUser":"S"})"},
      {ResultAnswer(true, "Concluido com sucesso."),
       R"({"Result":true,"Message":"Concluido com sucesso."})"},
      {ResultAnswer(false, "relation \"x\" does not exist"),
       R"({"Result":false,"Message":"relation \"x\" does not exist"})"},
      {StatusMsgAnswer("2", "Mesa 5/6 ocupada"),
       R"({"status":"2","msg":"Mesa 5/6 ocupada"})"},
      {BalanceAnswer("Saldo a pagar: 12,5", Money::FromUnits(125000)),
       R"({"Message":"Saldo a pagar: 12,5","Saldo":12.5})"},
      {BalanceAnswer("Atendimento não encontrado.", Money()),
       R"({"Message":"Atendimento não encontrado.","Saldo":0})"},
      {ImageListEnvelope({}),
       R"({"DataSetName":"ImgCategoriasDataSet","DataSetCount":0,)"
       R"("DataSetHeaders":["ProdutoID","DataHora","Bytes"],"DataSetValues":[]})"},
      {ImageListEnvelope(
           {{"10", "25/12/2018 19:05:00", "1234"}, {"30", "01/01/2019", "7"}}),
       R"({"DataSetName":"ImgCategoriasDataSet","DataSetCount":2,)"
       R"("DataSetHeaders":["ProdutoID","DataHora","Bytes"],"DataSetValues":)"
       R"([["10","25/12/2018 19:05:00","1234"],["30","01/01/2019","7"]]})"},
      {ReportEnvelope(
           "rptComissaoDoGarcon_DataSet", "COMISSÃO DO ATENDENTEN",
           {{"TemDados", "N"}, {"TotalVendido", ""}, {"TotalComissao", ""}}),
       R"({"DataSetName":"rptComissaoDoGarcon_DataSet","Cabecalho":)"
       R"("COMISSÃO DO ATENDENTEN","TemDados":"N","TotalVendido":"",)"
       R"("TotalComissao":""})"},
      {ReportEnvelope("rptTotaisMesa_DataSet", "POSIÇÃO DA MESA",
                      {{"Unidade", "1"}, {"Total", "R$ 15,00"}}, &items),
       R"({"DataSetName":"rptTotaisMesa_DataSet","Cabecalho":"POSIÇÃO DA MESA",)"
       R"("Unidade":"1","Total":"R$ 15,00","DataSetCount":2,"DataFieldList":)"
       R"([{"Id":"1","Tipo":"P","Total":"R$ 10,00"},)"
       R"({"Id":"2","Tipo":"P","Total":"R$ 5,00"}]})"},
      {SqlConsoleEnvelope("2"),
       R"({"DataSetName":"ConsultaSQL_DataSet","DataSetCount":"0",)"
       R"("Status":"2","DataFieldList":[]})"},
      {SqlConsoleEnvelope("3", "Nenhum registro foi alterado..."),
       R"({"DataSetName":"ConsultaSQL_DataSet","DataSetCount":"0",)"
       R"("Status":"3","DataFieldList":[],"Mensagem":"Nenhum registro foi alterado..."})"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(AnswerShapes, VariableTextsStayReadableJson) {
  EXPECT_EQ(StatusMsgAnswer("1", "a\\b\r\n\x01"),
            R"({"status":"1","msg":"a\\b\r\n\u0001"})");
}

}  // namespace
}  // namespace varlo::encoding
