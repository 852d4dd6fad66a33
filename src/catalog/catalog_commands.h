// The catalogue commands a handheld uses to refresh one piece of its copy:
// one product, the products of one category, the optional items of a
// product or of all products, the observation texts, and the compositions of
// a unit. Each answers one query as a list envelope, or the command's empty
// list envelope when there are no rows.
//
// Every operation puts its empty list envelope in place before its query
// runs; a database error is thrown (SqlError) and leaves that envelope as
// the answer. Not thread-safe: runs inside the request order.
#ifndef VARLO_CATALOG_CATALOG_COMMANDS_H_
#define VARLO_CATALOG_CATALOG_COMMANDS_H_

#include <string>

#include "command/answer.h"
#include "command/command_context.h"

namespace varlo::catalog {

// The available, active products of category `categoria` (0: any) and of
// product code `produto` (0: any), as "Produtos_DataSet": Produto, Nome,
// Preco, Comissionado, Fracionado, Categoria, by code. The price is the
// local unit's when the price function is available, else the product's own.
std::string ProductQuery(bool price_function_available);

// "/cg_produto.asp?produto=<code>": categoria 0 and the product.
void CgProduto(command::CommandContext& ctx, int produto,
               command::Answer& answer);

// "/cg_categoria.asp?categoria=<code>": the category and produto 0.
void CgCategoria(command::CommandContext& ctx, int categoria,
                 command::Answer& answer);

// "/cg_opcionais.asp?produto=<code>": the optional items of the product
// (0: of every product), as "Opcionais_DataSet".
void CgOpcionais(command::CommandContext& ctx, int produto,
                 command::Answer& answer);

// "/cg_opcionais2.asp": every optional item in the short form (Produto,
// ProdutoOpcional, Qde, UN), as "Opcionais_DataSet". Parameters are not read.
void CgOpcionais2(command::CommandContext& ctx, command::Answer& answer);

// "/cg_observacoes.asp": the observation texts, as "Observacoes_DataSet".
// Parameters are not read.
void CgObservacoes(command::CommandContext& ctx, command::Answer& answer);

// "/cg_composicoes.asp?unidade=<code>": the compositions of the unit, as
// "ProdutosComposicoes_DataSet".
void CgComposicoes(command::CommandContext& ctx, int unidade,
                   command::Answer& answer);

}  // namespace varlo::catalog

#endif  // VARLO_CATALOG_CATALOG_COMMANDS_H_
