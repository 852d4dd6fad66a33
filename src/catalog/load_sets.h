// The numbered load sets a handheld fetches with "/cg.asp": products, tables,
// waiters, categories, optional items, units, the stock-count sets,
// assembled products and their parts, product rooms, compositions, all
// products and the observation texts.
//
// Sets 1 to 3 answer text lines in the old fixed-column layout, each line
// followed by "\n", after the set's empty list envelope; sets 4 to 18 answer
// list envelopes. Set 4 takes its query from the file
// "vw_PALM_Cg_Produtos.sql" of the working folder, which the installer may
// edit; the built-in query is written there when the file is missing.
//
// Not thread-safe: a load runs on the one connection inside the request
// order (or the operator's manual load, which keeps to the same order).
#ifndef VARLO_CATALOG_LOAD_SETS_H_
#define VARLO_CATALOG_LOAD_SETS_H_

#include <filesystem>
#include <string>
#include <string_view>

#include "database/pg.h"
#include "command/answer.h"
#include "command/command_context.h"

namespace varlo::catalog {

inline constexpr int kLoadSetCount = 18;
// The answer to a set number outside 1..18.
inline constexpr std::string_view kOutOfIndex = ".outofindex.";
// The product query file of set 4, in the working folder.
inline constexpr std::string_view kProductQueryFile = "vw_PALM_Cg_Produtos.sql";
// The first line of the product query file as the program writes it.
inline constexpr std::string_view kProductQueryComment =
    "-- MODIFIQUE ESTE ARQUIVO PARA ALTERAR A FORMA COMO É REALIZADA A CARGA "
    "DE PRODUTOS --";

// The dataset name of set `c` ("Produtos_DataSet"...); "" when c is outside
// 1..18.
std::string_view LoadSetName(int c);

// The columns both product queries answer, for a product row "p": "Produto",
// "Nome", "Preco" (with `price_function_available` the local unit's price,
// from the row "pr" that ProductPriceJoin adds, otherwise the product's own
// sale price; NULL as 0), "Comissionado" and "Fracionado" (NULL as false)
// and "Categoria", one per line.
std::string ProductColumns(bool price_function_available);

// The join that brings the local unit's prices (fn_PALM_PrecosDaUnidade) in
// as the row "pr" of product "p", a line of its own; empty without
// `price_function_available`.
std::string ProductPriceJoin(bool price_function_available);

// The built-in product query of set 4. With `price_function_available` the
// price is the local unit's price (the prices fn_GetPrecoDeVenda_PorUnidade
// answers, joined as a whole), otherwise the product's own sale price.
std::string BuiltInProductQuery(bool price_function_available);

// The query of set 4: the whole text of kProductQueryFile in
// `working_folder` (its name found without regard to case) when it exists;
// otherwise BuiltInProductQuery, after writing it to that file preceded by
// the line kProductQueryComment. The file is UTF-8; one that is not valid
// UTF-8 is read as Windows-1252. Throws std::runtime_error naming the file
// when it cannot be read or written.
std::string ProductLoadQuery(const std::filesystem::path& working_folder,
                             bool price_function_available);

// The query of the observation texts (set 18 and "/cg_observacoes.asp").
std::string_view ObservationQuery();

// Whether the waiter sets (3 and 6) carry the waiters' stored passwords.
// kBlank: set 6's "Senha" is empty and set 3's password field is blanks
// (the line keeps its width).
enum class StoredPasswords { kSent, kBlank };

// LoadSet with the connection and the working folder given: `conn` may be
// null when `query_text` is set or c is out of range (nothing is run then).
// The query text answered is the one that would run. Fails as LoadSet does.
void LoadSetIn(db::Connection* conn,
               const std::filesystem::path& working_folder, int c,
               bool query_text, command::Answer& answer,
               StoredPasswords passwords = StoredPasswords::kSent);

// "/cg.asp?c=<c>", and with any second parameter the query's text instead of
// its rows. Answers kOutOfIndex for c outside 1..18. Otherwise the set's
// empty list envelope is put in place, the product query file is read (or
// written) in the current folder whatever c is, and then the query text or
// the rows are answered; without the stored-password log-in
// (CommandContext::stored_password_login) the waiter sets carry no stored
// password. Throws (std::runtime_error for the product file, SqlError for
// the query) leaving the empty list envelope as the answer.
void LoadSet(command::CommandContext& ctx, int c, bool query_text,
             command::Answer& answer);

}  // namespace varlo::catalog

#endif  // VARLO_CATALOG_LOAD_SETS_H_
