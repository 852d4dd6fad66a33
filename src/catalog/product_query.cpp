#include "catalog/product_query.h"

#include "base/process_flags.h"
#include "catalog/load_sets.h"

namespace varlo::catalog {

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

const db::Statement& ProductLookupStatement() {
  static const db::Statement with_unit_price(ProductQuery(true));
  static const db::Statement with_own_price(ProductQuery(false));
  return base::PriceFunctionAvailable() ? with_unit_price : with_own_price;
}

}  // namespace varlo::catalog
