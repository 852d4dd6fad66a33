#include "orders/order_pack.h"

#include "encoding/json_pack.h"
#include "encoding/sql_literal.h"

namespace varlo::orders {
namespace {

using encoding::JsonError;
using encoding::JsonValue;

std::vector<OrderItem> ReadItems(const JsonValue& record) {
  const JsonValue* itens = record.Find("Itens");
  if (itens == nullptr || !itens->is_array())
    throw JsonError("membro \"Itens\" ausente ou não é uma lista");
  std::vector<OrderItem> out;
  out.reserve(itens->elements().size());
  for (const JsonValue& item : itens->elements()) {
    if (!item.is_object())
      throw JsonError("um elemento de \"Itens\" não é um objeto");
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
  if (!record.is_object())
    throw JsonError("um registro do pacote não é um objeto");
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

// Appends ", " and `text` as an SQL literal.
void AppendValue(std::string_view text, std::string& out) {
  out += ", ";
  encoding::AppendSqlTextLiteral(text, out);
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
  const std::string number =
      pedido ? std::to_string(*pedido) : std::string("NULL");
  std::string out = "BEGIN;\r\n";
  out.reserve(lines.size() * 1600);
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
    out += ", \"Pedido\") VALUES (";
    encoding::AppendSqlTextLiteral(line->unique_id, out);
    out += ", LOCALTIMESTAMP, 0, 0";
    AppendValue(line->atendimento, out);
    AppendValue(line->produto, out);
    AppendValue(line->quantidade, out);
    AppendValue(line->garcon, out);
    AppendValue(line->observacoes, out);
    AppendValue(line->cliente, out);
    out += ", LOCALTIMESTAMP";
    AppendValue(line->unidade, out);
    AppendValue(line->localizacao, out);
    if (!line->short_row) {
      for (std::size_t i = 0; i < kOptionalMembers.size(); ++i) {
        if (!line->optional[i])
          out += ", NULL";
        else if (IsCardMember(kOptionalMembers[i]))
          out += ", '***'";
        else
          AppendValue(*line->optional[i], out);
      }
    } else {
      out += ", NULL";
    }
    out += ", ";
    out += number;
    out += ");\r\n";
    for (const OrderItem& item : line->itens) {
      out +=
          "INSERT INTO \"Remoto_Pedidos_Itens\" (\"Remoto_PedidosID\", "
          "\"Produto\", \"Qtd\", \"Tipo\") VALUES (";
      encoding::AppendSqlTextLiteral(line->unique_id, out);
      AppendValue(item.produto, out);
      AppendValue(item.quantidade, out);
      AppendValue(item.tipo, out);
      out += ");\r\n";
    }
    out +=
        "INSERT INTO \"Remoto_Pedidos_Historico\" (\"Remoto_PedidosID\", "
        "\"Opcional\") VALUES (";
    encoding::AppendSqlTextLiteral(line->unique_id, out);
    out += ", false);\r\n";
  }
  out += "COMMIT;\r\n";
  return out;
}

}  // namespace varlo::orders
