// The three templates of the HTML bill: the bill page "conta_mestre", one
// product line "conta_detalhe", and the page of a service without product
// lines "sem_itens". Each is the lines of a list joined with CR LF after
// every line. Placeholders are words in capitals between braces
// ("{DETALHE}"), replaced without regard to case.
//
// The pages are ISO-8859-1 documents that refresh every 120 seconds; they
// need no script (the server's content policy forbids scripts): styles are
// inline and "Atualizar" is a link to the page itself.
#ifndef VARLO_ORDERS_BILL_TEMPLATES_H_
#define VARLO_ORDERS_BILL_TEMPLATES_H_

#include <string>

#include "command/status_page.h"

namespace varlo::orders {

// "conta_mestre": {DATAHORA}, {ATENDIMENTO}, {DETALHE}, {SECAO_TOTAIS},
// {PERMANENCIA}, {ATENDENTE}, {LOGOCLIENTE}.
std::string ContaMestreTemplate(const command::MakerFooter& footer);

// "conta_detalhe": {ITEM}, {PRODUTO}, {PRECO}, {QTD}, {PRECOTOTAL}.
std::string ContaDetalheTemplate();

// "sem_itens": {DATAHORA}, {ATENDIMENTO}, {LOGOCLIENTE}.
std::string SemItensTemplate(const command::MakerFooter& footer);

}  // namespace varlo::orders

#endif  // VARLO_ORDERS_BILL_TEMPLATES_H_
