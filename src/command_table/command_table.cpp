#include "command_table/command_table.h"

#include <cstdio>

#include "catalog/auth.h"
#include "catalog/catalog_commands.h"
#include "catalog/client_lookup.h"
#include "catalog/load_sets.h"
#include "catalog/price_query.h"
#include "command_table/document_match.h"
#include "files/ad_hoc_queries.h"
#include "files/load_test_page.h"
#include "files/pictures.h"
#include "guests/configuracoes.h"
#include "guests/questionarios.h"
#include "guests/reservas_commands.h"
#include "orders/bill_page.h"
#include "orders/bills.h"
#include "orders/order_by_parameters.h"
#include "orders/order_entry.h"
#include "orders/payments.h"
#include "orders/production.h"
#include "orders/table_checks.h"
#include "orders/transfers.h"
#include "orders/unlock.h"
#include "reports/sales_curve.h"
#include "reports/table_board.h"
#include "reports/table_report.h"
#include "reports/waiter_reports.h"

namespace varlo::command_table {
namespace {

using Kind = DocumentTest::Kind;
using Rule = ParameterRule;
constexpr WhenRuleFails kFalls = WhenRuleFails::kFallThrough;
constexpr WhenRuleFails kStops = WhenRuleFails::kStatusPage;
constexpr Secret kNoSecret = Secret::kNone;
// Marks a row whose identical requests may share one run.
constexpr bool kShareable = true;

DocumentTest Exact(std::initializer_list<std::string_view> literals) {
  return {Kind::kExact, literals};
}
DocumentTest Route(std::string_view literal) {
  return {Kind::kRoute, {literal}};
}

const char* TrueFalse(bool value) { return value ? "true" : "false"; }

// The rows. Each step reads its arguments in table order inside one braced
// tuple and calls the operation; the comment names the operation's place.
std::vector<CommandRow> BuildTable() {
  return {
      // Static files and images.
      {1,
       {Kind::kTrimmedSuffix, {".png"}},
       Rule::Any(),
       kFalls,
       kNoSecret,
       [](RowCall& c) {
         return c.Run(files::ServeProgramFile, std::tuple{c.Document()});
       }},
      {2,
       {Kind::kTrimmedSuffix, {".jpg"}},
       Rule::Any(),
       kFalls,
       kNoSecret,
       [](RowCall& c) {
         return c.Run(files::ServeProgramFile, std::tuple{c.Document()});
       }},
      {3, Exact({"/logo.jpg"}), Rule::Any(), kFalls, kNoSecret,
       [](RowCall& c) {
         c.Run(files::ServeLogo, std::tuple{});
         return true;
       }},
      {4, Exact({"/imglist.asp"}), Rule::Exactly(1), kFalls, kNoSecret,
       [](RowCall& c) {
         c.Run(files::ListItemPictures, std::tuple{c.Value(1)});
         return true;
       }},
      {5, Exact({"/img.png", "/img.jpg", "/img.bmp"}), Rule::MoreThan(1),
       kFalls, kNoSecret,
       [](RowCall& c) {
         c.Run(files::ServeItemPicture,
               std::tuple{c.Document(), c.Value(1), c.Value(2), c.Count()});
         return true;
       }},
      // Ad-hoc queries and bills.
      {6,
       {Kind::kSuffix, {".sql"}},
       Rule::Any(),
       kFalls,
       kNoSecret,
       [](RowCall& c) {
         c.Run(files::RunStoredQuery,
               std::tuple{c.Document(), std::cref(c.Parameters())});
         return true;
       }},
      {7, Exact({"/consulta_preco.asp"}), Rule::MoreThan(2), kFalls, kNoSecret,
       [](RowCall& c) {
         c.Run(catalog::QueryPrice,
               std::tuple{c.Integer(1), c.Integer(2), c.Integer(3)});
         return true;
       }},
      // Row 8's operation takes the bill templates itself.
      {8, Exact({"/conta_web.html"}), Rule::MoreThan(1), kFalls, kNoSecret,
       [](RowCall& c) {
         c.Run(orders::ContaWeb,
               std::tuple{c.IntegerText(1), c.IntegerText(2)});
         return true;
       }},
      {9, Exact({"/conta_json.html"}), Rule::MoreThan(1), kFalls, kNoSecret,
       [](RowCall& c) {
         c.Run(orders::ContaJsonCommand,
               std::tuple{c.IntegerText(1), c.IntegerText(2)});
         return true;
       }},
      {10, Exact({"/consulta_sql.asp"}), Rule::MoreThan(0), kFalls, kNoSecret,
       [](RowCall& c) {
         c.Run(files::RunSqlText, std::tuple{c.Item(1)});
         return true;
       }},
      {11,
       Exact({"/hello.asp", "/hello", "/hello.html", "/ola", "/ola.asp",
              "/ola.html", "/olá", "/olá.asp", "/olá.html", "/oi", "/oi.asp",
              "/oi.html"}),
       Rule::Any(), kFalls, kNoSecret,
       [](RowCall& c) {
         c.answer().SetText("hello");
         return true;
       }},
      // Orders from packs and by parameters.
      {12, Exact({"/pedi_json.asp"}), Rule::Exactly(1), kFalls,
       kNoSecret,
       [](RowCall& c) {
         c.Run(orders::PediJson, std::tuple{c.Item(1)});
         return true;
       }},
      {13, Exact({"/transferir.asp"}), Rule::Exactly(1), kFalls, kNoSecret,
       [](RowCall& c) {
         c.Run(orders::TransferirItens,
               std::tuple{c.Item(1), orders::kTransferirItens});
         return true;
       }},
      {14, Exact({"/pagamento.asp"}), Rule::Exactly(1), kFalls, kNoSecret,
       [](RowCall& c) {
         c.Run(orders::RegistrarPagamento, std::tuple{c.Item(1)});
         return true;
       }},
      {15, Exact({"/valida_saldo_atendimento.asp"}), Rule::Exactly(1), kFalls,
       kNoSecret,
       [](RowCall& c) {
         c.Run(orders::ValidaSaldoAtendimento, std::tuple{c.Item(1)});
         return true;
       }},
      {16, Exact({"/pedidos.asp"}), Rule::Exactly(2), kFalls, kNoSecret,
       [](RowCall& c) {
         c.Run(orders::Pedidos, std::tuple{c.Integer(1), c.Integer(2)});
         return true;
       }},
      {17, Exact({"/atendimento/desbloquear.asp"}), Rule::Exactly(3), kFalls,
       kNoSecret,
       [](RowCall& c) {
         c.Run(orders::DesbloquearAtendimento,
               std::tuple{c.Integer(1), c.Integer(2), c.Integer(3)});
         return true;
       }},
      {18, Exact({"/usuario/validar.asp"}), Rule::Exactly(1), kFalls,
       kNoSecret,
       [](RowCall& c) {
         c.Run(catalog::UsuarioValidar, std::tuple{c.Item(1)});
         return true;
       }},
      {19, Exact({"/exclusao.asp"}), Rule::Exactly(1), kFalls, kNoSecret,
       [](RowCall& c) {
         c.Run(orders::TransferirItens,
               std::tuple{c.Item(1), orders::kExcluirItens});
         return true;
       }},
      {20, Exact({"/pedidos/dispositivo.asp"}), Rule::Exactly(1), kFalls,
       kNoSecret,
       [](RowCall& c) {
         c.Run(orders::PedidosConcluidos, std::tuple{c.Value(1)});
         return true;
       }},
      {21, Exact({"/transferiratendimento.asp"}), Rule::Exactly(4), kFalls,
       kNoSecret,
       [](RowCall& c) {
         c.Run(orders::TransferirAtendimento,
               std::tuple{c.IntegerOfItem(1), c.IntegerOfItem(2),
                          c.IntegerOfItem(3), c.IntegerOfItem(4)});
         return true;
       }},
      {22, Exact({"/pedi_env.asp"}), Rule::Exactly(7), kFalls, kNoSecret,
       [](RowCall& c) {
         c.Run(orders::PediEnv,
               std::tuple{c.Integer(1), c.Integer(2), c.Integer(3),
                          c.Integer(4), c.Real(5), c.Value(6), c.Integer(7)});
         return true;
       }},
      {23, Exact({"/pedi_env2.asp"}), Rule::Exactly(8), kFalls, kNoSecret,
       [](RowCall& c) {
         c.Run(
             orders::PediEnv2,
             std::tuple{c.Integer(1), c.Integer(2), c.Integer(3), c.Integer(4),
                        c.Real(5), c.Value(6), c.Integer(7), c.Value(8)});
         return true;
       }},
      {24, Exact({"/pedi_env3.asp"}), Rule::Exactly(9), kFalls, kNoSecret,
       [](RowCall& c) {
         c.Run(orders::PediEnv3,
               std::tuple{c.Integer(1), c.Integer(2), c.Integer(3),
                          c.Integer(4), c.Real(5), c.Value(6), c.Integer(7),
                          c.Value(8), c.Integer(9)});
         return true;
       }},
      // Table status checks.
      // "2" stands before the parameters are converted: a service that
      // cannot be read does not exist.
      {25, Exact({"/atend_aberto.asp"}), Rule::Exactly(2), kFalls, kNoSecret,
       [](RowCall& c) {
         c.answer().SetText("2");
         c.Run(orders::AtendAberto, std::tuple{c.Integer(1), c.Integer(2)});
         return true;
       }},
      {26, Exact({"/atend_check_perm.asp"}), Rule::Exactly(2), kFalls,
       kNoSecret,
       [](RowCall& c) {
         c.Run(orders::AtendCheckPerm, std::tuple{c.Integer(1), c.Integer(2)});
         return true;
       }},
      {27, Exact({"/atend_check_status.asp"}), Rule::OneOf({2, 3}), kStops,
       kNoSecret,
       [](RowCall& c) {
         c.Run(orders::AtendCheckStatus,
               std::tuple{c.Integer(1), c.Integer(2),
                          c.Count() == 3 && c.Flag(3)});
         return true;
       }},
      {28, Exact({"/atend_check_itens.asp"}), Rule::Exactly(2), kStops,
       kNoSecret,
       [](RowCall& c) {
         c.Run(orders::AtendCheckItens, std::tuple{c.Integer(1), c.Integer(2)});
         return true;
       }},
      {29, Exact({"/atend_check_total.asp"}), Rule::Exactly(2), kStops,
       kNoSecret,
       [](RowCall& c) {
         c.Run(orders::AtendCheckTotal, std::tuple{c.Integer(1), c.Integer(2)});
         return true;
       }},
      {30, Exact({"/conta_check_totais.asp"}), Rule::OneOf({2, 3}), kStops,
       kNoSecret,
       [](RowCall& c) {
         c.Run(orders::ContaCheckTotais,
               std::tuple{c.Integer(1), c.Integer(2),
                          c.Count() == 3 && c.Flag(3)});
         return true;
       }},
      // Authentication and load sets.
      {31, Exact({"/auth.asp"}), Rule::OneOf({2, 3}), kStops,
       Secret::kPasswordInItem2,
       [](RowCall& c) {
         c.Run(catalog::Auth,
               std::tuple{c.Value(1), c.Value(2), c.Count() == 3 && c.Flag(3)});
         return true;
       }},
      {32, Exact({"/auth2.asp"}), Rule::Exactly(2), kStops,
       Secret::kPasswordInItem2,
       [](RowCall& c) {
         c.Run(catalog::Auth2, std::tuple{c.Value(1), c.Value(2)});
         return true;
       }},
      {33, Exact({"/cg.asp"}), Rule::OneOf({1, 2}), kStops, kNoSecret,
       [](RowCall& c) {
         c.Run(catalog::LoadSet, std::tuple{c.Integer(1), c.Count() == 2});
         return true;
       },
       kShareable},
      // Bill print requests.
      {34, Exact({"/conta_env.asp"}), Rule::OneOf({2, 6}), kStops, kNoSecret,
       [](RowCall& c) {
         c.Run(orders::ContaEnv, std::tuple{c.Integer(1), c.Integer(2),
                                            c.Count() == 6 && c.Flag(3)});
         return true;
       }},
      {35, Exact({"/conta_env2.asp"}), Rule::OneOf({6, 7}), kStops, kNoSecret,
       [](RowCall& c) {
         c.Run(orders::ContaEnv2,
               std::tuple{c.Integer(1), c.Integer(2), c.Integer(3),
                          c.Integer(4), c.Integer(5), c.Integer(6),
                          c.Count() == 7 && c.Flag(7)});
         return true;
       }},
      // Reports for devices; rows 38 to 42 take the report style themselves.
      {36, Exact({"/garcon_check_totalvendido.asp"}), Rule::OneOf({1, 2, 3}),
       kStops, kNoSecret,
       [](RowCall& c) {
         int waiter = c.Integer(1);
         int days = c.Count() == 3 ? c.Integer(2) : 1;
         bool flag = c.Count() == 3 || (c.Count() == 2 && c.Flag(2));
         c.Run(reports::GarconCheckTotalVendido,
               std::tuple{waiter, days, flag});
         return true;
       }},
      {37, Exact({"/rpt_totaisdamesa.asp"}), Rule::Exactly(2), kFalls,
       kNoSecret,
       [](RowCall& c) {
         c.Run(reports::RptTotaisDaMesa,
               std::tuple{c.Integer(1), c.Integer(2)});
         return true;
       }},
      {38, Exact({"/rpt_totaisdamesahtml.asp"}), Rule::Exactly(2), kFalls,
       kNoSecret,
       [](RowCall& c) {
         c.Run(reports::RptTotaisDaMesaHtml,
               std::tuple{c.Integer(1), c.Integer(2)});
         return true;
       }},
      {39, Exact({"/rpt_comissaodogarcon.asp"}), Rule::Exactly(1), kFalls,
       kNoSecret,
       [](RowCall& c) {
         c.Run(reports::RptComissaoDoGarcon, std::tuple{c.Integer(1)});
         return true;
       }},
      {40, Exact({"/rpt_comissaodogarconhtml.asp"}), Rule::Exactly(1), kFalls,
       kNoSecret,
       [](RowCall& c) {
         c.Run(reports::RptComissaoDoGarconHtml, std::tuple{c.Integer(1)});
         return true;
       }},
      {41, Exact({"/rpt_metas.asp"}), Rule::Exactly(2), kFalls, kNoSecret,
       [](RowCall& c) {
         c.Run(reports::RptMetas, std::tuple{c.Integer(1), c.Integer(2)});
         return true;
       }},
      {42, Exact({"/rpt_metashtml.asp"}), Rule::Exactly(2), kFalls, kNoSecret,
       [](RowCall& c) {
         c.Run(reports::RptMetasHtml, std::tuple{c.Integer(1), c.Integer(2)});
         return true;
       }},
      // The client's own check: value 1 goes back byte for byte.
      {43, Exact({"/cadcli_jsoncheck.asp"}), Rule::Any(), kFalls, kNoSecret,
       [](RowCall& c) {
         c.Run(catalog::CadCliJsonCheck, std::tuple{c.Value(1)});
         return true;
       }},
      {44, Exact({"/configuracoes_relacionamento.asp"}), Rule::Any(), kFalls,
       kNoSecret,
       [](RowCall& c) {
         c.Run(guests::ConfiguracoesRelacionamento, std::tuple{});
         return true;
       }},
      {45, Exact({"/configuracoes"}), Rule::Any(), kFalls, kNoSecret,
       [](RowCall& c) {
         c.Run(guests::Configuracoes, std::tuple{});
         return true;
       }},
      // The load-test page (it reads the Host header and peer itself).
      {46, Exact({"/checkcomunicacao"}), Rule::Any(), kFalls, kNoSecret,
       [](RowCall& c) {
         c.Run(files::CheckComunicacao, std::tuple{});
         return true;
       }},
      // Catalogue commands.
      {47, Exact({"/cg_produto.asp"}), Rule::Exactly(1), kFalls, kNoSecret,
       [](RowCall& c) {
         c.Run(catalog::CgProduto, std::tuple{c.Integer(1)});
         return true;
       },
       kShareable},
      {48, Exact({"/cg_opcionais.asp"}), Rule::Exactly(1), kFalls, kNoSecret,
       [](RowCall& c) {
         c.Run(catalog::CgOpcionais, std::tuple{c.Integer(1)});
         return true;
       },
       kShareable},
      {49, Exact({"/cg_opcionais2.asp"}), Rule::Any(), kFalls, kNoSecret,
       [](RowCall& c) {
         c.Run(catalog::CgOpcionais2, std::tuple{});
         return true;
       },
       kShareable},
      {50, Exact({"/cg_observacoes.asp"}), Rule::Any(), kFalls, kNoSecret,
       [](RowCall& c) {
         c.Run(catalog::CgObservacoes, std::tuple{});
         return true;
       },
       kShareable},
      {51, Exact({"/cg_categoria.asp"}), Rule::Exactly(1), kFalls, kNoSecret,
       [](RowCall& c) {
         c.Run(catalog::CgCategoria, std::tuple{c.Integer(1)});
         return true;
       },
       kShareable},
      {52, Exact({"/cg_composicoes.asp"}), Rule::Exactly(1), kFalls, kNoSecret,
       [](RowCall& c) {
         c.Run(catalog::CgComposicoes, std::tuple{c.Integer(1)});
         return true;
       },
       kShareable},
      // Questionnaires.
      {53, Exact({"/cg_questionarios.asp"}), Rule::Exactly(1), kFalls,
       kNoSecret,
       [](RowCall& c) {
         c.Run(guests::CgQuestionarios, std::tuple{c.IntegerText(1)});
         return true;
       }},
      {54, Exact({"/questionario_resposta.asp"}), Rule::Exactly(1), kFalls,
       kNoSecret,
       [](RowCall& c) {
         c.Run(guests::QuestionarioResposta, std::tuple{c.Item(1)});
         c.answer().SetText("ok");
         return true;
       }},
      // Table board.
      {55, Exact({"/atendimentosposicao.asp"}), Rule::Exactly(1), kFalls,
       kNoSecret,
       [](RowCall& c) {
         c.Run(reports::AtendimentosPosicao, std::tuple{c.IntegerText(1)});
         return true;
       }},
      {56, Exact({"/atendimentosdisponibilidade.asp"}), Rule::Exactly(1),
       kFalls, kNoSecret,
       [](RowCall& c) {
         c.Run(reports::AtendimentosDisponibilidade,
               std::tuple{c.IntegerText(1)});
         return true;
       }},
      {57, Exact({"/atendimentosdisponibilidade2.asp"}), Rule::Exactly(1),
       kFalls, kNoSecret,
       [](RowCall& c) {
         c.Run(reports::AtendimentosDisponibilidade2,
               std::tuple{c.IntegerText(1)});
         return true;
       }},
      {58, Exact({"/atendimentosdisponibilidade3.asp"}), Rule::Exactly(1),
       kFalls, kNoSecret,
       [](RowCall& c) {
         c.Run(reports::AtendimentosDisponibilidade3,
               std::tuple{c.IntegerText(1)});
         return true;
       }},
      // Client lookup and permissions.
      {59, Exact({"/getcliente.asp"}), Rule::Exactly(1), kFalls, kNoSecret,
       [](RowCall& c) {
         c.Run(catalog::GetCliente, std::tuple{c.Value(1)});
         return true;
       }},
      {60, Exact({"/getclientepornome.asp"}), Rule::Exactly(1), kFalls,
       kNoSecret,
       [](RowCall& c) {
         c.Run(catalog::GetClientePorNome, std::tuple{c.Value(1)});
         return true;
       }},
      {61, Exact({"/getclienteporendereco.asp"}), Rule::Exactly(1), kFalls,
       kNoSecret,
       [](RowCall& c) {
         c.Run(catalog::GetClientePorEndereco, std::tuple{c.Value(1)});
         return true;
       }},
      {62, Exact({"/getclienteporcpf.asp"}), Rule::Exactly(1), kFalls,
       kNoSecret,
       [](RowCall& c) {
         c.Run(catalog::GetClientePorCpf, std::tuple{c.Value(1)});
         return true;
       }},
      {63, Exact({"/getclienteportelefone.asp"}), Rule::Exactly(1), kFalls,
       kNoSecret,
       [](RowCall& c) {
         c.Run(catalog::GetClientePorTelefone, std::tuple{c.Value(1)});
         return true;
       }},
      {64, Exact({"/permissoes.asp"}), Rule::Exactly(1), kFalls, kNoSecret,
       [](RowCall& c) {
         c.Run(catalog::Permissoes, std::tuple{c.Value(1)});
         return true;
       }},
      // Sales ABC curve: a value that does not convert answers ".vazio.".
      {65, Exact({"/vendascurvaabc.asp"}), Rule::Exactly(3), kFalls, kNoSecret,
       [](RowCall& c) {
         std::tuple<DateTime, DateTime, int> args;
         try {
           args = std::tuple{c.DateTimeAt(1), c.DateTimeAt(2), c.Integer(3)};
         } catch (const ParameterError&) {
           c.answer().SetText(".vazio.");
           return true;
         }
         c.Run(reports::VendasCurvaAbc, args);
         return true;
       }},
      // Reservations and waiting list.
      {66, Route("/reservas/adicionar"), Rule::MoreThan(5), kFalls, kNoSecret,
       [](RowCall& c) {
         int id =
             c.Run(guests::ReservasAdicionar,
                   std::tuple{c.Integer(1), c.Integer(2), c.Value(3),
                              c.Value(4), c.IntegerOr(5, 1), c.YesWord(6)});
         c.answer().SetText(std::to_string(id));
         return true;
       }},
      {67, Route("/reservas/adicionarfutura"), Rule::MoreThan(6), kFalls,
       kNoSecret,
       [](RowCall& c) {
         int id = c.Run(
             guests::ReservasAdicionarFutura,
             std::tuple{c.Integer(1), c.Integer(2), c.Value(3), c.Value(4),
                        c.Integer(5), c.YesWord(6), c.DateTimeAt(7)});
         c.answer().SetText(std::to_string(id));
         return true;
       }},
      {68, Route("/reservas/confirmar"), Rule::MoreThan(1), kFalls, kNoSecret,
       [](RowCall& c) {
         c.answer().SetText(
             TrueFalse(c.Run(guests::ReservasConfirmar,
                             std::tuple{c.Integer(1), c.Integer(2)})));
         return true;
       }},
      {69, Route("/reservas/cancelar"), Rule::MoreThan(0), kFalls, kNoSecret,
       [](RowCall& c) {
         c.answer().SetText(TrueFalse(
             c.Run(guests::ReservasCancelar, std::tuple{c.Integer(1)})));
         return true;
       }},
      {70, Route("/reservas/cancelartodas"), Rule::MoreThan(0), kFalls,
       kNoSecret,
       [](RowCall& c) {
         c.answer().SetText(TrueFalse(
             c.Run(guests::ReservasCancelarTodas, std::tuple{c.Integer(1)})));
         return true;
       }},
      {71, Route("/reservas/listar"), Rule::MoreThan(0), kFalls, kNoSecret,
       [](RowCall& c) {
         c.Run(guests::ReservasListar, std::tuple{c.Integer(1)});
         return true;
       }},
      {72, Route("/reservas/listarconfirmadas"), Rule::MoreThan(0), kFalls,
       kNoSecret,
       [](RowCall& c) {
         c.Run(guests::ReservasListarConfirmadas, std::tuple{c.Integer(1)});
         return true;
       }},
      {73, Route("/reservas/listarcanceladas"), Rule::MoreThan(0), kFalls,
       kNoSecret,
       [](RowCall& c) {
         c.Run(guests::ReservasListarCanceladas, std::tuple{c.Integer(1)});
         return true;
       }},
  };
}

}  // namespace

bool DocumentTest::Matches(std::string_view lower_document) const {
  for (std::string_view literal : literals) {
    switch (kind) {
      case Kind::kExact:
        if (lower_document == literal) return true;
        break;
      case Kind::kTrimmedSuffix:
        if (HasTrimmedSuffix(lower_document, literal)) return true;
        break;
      case Kind::kSuffix:
        if (HasSuffix(lower_document, literal)) return true;
        break;
      case Kind::kRoute:
        if (SameRoute(lower_document, literal)) return true;
        break;
    }
  }
  return false;
}

int RowCall::IntegerOr(std::size_t k, int fallback) const {
  std::string_view value = request_.parameters.Value(k);
  try {
    return command::ParseInteger(value);
  } catch (const ParameterError&) {
    return fallback;
  }
}

void RowCall::AppendTraceText(std::string text) {
  if (!trace_->empty()) *trace_ += '|';
  *trace_ += text;
}
void RowCall::AppendTrace(int v) { AppendTraceText(std::to_string(v)); }
void RowCall::AppendTrace(std::size_t v) { AppendTraceText(std::to_string(v)); }
void RowCall::AppendTrace(bool v) { AppendTraceText(TrueFalse(v)); }
void RowCall::AppendTrace(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  AppendTraceText(text);
}
void RowCall::AppendTrace(const std::string& v) {
  AppendTraceText("\"" + v + "\"");
}
void RowCall::AppendTrace(const DateTime& v) {
  using namespace std::chrono;
  const auto day = floor<days>(v);
  const year_month_day date{day};
  const hh_mm_ss<milliseconds> time{v - day};
  char text[40];
  std::snprintf(
      text, sizeof text, "%02u/%02u/%04d %02d:%02d:%02d.%03d",
      static_cast<unsigned>(date.day()), static_cast<unsigned>(date.month()),
      static_cast<int>(date.year()), static_cast<int>(time.hours().count()),
      static_cast<int>(time.minutes().count()),
      static_cast<int>(time.seconds().count()),
      static_cast<int>(time.subseconds().count()));
  AppendTraceText(text);
}
void RowCall::AppendTrace(std::reference_wrapper<const ParameterList> v) {
  AppendTraceText("[" + std::to_string(v.get().size()) + " parameters]");
}

const std::vector<CommandRow>& CommandTable() {
  static const std::vector<CommandRow> table = BuildTable();
  return table;
}

const CommandRow* FindDocumentRow(const std::vector<CommandRow>& table,
                                  std::string_view lower_document) {
  for (const CommandRow& row : table) {
    if (row.document.Matches(lower_document)) return &row;
  }
  return nullptr;
}

void Dispatch(const std::vector<CommandRow>& table, RowCall& call,
              DispatchTrace& trace) {
  for (const CommandRow& row : table) {
    if (!row.document.Matches(call.LowerDocument())) continue;
    if (!row.rule.Holds(call.Count())) {
      if (row.when_rule_fails == WhenRuleFails::kStatusPage) {
        trace.stopped_at = row.number;
        return;
      }
      continue;
    }
    trace.row_run = row.number;
    if (row.step(call)) return;
  }
}

std::string ShareKey(const std::vector<CommandRow>& table,
                     std::string_view lower_document, const Request& request) {
  const std::size_t count = request.parameters.size();
  for (const CommandRow& row : table) {
    if (!row.document.Matches(lower_document)) continue;
    if (!row.rule.Holds(count)) {
      if (row.when_rule_fails == WhenRuleFails::kStatusPage) return {};
      continue;
    }
    if (!row.shareable) return {};
    // The items as received, names included, each after its length:
    // requests that differ in any byte of them run on their own.
    std::string key = std::to_string(row.number);
    for (std::size_t k = 1; k <= count; ++k) {
      const std::string& item = request.parameters.Item(k);
      key += '|';
      key += std::to_string(item.size());
      key += ':';
      key += item;
    }
    return key;
  }
  return {};
}

command::Dispatcher TableDispatcher() {
  command::Dispatcher dispatcher;
  dispatcher.secret_of = [](std::string_view lower_document) {
    const CommandRow* row = FindDocumentRow(CommandTable(), lower_document);
    return row != nullptr ? row->secret : Secret::kNone;
  };
  dispatcher.share_key = [](std::string_view lower_document,
                            const Request& request) {
    return ShareKey(CommandTable(), lower_document, request);
  };
  dispatcher.run = [](std::string_view lower_document, CommandContext& ctx,
                      Answer& answer, int* row) {
    RowCall call(ctx, lower_document, answer);
    DispatchTrace trace;
    // The row is told as soon as it is known, so a failure can name it.
    struct Report {
      DispatchTrace& trace;
      int* row;
      ~Report() { *row = trace.row_run; }
    } report{trace, row};
    Dispatch(CommandTable(), call, trace);
  };
  return dispatcher;
}

}  // namespace varlo::command_table
