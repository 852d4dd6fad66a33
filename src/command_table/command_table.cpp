#include "command_table/command_table.h"

#include "catalog/auth.h"
#include "catalog/client_lookup.h"
#include "catalog/load_sets.h"
#include "catalog/price_query.h"
#include "catalog/product_query.h"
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

using Rule = ParameterRule;
using catalog::ClientSearch;
using reports::TableBoard;
constexpr WhenRuleFails kFalls = WhenRuleFails::kFallThrough;
constexpr WhenRuleFails kStops = WhenRuleFails::kStatusPage;
constexpr Lane kWrite = Lane::kWrite;
constexpr Lane kRead = Lane::kRead;
constexpr Lane kAdHoc = Lane::kAdHoc;

constexpr std::string_view kBoard =
    "the table board of the unit, grid envelope AtendimentosPosicao_DataSet";

// Each row: number, documents, item count, what a wrong count does, lane,
// the operation with its argument readers (the comment names the file that
// holds it) and what the command answers. Lanes: kRead only for an
// operation that only reads the database and writes no file.
std::vector<CommandRow> BuildTable() {
  std::vector<CommandRow> rows;
  // Static files and images.
  rows.push_back(Row(
      1, TrimmedSuffix(".png"), Rule::Any(), kFalls, kWrite,
      CallOrNext(files::ServeProgramFile, Document()),  // files/pictures.cpp
      "the picture of the program folder the document names (image/png); "
      "without one the next commands are tried"));
  rows.push_back(Row(
      2, TrimmedSuffix(".jpg"), Rule::Any(), kFalls, kWrite,
      CallOrNext(files::ServeProgramFile, Document()),  // files/pictures.cpp
      "the picture of the program folder the document names (image/jpeg); "
      "without one the next commands are tried"));
  rows.push_back(Row(3, Exact({"/logo.jpg"}), Rule::Any(), kFalls, kWrite,
                     Call(files::ServeLogo),  // files/pictures.cpp
                     "the maker's logo (a PNG picture)"));
  rows.push_back(Row(
      4, Exact({"/imglist.asp"}), Rule::Exactly(1), kFalls, kWrite,
      Call(files::ListItemPictures,
           Text(1, "kind (c for categories, else products)")),
      // files/pictures.cpp
      "the image list envelope of the category or product pictures "
      "(code, last change, size)"));
  rows.push_back(Row(
      5, Exact({"/img.png", "/img.jpg", "/img.bmp"}), Rule::MoreThan(1),
      kFalls, kWrite,
      Call(files::ServeItemPicture, Document(),
           Text(1, "kind (c for a category, else a product)"),
           Text(2, "item code"), Count()),  // files/pictures.cpp
      "with 2 items the item's picture; with more an HTML page that names "
      "the item and shows its picture"));
  // Ad-hoc queries and bills.
  rows.push_back(Row(
      6, Suffix(".sql"), Rule::Any(), kFalls, kAdHoc,
      Call(files::RunStoredQuery, Document(),
           Parameters()),  // files/ad_hoc_queries.cpp
      "the list envelope of the rows of the stored query file the document "
      "names, named by value 1 (ConsultaSQL_DataSet without items)"));
  rows.push_back(Row(
      7, Exact({"/consulta_preco.asp"}), Rule::MoreThan(2), kFalls, kWrite,
      Call(catalog::QueryPrice, Int(1, "unit"), Int(2, "room"),
           Int(3, "product")),  // catalog/price_query.cpp
      "the product's price as money text (`R$ 12,50`)"));
  rows.push_back(Row(
      8, Exact({"/conta_web.html"}), Rule::MoreThan(1), kFalls, kRead,
      Call(orders::ContaWeb, IntText(1, "unit"),
           IntText(2, "service")),  // orders/bill_page.cpp
      "the bill as an HTML page for a phone's browser"));
  rows.push_back(Row(
      9, Exact({"/conta_json.html"}), Rule::MoreThan(1), kFalls, kRead,
      Call(orders::ContaJsonCommand, IntText(1, "unit"),
           IntText(2, "service")),  // orders/bills.cpp
      "the bill's lines and totals, list envelope AtendimentosPosicao_DataSet "
      "(the empty ContaJSON_DataSet without lines)"));
  rows.push_back(Row(
      10, Exact({"/consulta_sql.asp"}), Rule::MoreThan(0), kFalls, kAdHoc,
      Call(files::RunSqlText, Item(1, "SQL text")),  // files/ad_hoc_queries.cpp
      "the rows of the SQL text, which may only read, as "
      "ConsultaSQL_DataSet with a `Status`"));
  rows.push_back(Row(
      11,
      Exact({"/hello.asp", "/hello", "/hello.html", "/ola", "/ola.asp",
             "/ola.html", "/olá", "/olá.asp", "/olá.html", "/oi", "/oi.asp",
             "/oi.html"}),
      Rule::Any(), kFalls, kWrite, Say("hello"), "`hello`"));
  // Orders from packs and by parameters.
  rows.push_back(Row(
      12, Exact({"/pedi_json.asp"}), Rule::Exactly(1), kFalls, kWrite,
      Call(orders::PediJson, Item(1, "order pack")),  // orders/order_entry.cpp
      "`ok` once the pack's new order lines are queued, all or none; "
      "`erro: ` and the reason when none is"));
  rows.push_back(Row(
      13, Exact({"/transferir.asp"}), Rule::Exactly(1), kFalls, kWrite,
      Call(orders::TransferirItens, Item(1, "transfer pack"),
           Fixed(orders::kTransferirItens, "kind")),  // orders/transfers.cpp
      "`{\"Result\":...,\"Message\":...}`: the order lines moved to another "
      "service, queued all or none"));
  rows.push_back(Row(
      14, Exact({"/pagamento.asp"}), Rule::Exactly(1), kFalls, kWrite,
      Call(orders::RegistrarPagamento,
           Item(1, "payment pack")),  // orders/payments.cpp
      "`{\"Result\":...,\"Message\":...}`: the card payments checked and "
      "queued, all or none"));
  rows.push_back(Row(
      15, Exact({"/valida_saldo_atendimento.asp"}), Rule::Exactly(1), kFalls,
      kWrite,
      Call(orders::ValidaSaldoAtendimento,
           Item(1, "balance pack")),  // orders/payments.cpp
      "`{\"Message\":...,\"Saldo\":...}`: whether the amount fits the "
      "service's balance"));
  rows.push_back(Row(
      16, Exact({"/pedidos.asp"}), Rule::Exactly(2), kFalls, kRead,
      Call(orders::Pedidos, Int(1, "unit"),
           Int(2, "service")),  // orders/bills.cpp
      "the order lines of the service, list envelope ListaPedidos_DataSet "
      "(the empty ContaJSON_DataSet without lines)"));
  rows.push_back(Row(
      17, Exact({"/atendimento/desbloquear.asp"}), Rule::Exactly(3), kFalls,
      kWrite,
      Call(orders::DesbloquearAtendimento, Int(1, "service"), Int(2, "unit"),
           Int(3, "user")),  // orders/unlock.cpp
      "`{\"Result\":...,\"Message\":...}`: the blocked service's unlock "
      "request, queued"));
  rows.push_back(Row(
      18, Exact({"/usuario/validar.asp"}), Rule::Exactly(1), kFalls, kWrite,
      Call(catalog::UsuarioValidar,
           Item(1, "user, password and right pack")),  // catalog/auth.cpp
      "`True` when the password is the user's and the user holds the "
      "right, else `False`"));
  rows.push_back(Row(
      19, Exact({"/exclusao.asp"}), Rule::Exactly(1), kFalls, kWrite,
      Call(orders::TransferirItens, Item(1, "exclusion pack"),
           Fixed(orders::kExcluirItens, "kind")),  // orders/transfers.cpp
      "`{\"Result\":...,\"Message\":...}`: the order lines cancelled, queued "
      "all or none"));
  rows.push_back(Row(
      20, Exact({"/pedidos/dispositivo.asp"}), Rule::Exactly(1), kFalls,
      kWrite,
      Call(orders::PedidosConcluidos,
           Text(1, "device")),  // orders/production.cpp
      "the device's concluded orders, each handed out once, list envelope "
      "PedidosConcluidos_DataSet"));
  rows.push_back(Row(
      21, Exact({"/transferiratendimento.asp"}), Rule::Exactly(4), kFalls,
      kWrite,
      Call(orders::TransferirAtendimento, IntOfItem(1, "unit"),
           IntOfItem(2, "waiter"), IntOfItem(3, "origin"),
           IntOfItem(4, "destination")),  // orders/transfers.cpp
      "`{\"status\":...,\"msg\":...}`: the whole service's transfer request, "
      "queued"));
  rows.push_back(Row(
      22, Exact({"/pedi_env.asp"}), Rule::Exactly(7), kFalls, kWrite,
      Call(orders::PediEnv, Int(1, "unit"), Int(2, "service"),
           Int(3, "waiter"), Int(4, "product"), Real(5, "quantity"),
           Text(6, "remarks"),
           Int(7, "place")),  // orders/order_by_parameters.cpp
      "the status line of the queued order line (`0#Pedido adicionado!#...$` "
      "or a refusal)"));
  rows.push_back(Row(
      23, Exact({"/pedi_env2.asp"}), Rule::Exactly(8), kFalls, kWrite,
      Call(orders::PediEnv2, Int(1, "unit"), Int(2, "service"),
           Int(3, "waiter"), Int(4, "product"), Real(5, "quantity"),
           Text(6, "remarks"), Int(7, "place"),
           Text(8, "options")),  // orders/order_by_parameters.cpp
      "the status line of the queued order line with its options"));
  rows.push_back(Row(
      24, Exact({"/pedi_env3.asp"}), Rule::Exactly(9), kFalls, kWrite,
      Call(orders::PediEnv3, Int(1, "unit"), Int(2, "service"),
           Int(3, "waiter"), Int(4, "product"), Real(5, "quantity"),
           Text(6, "remarks"), Int(7, "place"), Text(8, "options"),
           Int(9, "client")),  // orders/order_by_parameters.cpp
      "the status line of the queued order line with its options and "
      "client"));
  // Table status checks. "2" stands before the items are converted: a
  // service that cannot be read does not exist.
  rows.push_back(
      Row(25, Exact({"/atend_aberto.asp"}), Rule::Exactly(2), kFalls, kRead,
          Call(orders::AtendAberto, Int(1, "unit"),
               Int(2, "service")),  // orders/table_checks.cpp
          "`1` open, `0` not open, `2` no such service")
          .AnswerFirst("2"));
  rows.push_back(Row(
      26, Exact({"/atend_check_perm.asp"}), Rule::Exactly(2), kFalls, kRead,
      Call(orders::AtendCheckPerm, Int(1, "unit"),
           Int(2, "service")),  // orders/table_checks.cpp
      "the time-at-the-table status line"));
  rows.push_back(Row(
      27, Exact({"/atend_check_status.asp"}), Rule::OneOf({2, 3}), kStops,
      kRead,
      Call(orders::AtendCheckStatus, Int(1, "unit"), Int(2, "service"),
           FlagIfSent(3, "json")),  // orders/table_checks.cpp
      "the service's status line, or with json the status envelope "
      "AtendCheckStatus_DataSet"));
  rows.push_back(Row(
      28, Exact({"/atend_check_itens.asp"}), Rule::Exactly(2), kStops, kRead,
      Call(orders::AtendCheckItens, Int(1, "unit"),
           Int(2, "service")),  // orders/table_checks.cpp
      "the bill's product lines, list envelope AtendCheckItens_DataSet"));
  rows.push_back(Row(
      29, Exact({"/atend_check_total.asp"}), Rule::Exactly(2), kStops, kRead,
      Call(orders::AtendCheckTotal, Int(1, "unit"),
           Int(2, "service")),  // orders/table_checks.cpp
      "the bill's totals, list envelope AtendCheckTotal_DataSet"));
  rows.push_back(Row(
      30, Exact({"/conta_check_totais.asp"}), Rule::OneOf({2, 3}), kStops,
      kRead,
      Call(orders::ContaCheckTotais, Int(1, "unit"), Int(2, "service"),
           FlagIfSent(3, "json")),  // orders/table_checks.cpp
      "the bill's lines as text lines, or with json the list envelope "
      "ContaTotais_DataSet"));
  // Authentication and load sets.
  rows.push_back(
      Row(31, Exact({"/auth.asp"}), Rule::OneOf({2, 3}), kStops, kWrite,
          Call(catalog::Auth, Text(1, "user"), Text(2, "stored password"),
               FlagIfSent(3, "json")),  // catalog/auth.cpp
          "`1<id>` administrator, `0<id>` user, `**` refused; with json "
          "the envelope Auth_DataSet")
          .Masking(Secret::kPasswordInItem2));
  rows.push_back(
      Row(32, Exact({"/auth2.asp"}), Rule::Exactly(2), kStops, kWrite,
          Call(catalog::Auth2, Text(1, "user"),
               Text(2, "password")),  // catalog/auth.cpp
          "the envelope Auth_DataSet: IsUser, IsAdmin, "
          "AdministraRelacionamento, UserId")
          .Masking(Secret::kPasswordInItem2));
  // The one file a load writes, the product query file when it is
  // missing, is created whole: a load running beside it reads all of it or
  // none, so the loads run in the read lane.
  rows.push_back(
      Row(33, Exact({"/cg.asp"}), Rule::OneOf({1, 2}), kStops, kRead,
          Call(catalog::LoadSet, Int(1, "set, 1 to 18"),
               Sent(2, "the query's text instead of its rows")),
          // catalog/load_sets.cpp
          "the load set (products, tables, waiters, categories...): text "
          "lines for sets 1 to 3, list envelopes for the others; "
          "`.outofindex.` for another number")
          .Shareable());
  // Bill print requests.
  rows.push_back(Row(
      34, Exact({"/conta_env.asp"}), Rule::OneOf({2, 6}), kStops, kWrite,
      Call(orders::ContaEnv, Int(1, "unit"), Int(2, "service"),
           FlagIfSent(3, "json")),  // orders/bills.cpp
      "the bill print request's status line, or with json the envelope "
      "PedidoDaConta_DataSet"));
  rows.push_back(Row(
      35, Exact({"/conta_env2.asp"}), Rule::OneOf({6, 7}), kStops, kWrite,
      Call(orders::ContaEnv2, Int(1, "unit"), Int(2, "service"),
           Int(3, "waiter"), Int(4, "men"), Int(5, "women"),
           Int(6, "children"), FlagIfSent(7, "json")),  // orders/bills.cpp
      "as /conta_env.asp, with the number of guests"));
  // Reports for devices; rows 38 to 42 take the report style themselves.
  rows.push_back(Row(
      36, Exact({"/garcon_check_totalvendido.asp"}), Rule::OneOf({1, 2, 3}),
      kStops, kWrite,
      Call(reports::GarconCheckTotalVendido, Int(1, "waiter"),
           When(3, Int(2, "days"), Fixed(1, "days")),
           When(3, Fixed(true, "json"),
                FlagIfSent(2, "json"))),  // reports/waiter_reports.cpp
      "the waiter's sales and commission over the days: `00123.45#"
      "00012.30$`, or with json the list envelope GarconComissao_DataSet"));
  rows.push_back(Row(
      37, Exact({"/rpt_totaisdamesa.asp"}), Rule::Exactly(2), kFalls, kRead,
      Call(reports::RptTotaisDaMesa, Int(1, "unit"),
           Int(2, "service")),  // reports/table_report.cpp
      "where the table stands, report envelope rptTotaisMesa_DataSet"));
  rows.push_back(Row(
      38, Exact({"/rpt_totaisdamesahtml.asp"}), Rule::Exactly(2), kFalls,
      kRead,
      Call(reports::RptTotaisDaMesaHtml, Int(1, "unit"),
           Int(2, "service")),  // reports/table_report.cpp
      "where the table stands, as an HTML page"));
  rows.push_back(Row(
      39, Exact({"/rpt_comissaodogarcon.asp"}), Rule::Exactly(1), kFalls,
      kRead,
      Call(reports::RptComissaoDoGarcon,
           Int(1, "waiter")),  // reports/waiter_reports.cpp
      "the waiter's sales and commission today, report envelope "
      "rptComissaoDoGarcon_DataSet"));
  rows.push_back(Row(
      40, Exact({"/rpt_comissaodogarconhtml.asp"}), Rule::Exactly(1), kFalls,
      kRead,
      Call(reports::RptComissaoDoGarconHtml,
           Int(1, "waiter")),  // reports/waiter_reports.cpp
      "the waiter's sales and commission today, as an HTML page"));
  rows.push_back(Row(
      41, Exact({"/rpt_metas.asp"}), Rule::Exactly(2), kFalls, kRead,
      Call(reports::RptMetas, Int(1, "unit"),
           Int(2, "waiter")),  // reports/waiter_reports.cpp
      "the waiter's goal and how far it is reached, report envelope "
      "rptMetas_DataSet"));
  rows.push_back(Row(
      42, Exact({"/rpt_metashtml.asp"}), Rule::Exactly(2), kFalls, kRead,
      Call(reports::RptMetasHtml, Int(1, "unit"),
           Int(2, "waiter")),  // reports/waiter_reports.cpp
      "the waiter's goal and how far it is reached, as an HTML page"));
  // The client's own check: value 1 goes back byte for byte.
  rows.push_back(Row(
      43, Exact({"/cadcli_jsoncheck.asp"}), Rule::Any(), kFalls, kWrite,
      Call(catalog::CadCliJsonCheck,
           Text(1, "client record")),  // catalog/client_lookup.cpp
      "value 1 unchanged"));
  rows.push_back(Row(
      44, Exact({"/configuracoes_relacionamento.asp"}), Rule::Any(), kFalls,
      kWrite,
      Call(guests::ConfiguracoesRelacionamento),  // guests/configuracoes.cpp
      "the relationship settings as JSON (missing ones are created with "
      "their defaults)"));
  rows.push_back(Row(
      45, Exact({"/configuracoes"}), Rule::Any(), kFalls, kRead,
      Call(guests::Configuracoes),  // guests/configuracoes.cpp
      "`{\"informarPessoas\":...,\"naoDiferenciar\":...}`: whether to ask "
      "for the number of guests"));
  // The load-test page (it reads the Host header and peer itself).
  rows.push_back(Row(
      46, Exact({"/checkcomunicacao"}), Rule::Any(), kFalls, kWrite,
      Call(files::CheckComunicacao),  // files/load_test_page.cpp
      "the load-test page, to a browser on the server's own address"));
  // Catalogue lookups.
  rows.push_back(
      Row(47, Exact({"/cg_produto.asp"}), Rule::Exactly(1), kFalls, kRead,
          List("Produtos_DataSet", catalog::ProductLookupStatement,
               Fixed(0, "category"),
               Int(1, "product")),  // catalog/product_query.cpp
          "the available, active product, list envelope Produtos_DataSet")
          .Shareable());
  rows.push_back(
      Row(48, Exact({"/cg_opcionais.asp"}), Rule::Exactly(1), kFalls, kRead,
          List("Opcionais_DataSet",
               "SELECT * FROM dbo.\"vw_PALM_Cg_Opcionais\" "
               "WHERE $1::integer = 0 OR \"Produto\" = $1::integer "
               "ORDER BY \"Produto\", \"Nome\", \"Opcional\"",
               Int(1, "product, 0 for all")),
          "the optional items of the product, list envelope "
          "Opcionais_DataSet")
          .Shareable());
  rows.push_back(
      Row(49, Exact({"/cg_opcionais2.asp"}), Rule::Any(), kFalls, kRead,
          List("Opcionais_DataSet",
               "SELECT \"Produto\", \"Opcional\" AS \"ProdutoOpcional\", "
               "\"Qde\", \"UN\" FROM dbo.\"vw_PALM_Cg_Opcionais\" "
               "ORDER BY \"Produto\", \"Opcional\";"),
          "every optional item in the short form, list envelope "
          "Opcionais_DataSet")
          .Shareable());
  rows.push_back(
      Row(50, Exact({"/cg_observacoes.asp"}), Rule::Any(), kFalls, kRead,
          List("Observacoes_DataSet",
               std::string(catalog::ObservationQuery())),
          // catalog/load_sets.cpp
          "the observation texts, list envelope Observacoes_DataSet")
          .Shareable());
  rows.push_back(
      Row(51, Exact({"/cg_categoria.asp"}), Rule::Exactly(1), kFalls, kRead,
          List("Produtos_DataSet", catalog::ProductLookupStatement,
               Int(1, "category, 0 for all"),
               Fixed(0, "product")),  // catalog/product_query.cpp
          "the available, active products of the category, list envelope "
          "Produtos_DataSet")
          .Shareable());
  rows.push_back(
      Row(52, Exact({"/cg_composicoes.asp"}), Rule::Exactly(1), kFalls, kRead,
          List("ProdutosComposicoes_DataSet",
               "SELECT * FROM dbo.\"vw_PALM_Cg_Produtos_Composicoes\" "
               "WHERE \"Unidade\" = $1::integer "
               "ORDER BY \"ProdutoNome\", \"CategoriaNome\", "
               "\"SubProdutoNome\"",
               Int(1, "unit")),
          "the compositions of the unit, list envelope "
          "ProdutosComposicoes_DataSet")
          .Shareable());
  // Questionnaires.
  rows.push_back(Row(
      53, Exact({"/cg_questionarios.asp"}), Rule::Exactly(1), kFalls, kRead,
      Grid("Questionarios_DataSet",
           "SELECT * FROM dbo.\"vwQuestionarios\" "
           "WHERE upper(\"QuestionarioAtivo\") = 'SIM' "
           "AND \"QuestionarioUnidadeID\" IN (0, $1::integer) "
           "ORDER BY \"QuestionarioDataDeCriacao\", "
           "\"QuestionarioQuestaoOrdem\", "
           "\"QuestionarioQuestaoAlternativaTexto\"",
           IntText(1, "unit")),
      "the active questionnaires of the unit and of every unit, grid "
      "envelope Questionarios_DataSet"));
  rows.push_back(
      Row(54, Exact({"/questionario_resposta.asp"}), Rule::Exactly(1), kFalls,
          kWrite,
          Call(guests::QuestionarioResposta,
               Item(1, "answers pack")),  // guests/questionarios.cpp
          "`ok` once the guest's record and answers are stored")
          .AnswerAfter("ok"));
  // Table board (statements in reports/table_board.cpp).
  rows.push_back(Row(55, Exact({"/atendimentosposicao.asp"}), Rule::Exactly(1),
                     kFalls, kRead,
                     Grid("AtendimentosPosicao_DataSet",
                          reports::TableBoardSql(TableBoard::kByNumber),
                          IntText(1, "unit")),
                     kBoard));
  rows.push_back(Row(56, Exact({"/atendimentosdisponibilidade.asp"}),
                     Rule::Exactly(1), kFalls, kRead,
                     Grid("AtendimentosPosicao_DataSet",
                          reports::TableBoardSql(TableBoard::kSeatingOrder),
                          IntText(1, "unit")),
                     kBoard));
  rows.push_back(Row(57, Exact({"/atendimentosdisponibilidade2.asp"}),
                     Rule::Exactly(1), kFalls, kRead,
                     Grid("AtendimentosPosicao_DataSet",
                          reports::TableBoardSql(TableBoard::kOpen),
                          IntText(1, "unit")),
                     kBoard));
  rows.push_back(Row(58, Exact({"/atendimentosdisponibilidade3.asp"}),
                     Rule::Exactly(1), kFalls, kRead,
                     Grid("AtendimentosPosicao_DataSet",
                          reports::TableBoardSql(TableBoard::kClosing),
                          IntText(1, "unit")),
                     kBoard));
  // Client lookup (statements in catalog/client_lookup.cpp) and
  // permissions.
  rows.push_back(Row(
      59, Exact({"/getcliente.asp"}), Rule::Exactly(1), kFalls, kRead,
      Call(catalog::GetCliente,
           Text(1, "search (FONE and the phone's digits, END and words "
                   "of the address, CEP and the tax number, or words of a "
                   "name)")),  // catalog/client_lookup.cpp
      "the first matching client, list envelope Cliente_DataSet"));
  rows.push_back(Row(60, Exact({"/getclientepornome.asp"}), Rule::Exactly(1),
                     kFalls, kRead,
                     List(catalog::kClienteDataSet,
                          catalog::ClientSearchSql(ClientSearch::kByName),
                          Text(1, "words of the name")),
                     "the first client whose name holds the words, list "
                     "envelope Cliente_DataSet"));
  rows.push_back(Row(61, Exact({"/getclienteporendereco.asp"}),
                     Rule::Exactly(1), kFalls, kRead,
                     List(catalog::kClienteDataSet,
                          catalog::ClientSearchSql(ClientSearch::kByAddress),
                          Text(1, "words of the address")),
                     "the first client whose address holds the words, list "
                     "envelope Cliente_DataSet"));
  rows.push_back(Row(62, Exact({"/getclienteporcpf.asp"}), Rule::Exactly(1),
                     kFalls, kRead,
                     List(catalog::kClienteDataSet,
                          catalog::ClientSearchSql(ClientSearch::kByCpf),
                          Text(1, "tax number, 11 digits")),
                     "the client with the tax number, list envelope "
                     "Cliente_DataSet"));
  rows.push_back(Row(63, Exact({"/getclienteportelefone.asp"}),
                     Rule::Exactly(1), kFalls, kRead,
                     List(catalog::kClienteDataSet,
                          catalog::ClientSearchSql(ClientSearch::kByPhone),
                          Text(1, "last digits of the phone")),
                     "the first client whose phone ends with the digits, "
                     "list envelope Cliente_DataSet"));
  rows.push_back(Row(
      64, Exact({"/permissoes.asp"}), Rule::Exactly(1), kFalls, kRead,
      Call(catalog::Permissoes, Text(1, "user")),  // catalog/auth.cpp
      "the user's app permissions, flag envelope Permissoes_DataSet"));
  // Sales ABC curve: a value that does not convert answers ".vazio.".
  rows.push_back(
      Row(65, Exact({"/vendascurvaabc.asp"}), Rule::Exactly(3), kFalls, kRead,
          Call(reports::VendasCurvaAbc, Moment(1, "first day"),
               Moment(2, "last day"),
               Int(3, "unit, 0 for all")),  // reports/sales_curve.cpp
          "the products sold, ranked by value, list envelope "
          "VendasCurvaABC_DataSet; `.vazio.` on any failure")
          .AnswerWhenUnreadable(".vazio."));
  // Reservations and waiting list.
  rows.push_back(Row(
      66, Route("/reservas/adicionar"), Rule::MoreThan(5), kFalls, kWrite,
      Call(guests::ReservasAdicionar, Int(1, "user"), Int(2, "unit"),
           Text(3, "name"), Text(4, "phone"), IntOr(5, 1, "guests"),
           YesNo(6, "priority")),  // guests/reservas_commands.cpp
      "the new reservation's id; 0 for a guest already waiting, -1 on "
      "failure"));
  rows.push_back(Row(
      67, Route("/reservas/adicionarfutura"), Rule::MoreThan(6), kFalls,
      kWrite,
      Call(guests::ReservasAdicionarFutura, Int(1, "user"), Int(2, "unit"),
           Text(3, "name"), Text(4, "phone"), Int(5, "guests"),
           YesNo(6, "priority"),
           Moment(7, "when")),  // guests/reservas_commands.cpp
      "the new reservation's id; 0 for a guest already waiting or a past "
      "moment, -1 on failure"));
  rows.push_back(Row(
      68, Route("/reservas/confirmar"), Rule::MoreThan(1), kFalls, kWrite,
      Call(guests::ReservasConfirmar, Int(1, "reservation"),
           Int(2, "table")),  // guests/reservas_commands.cpp
      "`true` when the waiting guest is now seated, else `false`"));
  rows.push_back(Row(
      69, Route("/reservas/cancelar"), Rule::MoreThan(0), kFalls, kWrite,
      Call(guests::ReservasCancelar,
           Int(1, "reservation")),  // guests/reservas_commands.cpp
      "`true` when the waiting reservation is cancelled, else `false`"));
  rows.push_back(Row(
      70, Route("/reservas/cancelartodas"), Rule::MoreThan(0), kFalls, kWrite,
      Call(guests::ReservasCancelarTodas,
           Int(1, "user")),  // guests/reservas_commands.cpp
      "`true` when the user's waiting guests are all cancelled, else "
      "`false`"));
  rows.push_back(Row(
      71, Route("/reservas/listar"), Rule::MoreThan(0), kFalls, kRead,
      Call(guests::ReservasListar,
           Int(1, "user, 0 for all")),  // guests/reservas_commands.cpp
      "the waiting list, grid envelope Reservas_DataSet; the empty text on "
      "failure"));
  rows.push_back(Row(
      72, Route("/reservas/listarconfirmadas"), Rule::MoreThan(0), kFalls,
      kRead,
      Call(guests::ReservasListarConfirmadas,
           Int(1, "user, 0 for all")),  // guests/reservas_commands.cpp
      "the seated reservations, grid envelope ReservasConfirmadas_DataSet; "
      "the empty text on failure"));
  rows.push_back(Row(
      73, Route("/reservas/listarcanceladas"), Rule::MoreThan(0), kFalls,
      kRead,
      Call(guests::ReservasListarCanceladas,
           Int(1, "user, 0 for all")),  // guests/reservas_commands.cpp
      "the cancelled reservations, grid envelope ReservasCanceladas_DataSet; "
      "the empty text on failure"));
  return rows;
}

}  // namespace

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

