#include "catalog/catalog_commands.h"

#include <string_view>

#include "command/list_answer.h"
#include "catalog/load_sets.h"
#include "base/process_flags.h"

namespace varlo::catalog {
namespace {

constexpr std::string_view kProdutos = "Produtos_DataSet";
constexpr std::string_view kOpcionais = "Opcionais_DataSet";

// Each fixed query is prepared once per connection.
const db::Statement& ProductStatement() {
  static const db::Statement with_unit_price(ProductQuery(true));
  static const db::Statement with_own_price(ProductQuery(false));
  return base::PriceFunctionAvailable() ? with_unit_price : with_own_price;
}

void AnswerProducts(command::CommandContext& ctx, int categoria, int produto,
                    command::Answer& answer) {
  command::AnswerList(ctx.Conn(), kProdutos, ProductStatement(),
                      {db::P(categoria), db::P(produto)}, answer);
}

}  // namespace

std::string ProductQuery(bool price_function_available) {
  return "SELECT " + ProductColumns(price_function_available) +
         "\n"
         "FROM dbo.\"Produtos\" p\n" +
         ProductPriceJoin(price_function_available) +
         "WHERE p.\"Disponível\" AND p.\"Ativo\"\n"
         "  AND ($1::integer = 0 OR p.\"Categoria\" = $1::integer)\n"
         "  AND ($2::integer = 0 OR p.\"Código\" = $2::integer)\n"
         "ORDER BY p.\"Código\"";
}

void CgProduto(command::CommandContext& ctx, int produto,
               command::Answer& answer) {
  AnswerProducts(ctx, 0, produto, answer);
}

void CgCategoria(command::CommandContext& ctx, int categoria,
                 command::Answer& answer) {
  AnswerProducts(ctx, categoria, 0, answer);
}

void CgOpcionais(command::CommandContext& ctx, int produto,
                 command::Answer& answer) {
  static const db::Statement optionals(
      "SELECT * FROM dbo.\"vw_PALM_Cg_Opcionais\" "
      "WHERE $1::integer = 0 OR \"Produto\" = $1::integer "
      "ORDER BY \"Produto\", \"Nome\", \"Opcional\"");
  command::AnswerList(ctx.Conn(), kOpcionais, optionals, {db::P(produto)},
                      answer);
}

void CgOpcionais2(command::CommandContext& ctx, command::Answer& answer) {
  static const db::Statement short_form(
      "SELECT \"Produto\", \"Opcional\" AS \"ProdutoOpcional\", "
      "\"Qde\", \"UN\" FROM dbo.\"vw_PALM_Cg_Opcionais\" "
      "ORDER BY \"Produto\", \"Opcional\";");
  command::AnswerList(ctx.Conn(), kOpcionais, short_form, {}, answer);
}

void CgObservacoes(command::CommandContext& ctx, command::Answer& answer) {
  static const db::Statement observations{std::string(ObservationQuery())};
  command::AnswerList(ctx.Conn(), "Observacoes_DataSet", observations, {},
                      answer);
}

void CgComposicoes(command::CommandContext& ctx, int unidade,
                   command::Answer& answer) {
  static const db::Statement compositions(
      "SELECT * FROM dbo.\"vw_PALM_Cg_Produtos_Composicoes\" "
      "WHERE \"Unidade\" = $1::integer "
      "ORDER BY \"ProdutoNome\", \"CategoriaNome\", \"SubProdutoNome\"");
  command::AnswerList(ctx.Conn(), "ProdutosComposicoes_DataSet", compositions,
                      {db::P(unidade)}, answer);
}

}  // namespace varlo::catalog
