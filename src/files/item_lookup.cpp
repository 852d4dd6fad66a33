#include "files/item_lookup.h"

#include "command/result_rows.h"
#include "database/pg.h"

namespace varlo::files {
namespace {

ItemLookup FirstItem(const db::Result& result) {
  ItemLookup item;
  if (result.Rows() == 0) return item;
  item.id = command::ValueText(result, 0, result.ColumnIndex("Id"));
  item.name = command::ValueText(result, 0, result.ColumnIndex("Nome"));
  if (const int price = result.ColumnIndex("Preco"); price >= 0)
    item.price = command::ValueText(result, 0, price);
  return item;
}

}  // namespace

ItemLookup LookupProduct(command::CommandContext& ctx,
                         const std::string& code) {
  // The price text as the point-of-sale system writes money: two decimals,
  // a comma for the point.
  return FirstItem(ctx.Conn().Exec(
      "SELECT p.\"Código\" AS \"Id\", p.\"Descrição\" AS \"Nome\", "
      "'R$ ' || replace(round(COALESCE(dbo.\"fn_GetPrecoDeVenda\"("
      "p.\"Código\", 1), 0), 2)::text, '.', ',') AS \"Preco\" "
      "FROM dbo.\"Produtos\" p WHERE p.\"Código\" = $1::integer",
      {db::P(code)}));
}

ItemLookup LookupCategory(command::CommandContext& ctx,
                          const std::string& code) {
  return FirstItem(ctx.Conn().Exec(
      "SELECT c.\"Código\" AS \"Id\", c.\"Descrição\" AS \"Nome\" "
      "FROM dbo.\"Categorias\" c WHERE c.\"Código\" = $1::integer",
      {db::P(code)}));
}

}  // namespace varlo::files
