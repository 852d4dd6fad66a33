// The product or category a picture shows, looked up by the code a request
// gives. Each runs one query on the program's connection, with the code
// bound as a parameter and read as an integer by the database.
//
// Not thread-safe: runs inside the request order.
#ifndef VARLO_FILES_ITEM_LOOKUP_H_
#define VARLO_FILES_ITEM_LOOKUP_H_

#include <string>

#include "command/command_context.h"

namespace varlo::files {

// One item as its value texts; every member is empty when no item has the
// code.
struct ItemLookup {
  std::string id;     // the code as stored
  std::string name;   // "Descrição"
  std::string price;  // products only: "R$ 12,50" (list 1; 0 without price)
};

// The product whose "Código" is `code`. Throws db::SqlError when the query
// fails (a code that is not an integer, a database without
// fn_GetPrecoDeVenda) and std::runtime_error without a connection.
ItemLookup LookupProduct(command::CommandContext& ctx, const std::string& code);

// The category whose "Código" is `code`; `price` stays empty. Throws as
// LookupProduct.
ItemLookup LookupCategory(command::CommandContext& ctx,
                          const std::string& code);

}  // namespace varlo::files

#endif  // VARLO_FILES_ITEM_LOOKUP_H_