const CommandRow* RowFor(const std::vector<CommandRow>& table,
                         std::string_view lower_document, std::size_t count) {
  for (const CommandRow& row : table) {
    if (!row.document.Matches(lower_document)) continue;
    if (row.rule.Holds(count)) return &row;
    if (row.when_rule_fails == WhenRuleFails::kStatusPage) return nullptr;
  }
  return nullptr;
}

void Dispatch(const std::vector<CommandRow>& table,
              std::string_view lower_document, CommandContext& ctx,
              Answer& answer, DispatchTrace& trace) {
  const command::Request& request = *ctx.request;
  for (const CommandRow& row : table) {
    if (!row.document.Matches(lower_document)) continue;
    if (!row.rule.Holds(request.parameters.size())) {
      if (row.when_rule_fails == WhenRuleFails::kStatusPage) {
        trace.stopped_at = row.number;
        return;
      }
      continue;
    }
    trace.row_run = row.number;
    if (row.answer_first) answer.SetText(std::string(*row.answer_first));
    std::vector<Argument> arguments;
    try {
      arguments =
          ReadArguments(row.operation.readers, request, ctx.formats);
    } catch (const command::ParameterError&) {
      if (!row.answer_when_unreadable) throw;
      answer.SetText(std::string(*row.answer_when_unreadable));
      return;
    }
    if (!row.operation.run(ctx, arguments, answer)) continue;
    if (row.answer_after) answer.SetText(std::string(*row.answer_after));
    return;
  }
}

