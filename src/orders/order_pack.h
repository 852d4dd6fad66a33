// An order pack as the handheld posts it to "/pedi_json.asp": one record
// per order line (a product and its quantity for a service of a unit,
// entered by a waiter), with optional delivery, payment and customer data
// and a list of sub-items. This unit reads a pack into plain order lines
// and writes the batch trace; order_entry.h writes the lines.
//
// Values are kept as the texts the pack holds (UTF-8 reduced to what
// Windows-1252 holds); the database converts each to its column's type with
// the text conversions of the point-of-sale engine (the "fn_PALM_Int"
// family of the schema script: a blank number is 0).
//
// Pure functions.
#ifndef VARLO_ORDERS_ORDER_PACK_H_
#define VARLO_ORDERS_ORDER_PACK_H_

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varlo::orders {

// The optional members of a record, in the order their columns are
// written: the ten delivery columns, the two payment amounts, the four card
// columns, the eleven customer columns and the device. Each member fills
// the column of the same name.
inline constexpr std::array<std::string_view, 28> kOptionalMembers = {
    "Entrega_Nome",       "Entrega_Endereco",
    "Entrega_Numero",     "Entrega_Complemento",
    "Entrega_CEP",        "Entrega_Bairro",
    "Entrega_Cidade",     "Entrega_UF",
    "Entrega_Referencia", "Entrega_Telefones",
    "Dinheiro",           "Cheque",
    "CartaoID",           "CartaoNumero",
    "CartaoValidade",     "CartaoCS",
    "ClienteUID",         "ClienteNome",
    "ClienteCEP",         "ClienteEndereco",
    "ClienteNumero",      "ClienteComplemento",
    "ClienteBairro",      "ClienteCidade",
    "ClienteUF",          "ClienteReferencia",
    "ClienteTelefones",   "DeviceID"};

// The card columns, whose values no trace shows.
bool IsCardMember(std::string_view member);

// One element of a record's "Itens".
struct OrderItem {
  std::string produto;     // "ProdutoID"
  std::string quantidade;  // "Quantidade"
  std::string tipo;        // "Tipo"
};

// One record of the pack.
struct OrderLine {
  std::string unique_id;    // "UniqueID", a GUID in text form
  std::string unidade;      // "Unidade"
  std::string atendimento;  // "Atendimento"
  std::string garcon;       // "Garcon"
  std::string produto;      // "Produto"
  std::string quantidade;   // "Quantidade", "." as decimal point
  std::string observacoes;  // "Observacoes" ("" stays "")
  std::string localizacao;  // "Localizacao"
  std::string cliente;      // "Cliente"
  // The values of kOptionalMembers; std::nullopt for a member absent, null
  // or "".
  std::array<std::optional<std::string>, 28> optional;
  // True when an optional member held something other than a string: the
  // line is then written without any optional column (all NULL).
  bool short_row = false;
  std::vector<OrderItem> itens;
};

struct OrderPack {
  // True when the root has the standard layout (three members, one of them
  // the array "DataFieldList"); only such a pack gets an order number.
  bool standard = false;
  std::vector<OrderLine> lines;
};

// Reads the pack. Throws encoding::JsonError when the text is not a JSON
// object, a record or a sub-item is not an object, a required member
// ("UniqueID", "Unidade", "Atendimento", "Garcon", "Produto", "Quantidade",
// "Observacoes", "Localizacao", "Cliente"; "ProdutoID", "Quantidade", "Tipo" of
// a sub-item) is missing or not a string, or "Itens" is missing or not an
// array. A root without the standard layout, or an empty "DataFieldList",
// gives no lines.
OrderPack ReadOrderPack(std::string_view pack_text);

// The trace of the batch that writes `lines` with order number `pedido`:
// the statements between "BEGIN;" and "COMMIT;", one per line, values as
// SQL literals (texts between apostrophes, absent values as NULL), the
// batch time as LOCALTIMESTAMP (one per transaction, shared by every row),
// the card values as '***', the order number as NULL when it is not known
// (the database could not be reached, or its answer lacked it).
std::string OrderBatchTrace(const std::vector<const OrderLine*>& lines,
                            std::optional<int> pedido);

}  // namespace varlo::orders

#endif  // VARLO_ORDERS_ORDER_PACK_H_
