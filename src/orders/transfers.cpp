#include "orders/transfers.h"

#include <optional>
#include <vector>

#include "command/pack_trace.h"
#include "encoding/answer_shapes.h"
#include "encoding/json_pack.h"
#include "encoding/value_text.h"
#include "orders/order_history.h"
#include "orders/pack_integers.h"
#include "orders/service_checks.h"
#include "orders/service_request.h"
#include "orders/sql_batch.h"

namespace varlo::orders {
namespace {

using encoding::JsonValue;

constexpr std::string_view kOk = "ok";

// The head of a transfer or exclusion record: what its check reads.
struct Pedido {
  std::string unique_id;
  int unidade = 0;
  int atendimento = 0;
  int destino = 0;
};

// The member, which must be an array. Throws JsonError when it is absent or
// of another kind.
std::span<const JsonValue> RequiredArray(const JsonValue& record,
                                         std::string_view member) {
  const JsonValue* v = record.Find(member);
  if (v == nullptr || !v->is_array()) {
    throw encoding::JsonError("pack member \"" + std::string(member) +
                              "\" is not an array");
  }
  return v->elements();
}

// The quantity of a product element, "." as decimal separator; absent when
// neither "Quantidade" nor "quantidade" holds one. The capitalised member,
// a number, wins over the lower-case one, taken in its text form.
std::optional<std::string> Quantidade(const JsonValue& produto) {
  std::string text;
  if (encoding::PackNonZero(produto, "Quantidade")) {
    text = encoding::FloatText(encoding::PackFloat(produto, "Quantidade"), ',');
  } else if (encoding::PackNonZero(produto, "quantidade")) {
    text = encoding::PackScalarText(produto, "quantidade");
  } else {
    return std::nullopt;
  }
  for (char& c : text) {
    if (c == ',') c = '.';
  }
  return text;
}

// An optional member read only when it holds a text other than "" (a
// number there fails the read, as any text accessor would); 0 otherwise.
int FilledInt(db::Connection& conn, const JsonValue& record,
              std::string_view member) {
  return encoding::PackFilled(record, member)
             ? PackInteger(conn, {record, member})
             : 0;
}

// The "Id" of each element, in order.
std::vector<int> ElementIds(db::Connection& conn,
                            std::span<const JsonValue> elements) {
  std::vector<IntegerMember> ids;
  ids.reserve(elements.size());
  for (const JsonValue& e : elements) ids.push_back({e, "Id"});
  return PackIntegers(conn, ids);
}

// Appends the order rows of one record: one per element of "PedidosID", or
// one for "PedidoID" when there is none. The first row carries the record's
// identifier; each following one the identifier so far followed by the
// position of the element before it ("…", "…1", "…12"). The column keeps
// the first 36 characters, so every row of the record carries the same
// GUID.
void AddOrderRows(db::Connection& conn, SqlBatch& batch,
                  const JsonValue& record, const Pedido& p, int tipo,
                  int usuario, int pedido_id, bool imprimir) {
  using V = BatchValue;
  const auto add = [&](const std::string& id, int pedido) {
    batch.Add(
        "INSERT INTO dbo.\"Remoto_Pedidos\" (\"Remoto_PedidosID\", "
        "\"DataDaInclusão\", \"Status\", \"Tipo\", \"Atendimento\", "
        "\"AtendimentoDestino\", \"Unidade\", \"Vendedor\", \"Cliente\", "
        "\"Pedido\", \"ImprimirTransferencia\") VALUES (dbo.\"fn_PALM_Guid\"($1), "
        "LOCALTIMESTAMP, 0, $2, $3, $4, $5, $6, 0, $7, $8)",
        {V::Text(id), V::Number(tipo), V::Number(p.atendimento),
         V::Number(p.destino), V::Number(p.unidade), V::Number(usuario),
         V::Number(pedido), V::Flag(imprimir)});
  };
  const std::span<const JsonValue> pedidos = RequiredArray(record, "PedidosID");
  if (pedidos.empty()) {
    add(p.unique_id, pedido_id);
    return;
  }
  const std::vector<int> ids = ElementIds(conn, pedidos);
  std::string id = p.unique_id;
  for (std::size_t i = 0; i < pedidos.size(); ++i) {
    if (i > 0) id += std::to_string(i);
    add(id, ids[i]);
  }
}

void AddProductRows(db::Connection& conn, SqlBatch& batch,
                    const JsonValue& record, const Pedido& p, int tipo) {
  using V = BatchValue;
  const std::span<const JsonValue> produtos =
      RequiredArray(record, "PedidoProdutosID");
  const std::vector<int> ids = ElementIds(conn, produtos);
  for (std::size_t i = 0; i < produtos.size(); ++i) {
    const JsonValue& produto = produtos[i];
    std::optional<std::string> quantidade = Quantidade(produto);
    batch.Add(
        "INSERT INTO dbo.\"Remoto_Pedidos_Itens\" (\"Remoto_PedidosID\", "
        "\"Produto\", \"Tipo\", \"Qtd\", \"Observacao\") "
        "VALUES ($1, $2, $3, dbo.\"fn_PALM_Decimal\"($4), $5)",
        {V::Text(p.unique_id), V::Number(ids[i]), V::Number(tipo),
         V::Number(std::move(quantidade)),
         V::Text(encoding::PackFilledText(produto, "observacao"))});
  }
}

}  // namespace

std::string AtendimentoCheckModalidades(db::Connection& conn, int unidade,
                                        int origem, int destino) {
  const db::Result r = conn.Exec(
      "SELECT \"Mensagem\" FROM dbo.\"fn_PALM_Atendimento_CheckModalidades\"("
      "$1::integer, $2::integer, $3::integer)",
      {db::P(unidade), db::P(origem), db::P(destino)});
  return r.Rows() > 0 ? std::string(r.Text(0, 0)) : std::string();
}

std::string ChecarTransferencia(db::Connection& conn, int unidade, int origem,
                                int destino, int tipo) {
  const auto bloqueado = [&](int atendimento) {
    return AtendimentoCheckStatus(conn, unidade, atendimento)
               .find("bloqueado") != std::string::npos;
  };
  if (!AtendimentoExiste(conn, unidade, origem)) {
    return "Informe um atendimento existente";
  }
  if (tipo == kTransferirItens) {
    if (!AtendimentoExiste(conn, unidade, destino)) {
      return "Informe um atendimento destino existente";
    }
    if (bloqueado(destino)) return "Atendimento destino esta bloqueado.";
  }
  if (bloqueado(origem)) return "Atendimento bloqueado.";
  std::string modalidade =
      AtendimentoCheckModalidades(conn, unidade, origem, destino);
  if (modalidade.find("transferir") != std::string::npos) return modalidade;
  return std::string(kOk);
}

void TransferirItens(command::CommandContext& ctx, const std::string& pack,
                     int tipo, command::Answer& answer) {
  db::Connection& conn = ctx.Conn();
  command::WritePackTrace(pack);
  const JsonValue root = encoding::ReadJsonPack(pack);
  SqlBatch batch;
  for (const JsonValue& record : encoding::PackRecords(root)) {
    Pedido p;
    p.unique_id = encoding::PackScalarText(record, "UniqueID");
    {
      const IntegerMember head[] = {{record, "Unidade"},
                                    {record, "Atendimento"}};
      const std::vector<int> v = PackIntegers(conn, head);
      p.unidade = v[0];
      p.atendimento = v[1];
      p.destino = FilledInt(conn, record, "AtendimentoDestino");
    }
    const std::string verdict =
        ChecarTransferencia(conn, p.unidade, p.atendimento, p.destino, tipo);
    if (verdict != kOk) {
      answer.SetText(encoding::ResultAnswer(false, verdict));
      return;
    }
    const int usuario = PackInteger(conn, {record, "Usuario"});
    const int pedido_id = FilledInt(conn, record, "PedidoID");
    const bool imprimir = encoding::PackBool(record, "Imprimir");
    if (OrderAlreadyReceived(conn, p.unique_id)) continue;
    AddOrderRows(conn, batch, record, p, tipo, usuario, pedido_id, imprimir);
    AddProductRows(conn, batch, record, p, tipo);
  }
  batch.WriteTrace(std::string(kOrderBatchTraceFile));
  RunAndAnswer(conn, batch,
               tipo == kTransferirItens ? "Transferência" : "Exclusão",
               "Concluido com sucesso.", answer);
}

void TransferirAtendimento(command::CommandContext& ctx, int unidade,
                           int garcon, int origem, int destino,
                           command::Answer& answer) {
  answer.SetText(encoding::StatusMsgAnswer("2", "Erro na consulta"));
  db::Connection& conn = ctx.Conn();
  if (!AtendimentoAberto(conn, unidade, origem)) {
    answer.SetText(
        encoding::StatusMsgAnswer("1", "O atendimento ainda não foi aberto"));
    return;
  }
  QueueServiceRequest(conn, unidade, origem, garcon, destino);
  answer.SetText(
      encoding::StatusMsgAnswer("0", "Solicitação de tranferência efetuada"));
}

}  // namespace varlo::orders
