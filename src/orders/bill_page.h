// The HTML bill "/conta_web.html": a small page for a phone browser with
// the product lines of a service, its totals, the time at the table, the
// waiters and the customer's logo, refreshing itself every two minutes.
//
// Not thread-safe: runs inside the request order (it reads System.ini of
// the current folder).
#ifndef VARLO_ORDERS_BILL_PAGE_H_
#define VARLO_ORDERS_BILL_PAGE_H_

#include <string>

#include "command/answer.h"
#include "command/command_context.h"
#include "encoding/money.h"

namespace varlo::orders {

// "/conta_web.html?u=<unit>&a=<service>": the bill page "conta_mestre" of
// the service, or "sem_itens" (with the server's current time) when it has
// no product line; the customer's logo from section "LogoCliente" of
// System.ini in the current folder. The unit and the service come as
// decimal integer texts. The answer is emptied first: a database error
// leaves it empty (the error is thrown, db::SqlError).
void ContaWeb(command::CommandContext& ctx, const std::string& unidade,
              const std::string& atendimento, command::Answer& answer);

// The time at the table as the bill writes it: "1 dia e 5 minutos",
// "2 dias, 3 horas e 1 minuto"; seconds are not shown; "" under a minute.
std::string PermanenceText(int dias, int horas, int minutos);

// The totals of a bill.
struct BillTotals {
  encoding::Money subtotal;
  encoding::Money taxa;
  encoding::Money total;
  encoding::Money adiantamento;
  encoding::Money desconto;
  encoding::Money total_a_pagar;
};

// The totals section: the lines the totals call for ("Subtotal" when
// something changes the amount to pay, the charge, "Total de Pedidos" when
// a charge, advance or discount changes it, the advance, the discount, and
// "Total a Pagar", or "Troco a Receber" when nothing is left to pay), each
// starting with four tabs and ending with a blank and CR LF, with the
// values put in ("12,50"; the amount to pay without its sign).
std::string TotalsSection(const BillTotals& totals);

// A value with `decimals` decimals and a decimal comma, without grouping
// ("1234,50"). REQUIRES: 0 <= decimals <= 4.
std::string DecimalsText(encoding::Money value, int decimals);

// The customer's logo settings of System.ini, section "LogoCliente".
struct CustomerLogo {
  std::string arquivo;          // "Arquivo": the picture, as the page names it
  std::string altura_pixels;    // "AlturaPixels"
  std::string largura_pixels;   // "LarguraPixels"
  std::string direcionar_para;  // "DirecionarPara": the link's address
};

// The paragraph that shows the logo (a link when the logo has an address,
// which gets "http://" unless it starts with "http"); "" when there is no
// logo (no "Arquivo", or no file of that name from the current folder).
// Setting values are written as HTML attribute text.
std::string LogoParagraph(const CustomerLogo& logo);

}  // namespace varlo::orders

#endif  // VARLO_ORDERS_BILL_PAGE_H_
