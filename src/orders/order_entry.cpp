#include "orders/order_entry.h"

#include <array>
#include <filesystem>
#include <optional>
#include <set>
#include <vector>

#include "base/log.h"
#include "base/text.h"
#include "encoding/json_pack.h"
#include "encoding/json_writer.h"
#include "orders/order_history.h"
#include "orders/order_pack.h"
#include "orders/text_array.h"

namespace varlo::orders {
namespace {

// The queue's columns filled from the required members, in the order of
// OrderLine's members.
constexpr std::array<std::string_view, 9> kRequiredColumns = {
    "Remoto_PedidosID", "Unidade",     "Atendimento",
    "Vendedor",         "Produto",     "Qde",
    "Observacoes",      "Localização", "Cliente"};

// What a pack finds before it is written: its order number and the lines
// already received.
struct PackStart {
  int pedido = 0;
  std::set<std::string> received;  // identifiers, as the pack gives them
};

// One query for both: the order number of NextOrderNumber and the
// identifiers of `ids` found in the committed history (so that two lines of
// one pack with the same identifier are both written). Throws db::SqlError,
// e.g. when an identifier is not a GUID.
PackStart StartPack(db::Connection& conn, const std::vector<std::string>& ids) {
  const std::vector<db::Param> values(ids.begin(), ids.end());
  // A text that reads as a GUID holds no comma.
  const db::Result r = conn.Exec(
      "SELECT (" + std::string(kNextOrderNumberQuery) +
          "), (SELECT string_agg(i.id, ',') FROM unnest($1::text[]) AS i (id) "
          "WHERE EXISTS (SELECT 1 FROM dbo.\"Remoto_Pedidos_Historico\" rph "
          "WHERE rph.\"Remoto_PedidosID\" = i.id::uuid))",
      {TextArrayLiteral(values)});
  PackStart start;
  start.pedido = std::stoi(std::string(r.Text(0, 0)));
  std::string_view received = r.Text(0, 1);
  while (!received.empty()) {
    const std::size_t comma = received.find(',');
    start.received.emplace(received.substr(0, comma));
    if (comma == std::string_view::npos) break;
    received.remove_prefix(comma + 1);
  }
  return start;
}

void AppendMember(std::string_view name,
                  const std::optional<std::string>& value, std::string* out) {
  encoding::AppendPlainJsonString(name, out);
  *out += ':';
  if (value)
    encoding::AppendPlainJsonString(*value, out);
  else
    *out += "null";
}

// The lines as fn_PALM_GravarPedidos reads them: a JSON array of objects
// named by the queue's columns, each value a text or null, with the
// line's sub-items in "Itens".
std::string LinesDocument(const std::vector<const OrderLine*>& lines) {
  std::string out = "[";
  for (const OrderLine* line : lines) {
    if (out.size() > 1) out += ',';
    const std::string* required[] = {
        &line->unique_id,   &line->unidade,     &line->atendimento,
        &line->garcon,      &line->produto,     &line->quantidade,
        &line->observacoes, &line->localizacao, &line->cliente};
    out += '{';
    for (std::size_t c = 0; c < kRequiredColumns.size(); ++c) {
      if (c > 0) out += ',';
      AppendMember(kRequiredColumns[c], *required[c], &out);
    }
    for (std::size_t c = 0; c < kOptionalMembers.size(); ++c) {
      out += ',';
      AppendMember(kOptionalMembers[c], line->optional[c], &out);
    }
    out += ",\"Itens\":[";
    for (std::size_t i = 0; i < line->itens.size(); ++i) {
      const OrderItem& item = line->itens[i];
      out += i > 0 ? ",{" : "{";
      AppendMember("Produto", item.produto, &out);
      out += ',';
      AppendMember("Qtd", item.quantidade, &out);
      out += ',';
      AppendMember("Tipo", item.tipo, &out);
      out += '}';
    }
    out += "]}";
  }
  return out + "]";
}

// The database's own message: the first line of the error, without its
// severity ("ERROR:  ").
std::string DatabaseMessage(const db::SqlError& e) {
  std::string_view text = e.what();
  text = text.substr(0, text.find('\n'));
  for (std::string_view severity : {"ERROR:  ", "FATAL:  ", "PANIC:  "}) {
    if (text.substr(0, severity.size()) == severity) {
      text.remove_prefix(severity.size());
      break;
    }
  }
  return std::string(base::TrimBlanks(text));
}

// `message` with every card value of the pack written as "***": a value
// the database refuses is quoted in its message.
std::string MaskCardValues(std::string message, const OrderPack& pack) {
  for (const OrderLine& line : pack.lines) {
    for (std::size_t i = 0; i < kOptionalMembers.size(); ++i) {
      if (!IsCardMember(kOptionalMembers[i]) || !line.optional[i] ||
          line.optional[i]->empty())
        continue;
      message = base::ReplaceText(message, *line.optional[i], "***");
    }
  }
  return message;
}

void AnswerError(const db::SqlError& e, const OrderPack& pack,
                 command::Answer& answer) {
  const std::string message = MaskCardValues(DatabaseMessage(e), pack);
  LogLine("Pedido não gravado: " + message);
  answer.SetText("erro: " + message);
}

}  // namespace

void PediJson(command::CommandContext& ctx, const std::string& pack_text,
              command::Answer& answer) {
  const OrderPack pack = ReadOrderPack(pack_text);
  db::Connection& conn = ctx.Conn();
  // Only a pack of the standard layout has records, and it gets a number
  // even when it has none.
  PackStart start;
  if (pack.standard) {
    std::vector<std::string> ids;
    ids.reserve(pack.lines.size());
    for (const OrderLine& line : pack.lines) ids.push_back(line.unique_id);
    try {
      start = StartPack(conn, ids);
    } catch (const db::SqlError& e) {
      // Without the database the default answer stands, as when the order
      // number cannot be read.
      if (e.IsConnectionLoss()) throw;
      AnswerError(e, pack, answer);
      return;
    }
  }
  const int pedido = start.pedido;
  // Lines already in the history were written by an earlier copy of this
  // pack.
  std::vector<const OrderLine*> lines;
  for (const OrderLine& line : pack.lines)
    if (start.received.count(line.unique_id) == 0) lines.push_back(&line);

  encoding::WriteTraceLines(std::filesystem::current_path() / kOrderTraceFile,
                            OrderBatchTrace(lines, pedido));
  if (lines.empty()) {
    answer.SetText("ok");
    return;
  }
  try {
    // One statement outside any explicit transaction is a transaction of
    // its own: it is committed before its answer comes back, and on any
    // error nothing of it remains.
    conn.Exec("SELECT dbo.\"fn_PALM_GravarPedidos\"($1::json, $2::integer)",
              {LinesDocument(lines), db::P(pedido)});
  } catch (const db::SqlError& e) {
    // Nothing was written (or the session is gone, which rolls the
    // statement back on the server). A commit whose answer was lost may
    // have reached the database: the device sends the pack again and the
    // history keeps its lines from being written twice.
    AnswerError(e, pack, answer);
    return;
  }
  answer.SetText("ok");
}

}  // namespace varlo::orders
