// Order entry from a pack: "/pedi_json.asp" writes the order lines of one
// pack into the queue the point-of-sale system takes orders from
// ("Remoto_Pedidos", "Tipo" 0), with their sub-items
// ("Remoto_Pedidos_Itens") and one history row each
// ("Remoto_Pedidos_Historico"), all in one transaction.
//
// "ok" means the whole pack is committed; any other answer means none of it
// is, and the device may send the pack again: lines already in the history
// are skipped, so a pack sent twice is written once.
//
// Not thread-safe: runs inside the request order.
#ifndef VARLO_ORDERS_ORDER_ENTRY_H_
#define VARLO_ORDERS_ORDER_ENTRY_H_

#include <string>

#include "command/answer.h"
#include "command/command_context.h"

namespace varlo::orders {

// The trace of the last batch, in the current folder.
inline constexpr char kOrderTraceFile[] = "pedi_pack.txt";

// "/pedi_json.asp?<pack>": the pack is the whole parameter item.
// - Answers "ok" when the lines not yet received were committed, or when
//   there was nothing to write (no records, a root without the standard
//   layout, every line already received). A committed pack whose answer
//   from the database lacks its number is answered "ok" too; the anomaly
//   is logged and the batch trace shows the number as NULL.
// - Answers "erro: " and the database's message when nothing was written
//   because the database refused the batch (a text that is not a value of
//   its column's type, a blank one being 0 for numbers; a "UniqueID" that
//   is not a GUID); card values are masked in the message. The failure is
//   logged.
// - Throws (leaving the status page) when the pack trace "json_pack.txt",
//   written first, cannot be written, when the pack cannot be read (see
//   ReadOrderPack), or when the database cannot be reached; nothing is
//   written then either.
// The batch trace kOrderTraceFile is written once the batch has run (the
// lines not yet received, with the pack's number, also when the database
// refused the pack: the number it would have had); a failure to write it
// is logged and changes no answer.
void PediJson(command::CommandContext& ctx, const std::string& pack,
              command::Answer& answer);

}  // namespace varlo::orders

#endif  // VARLO_ORDERS_ORDER_ENTRY_H_
