#include "orders/order_entry.h"

#include <array>
#include <optional>
#include <set>
#include <vector>

#include "base/counters.h"
#include "base/integer_text.h"
#include "base/log.h"
#include "base/text.h"
#include "base/variant.h"
#include "command/pack_trace.h"
#include "encoding/json_writer.h"
#include "orders/order_history.h"
#include "orders/order_pack.h"
#include "orders/sql_batch.h"

namespace varlo::orders {
namespace {

// Where the program log's lines of this command say they come from.
constexpr std::string_view kWhere = "Pedido /pedi_json.asp: ";

// The queue's columns filled from the required members, in the order of
// OrderLine's members.
constexpr std::array<std::string_view, 9> kRequiredColumns = {
    "Remoto_PedidosID", "Unidade",     "Atendimento",
    "Vendedor",         "Produto",     "Qde",
    "Observacoes",      "Localização", "Cliente"};

// The identifiers of a text that joins them with "," (a text that reads as
// a GUID holds no comma).
std::set<std::string> Identifiers(std::string_view joined) {
  std::set<std::string> ids;
  while (!joined.empty()) {
    const std::size_t comma = joined.find(',');
    ids.emplace(joined.substr(0, comma));
    if (comma == std::string_view::npos) break;
    joined.remove_prefix(comma + 1);
  }
  return ids;
}

void AppendMember(std::string_view name, std::string_view value,
                  std::string* out) {
  encoding::AppendPlainJsonString(name, out);
  *out += ':';
  encoding::AppendPlainJsonString(value, out);
}

// The lines as fn_PALM_GravarPedidos reads them: a JSON array of objects
// named by the queue's columns, each value a text (an optional member
// without a value is left out: the function reads it as NULL), with the
// line's sub-items in "Itens".
std::string LinesDocument(const std::vector<const OrderLine*>& lines) {
  std::string out = "[";
  out.reserve(lines.size() * 400);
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
      if (!line->optional[c]) continue;
      out += ',';
      AppendMember(kOptionalMembers[c], *line->optional[c], &out);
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
  LogLine(std::string(kWhere) + "não gravado: " + message);
  answer.SetText("erro: " + message);
}

// The trace of a batch: the lines not yet received with the pack's number.
// Written after the batch has run, when both are known; a trace that cannot
// be written then changes no answer (the pack is committed or not), and is
// logged.
void WriteTrace(const std::vector<const OrderLine*>& lines,
                std::optional<int> pedido) {
  try {
    command::WriteTraceLines(kOrderTraceFile, OrderBatchTrace(lines, pedido));
  } catch (const std::exception& e) {
    LogLine(std::string(kWhere) + e.what());
  }
}

// The number a pack refused by the database would have had; nullopt when
// it cannot be read either.
std::optional<int> NumberOfRefusedPack(db::Connection& conn) {
  try {
    return NextOrderNumber(conn);
  } catch (const db::SqlError& e) {
    LogLine(std::string(kWhere) +
            "número do pedido não lido: " + OneLine(e.what()));
    return std::nullopt;
  }
}

// The pack's number in the answer of fn_PALM_GravarPedidos, which has
// already committed; nullopt, logged, when the answer lacks it.
std::optional<int> PackNumber(const db::Result& written) {
  if (written.Rows() == 0) {
    LogLine(std::string(kWhere) +
            "gravado sem o número do pedido: o banco não devolveu nenhuma "
            "linha");
    return std::nullopt;
  }
  const std::optional<int> pedido =
      written.IsNull(0, 0) ? std::nullopt
                           : base::ParseInt(written.Text(0, 0));
  if (!pedido) {
    LogLine(std::string(kWhere) +
            "gravado sem o número do pedido: o banco devolveu \"" +
            std::string(written.IsNull(0, 0) ? "NULL" : written.Text(0, 0)) +
            "\"");
  }
  return pedido;
}

}  // namespace

void PediJson(command::CommandContext& ctx, const std::string& pack_text,
              command::Answer& answer) {
  command::WritePackTrace(pack_text);
  const OrderPack pack = ReadOrderPack(pack_text);
  std::vector<const OrderLine*> lines;
  lines.reserve(pack.lines.size());
  for (const OrderLine& line : pack.lines) lines.push_back(&line);
  // Only a pack of the standard layout has records, and it gets a number
  // even when it has none.
  if (!pack.standard) {
    WriteTrace(lines, std::nullopt);
    answer.SetText("ok");
    return;
  }
  db::Connection& conn = ctx.Conn();
  db::Result written;
  try {
    // One statement outside any explicit transaction is a transaction of
    // its own: it is committed before its answer comes back, and on any
    // error nothing of it remains. It reads the pack's number and the lines
    // already received itself.
    static const db::Statement kGravar(
        "SELECT \"Pedido\", \"Recebidas\" FROM "
        "dbo.\"fn_PALM_GravarPedidos\"($1::json)");
    written = conn.Exec(kGravar, {LinesDocument(lines)});
  } catch (const db::SqlError& e) {
    // Nothing was written (or the session is gone, which rolls the
    // statement back on the server). A commit whose answer was lost may
    // have reached the database: the device sends the pack again and the
    // history keeps its lines from being written twice.
    if (e.IsConnectionLoss()) {
      // Without the database the default answer stands, and the number the
      // pack would have had cannot be known.
      WriteTrace(lines, std::nullopt);
      throw;
    }
    // A refused pack wrote nothing: its number is the next one still.
    WriteTrace(lines, NumberOfRefusedPack(conn));
    AnswerError(e, pack, answer);
    return;
  }
  // The pack is committed whatever its answer says: an answer without the
  // pack's number is noted for the operator, and the device is told "ok" all
  // the same (a pack sent again would be skipped anyway).
  const std::optional<int> pedido = PackNumber(written);
  // Lines already in the history were written by an earlier copy of this
  // pack; without an answer row every line counts as new.
  const std::set<std::string> received = written.Rows() > 0
                                             ? Identifiers(written.Text(0, 1))
                                             : std::set<std::string>();
  std::vector<const OrderLine*> new_lines;
  for (const OrderLine* line : lines)
    if (received.count(line->unique_id) == 0) new_lines.push_back(line);
  WriteTrace(new_lines, pedido);
  // Counted for the operator's metrics when this copy wrote lines.
  if (!new_lines.empty()) base::OrdersWritten().Add();
  answer.SetText("ok");
}

}  // namespace varlo::orders
