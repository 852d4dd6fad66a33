#include "orders/order_pack.h"

#include "encoding/json_pack.h"

namespace varlo::orders {
namespace {

using encoding::JsonError;
using encoding::JsonValue;

std::vector<OrderItem> ReadItems(const JsonValue& record) {
  const JsonValue* itens = record.Find("Itens");
  if (itens == nullptr || !itens->is_array())
    throw JsonError("member \"Itens\" is missing or not an array");
  std::vector<OrderItem> out;
  out.reserve(itens->elements().size());
  for (const JsonValue& item : itens->elements()) {
    if (!item.is_object())
      throw JsonError("an element of \"Itens\" is not an object");
    OrderItem i;
    i.produto = encoding::PackText(item, "ProdutoID");
    i.quantidade = encoding::PackText(item, "Quantidade");
    i.tipo = encoding::PackText(item, "Tipo");
    out.push_back(std::move(i));
  }
  return out;
}

// Reads the optional members; any that holds something other than a string
// (a number, a boolean) makes the line a short one.
void ReadOptional(const JsonValue& record, OrderLine& line) {
  try {
    for (std::size_t i = 0; i < kOptionalMembers.size(); ++i) {
      line.optional[i] = encoding::PackFilledText(record, kOptionalMembers[i]);
    }
  } catch (const JsonError&) {
    line.optional = {};
    line.short_row = true;
  }
}

OrderLine ReadLine(const JsonValue& record) {
  if (!record.is_object()) throw JsonError("a record is not an object");
  OrderLine line;
  line.unique_id = encoding::PackText(record, "UniqueID");
  line.unidade = encoding::PackText(record, "Unidade");
  line.atendimento = encoding::PackText(record, "Atendimento");
  line.garcon = encoding::PackText(record, "Garcon");
  line.produto = encoding::PackText(record, "Produto");
  line.quantidade = encoding::PackText(record, "Quantidade");
  line.observacoes = encoding::PackText(record, "Observacoes");
  line.localizacao = encoding::PackText(record, "Localizacao");
  line.cliente = encoding::PackText(record, "Cliente");
  ReadOptional(record, line);
  line.itens = ReadItems(record);
  return line;
}

std::string Quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
  return out;
}

std::string Literal(const std::optional<std::string>& value, bool card) {
  if (!value) return "NULL";
  return card ? "'***'" : Quoted(*value);
}

constexpr std::string_view kRequiredColumns =
    "\"Remoto_PedidosID\", \"DataDaInclusão\", \"Status\", \"Tipo\", "
    "\"Atendimento\", \"Produto\", \"Qde\", \"Vendedor\", \"Observacoes\", "
    "\"Cliente\", \"DataDeEdição\", \"Unidade\", \"Localização\"";

}  // namespace

bool IsCardMember(std::string_view member) {
  return member == "CartaoNumero" || member == "CartaoValidade" ||
         member == "CartaoCS";
}

OrderPack ReadOrderPack(std::string_view pack_text) {
  const JsonValue root = encoding::ReadJsonPack(pack_text);
  OrderPack pack;
  pack.standard = encoding::IsStandardPack(root);
  for (const JsonValue& record : encoding::PackRecords(root))
    pack.lines.push_back(ReadLine(record));
  return pack;
}

std::string OrderBatchTrace(const std::vector<const OrderLine*>& lines,
                            std::optional<int> pedido) {
  std::string out = "BEGIN;\r\n";
  for (const OrderLine* line : lines) {
    out += "INSERT INTO \"Remoto_Pedidos\" (";
    out += kRequiredColumns;
    if (!line->short_row) {
      for (std::string_view member : kOptionalMembers) {
        out += ", \"";
        out += member;
        out += '"';
      }
    } else {
      out += ", \"DeviceID\"";
    }
    out += ", \"Pedido\") VALUES (" + Quoted(line->unique_id) +
           ", LOCALTIMESTAMP, 0, 0, " + Quoted(line->atendimento) + ", " +
           Quoted(line->produto) + ", " + Quoted(line->quantidade) + ", " +
           Quoted(line->garcon) + ", " + Quoted(line->observacoes) + ", " +
           Quoted(line->cliente) + ", LOCALTIMESTAMP, " +
           Quoted(line->unidade) + ", " + Quoted(line->localizacao);
    if (!line->short_row) {
      for (std::size_t i = 0; i < kOptionalMembers.size(); ++i)
        out += ", " +
               Literal(line->optional[i], IsCardMember(kOptionalMembers[i]));
    } else {
      out += ", NULL";
    }
    out += ", " + (pedido ? std::to_string(*pedido) : std::string("NULL")) +
           ");\r\n";
    for (const OrderItem& item : line->itens) {
      out +=
          "INSERT INTO \"Remoto_Pedidos_Itens\" (\"Remoto_PedidosID\", "
          "\"Produto\", \"Qtd\", \"Tipo\") VALUES (" +
          Quoted(line->unique_id) + ", " + Quoted(item.produto) + ", " +
          Quoted(item.quantidade) + ", " + Quoted(item.tipo) + ");\r\n";
    }
    out +=
        "INSERT INTO \"Remoto_Pedidos_Historico\" (\"Remoto_PedidosID\", "
        "\"Opcional\") VALUES (" +
        Quoted(line->unique_id) + ", false);\r\n";
  }
  out += "COMMIT;\r\n";
  return out;
}

}  // namespace varlo::orders
