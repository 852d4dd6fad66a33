// The table board of a unit for the handheld: which tables are free, which
// are open and for how long, which carry the check-in mark and which had
// their bill printed. Every command answers the grid envelope
// "AtendimentosPosicao_DataSet" (Windows-1252 bytes) of one query.
//
// Board of all tables (the first two), columns in this order:
//   Atendimento, CheckIn "S"/"N", Aberto "S"/"N", ContaImpressa "S"/"N",
//   Minutos (minutes since the opening, minute boundaries crossed; 0 when
//   free), Data "dd/mm/yyyy" and Hora "hh:mi:ss" of the opening ("*" when
//   free), Disponivel "S"/"N" (free for seating).
// Board of open tables (the last two), columns in this order:
//   Unidade, Atendimento, CheckIn "True"/"False", Aberto "True",
//   ContaImpressa "1"/"0", Minutos (since the bill was printed, or since the
//   opening while it is not), Data, Hora, Disponivel "False".
//
// The command table runs each query with the unit and first empties the
// answer, so a database error leaves the empty text; a missing connection
// leaves the default answer. Pure functions; thread-safe.
#ifndef VARLO_REPORTS_TABLE_BOARD_H_
#define VARLO_REPORTS_TABLE_BOARD_H_

#include <string>

namespace varlo::reports {

// The boards, each a row of the command table answering the grid envelope
// "AtendimentosPosicao_DataSet" of its query.
enum class TableBoard {
  // "/atendimentosposicao.asp?unit": every table of the unit by number.
  kByNumber,
  // "/atendimentosdisponibilidade.asp?unit": every table of the unit in the
  // order a host seats guests: free tables, then open tables whose bill was
  // printed, then the other open tables; the longest open first in each.
  kSeatingOrder,
  // "/atendimentosdisponibilidade2.asp?unit": the open tables of the unit,
  // those with a printed bill first (oldest bill first), then the others by
  // opening time, oldest first.
  kOpen,
  // "/atendimentosdisponibilidade3.asp?unit": as kOpen, only the tables
  // that are closing (a closing product, such as a dessert or a coffee, was
  // ordered).
  kClosing,
};

// The query of `board`; its parameter $1 is the unit's integer in decimal.
std::string TableBoardSql(TableBoard board);

}  // namespace varlo::reports

#endif  // VARLO_REPORTS_TABLE_BOARD_H_
