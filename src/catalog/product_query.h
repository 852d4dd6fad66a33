// The query of the products a handheld refreshes by code
// ("/cg_produto.asp") or by category ("/cg_categoria.asp"): the available,
// active products, whatever unit sells them.
//
// Thread-safe.
#ifndef VARLO_CATALOG_PRODUCT_QUERY_H_
#define VARLO_CATALOG_PRODUCT_QUERY_H_

#include <string>

#include "database/pg.h"

namespace varlo::catalog {

// The available, active products of category $1 (0: any) and of product
// code $2 (0: any), by code: Produto, Nome, Preco, Comissionado,
// Fracionado, Categoria. The price is the local unit's when the price
// function is available, else the product's own.
std::string ProductQuery(bool price_function_available);

// ProductQuery for the price function as the start-up check found it,
// prepared once per connection.
const db::Statement& ProductLookupStatement();

}  // namespace varlo::catalog

#endif  // VARLO_CATALOG_PRODUCT_QUERY_H_