std::string ShareKey(const std::vector<CommandRow>& table,
                     std::string_view lower_document,
                     const command::Request& request) {
  const std::size_t count = request.parameters.size();
  const CommandRow* row = RowFor(table, lower_document, count);
  if (row == nullptr || !row->shareable) return {};
  // The items as received, names included, each after its length:
  // requests that differ in any byte of them run on their own.
  std::string key = std::to_string(row->number);
  for (std::size_t k = 1; k <= count; ++k) {
    const std::string& item = request.parameters.Item(k);
    key += '|';
    key += std::to_string(item.size());
    key += ':';
    key += item;
  }
  return key;
}

Lane LaneOf(const std::vector<CommandRow>& table,
            std::string_view lower_document, const command::Request& request) {
  const CommandRow* row =
      RowFor(table, lower_document, request.parameters.size());
  return row != nullptr ? row->lane : Lane::kWrite;
}

command::Dispatcher TableDispatcher(const std::vector<CommandRow>& table) {
  command::Dispatcher dispatcher;
  dispatcher.secret_of = [&table](std::string_view lower_document) {
    const CommandRow* row = FindDocumentRow(table, lower_document);
    return row != nullptr ? row->secret : Secret::kNone;
  };
  dispatcher.share_key = [&table](std::string_view lower_document,
                                  const command::Request& request) {
    return ShareKey(table, lower_document, request);
  };
  dispatcher.lane_of = [&table](std::string_view lower_document,
                                const command::Request& request) {
    return LaneOf(table, lower_document, request);
  };
  dispatcher.run = [&table](std::string_view lower_document,
                            CommandContext& ctx, Answer& answer, int* row) {
    DispatchTrace trace;
    // The row is told as soon as it is known, so a failure can name it.
    struct Report {
      DispatchTrace& trace;
      int* row;
      ~Report() { *row = trace.row_run; }
    } report{trace, row};
    Dispatch(table, lower_document, ctx, answer, trace);
  };
  return dispatcher;
}

}  // namespace varlo::command_table
