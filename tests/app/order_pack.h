// Order packs as a handheld posts them to "/pedi_json.asp", for the tests
// that run the program under a service manager or across a database
// failover.
#ifndef VARLO_TESTS_APP_ORDER_PACK_H_
#define VARLO_TESTS_APP_ORDER_PACK_H_

#include <cstdio>
#include <stdexcept>
#include <string>

#include "base/text.h"
#include "console/loopback_http.h"

namespace varlo::app {

// The line identifier ("UniqueID", a GUID) of pack `number` of device
// `device`: its last twelve digits are the device and the number.
inline std::string PackLineId(int device, int number) {
  char id[48];
  std::snprintf(id, sizeof id, "5c0d7e2b-91a4-4f3c-8e6d-%02d%010d", device,
                number);
  return id;
}

// The pack body, percent-encoded: one line of product 101 for table
// `table` of unit 1, waiter 11.
inline std::string OrderPackBody(const std::string& line_id, int table) {
  return base::PercentEncode(
      "{\"DataSetName\":\"Pedidos_DataSet\",\"DataSetCount\":1,"
      "\"DataFieldList\":[{\"UniqueID\":\"" +
      line_id + "\",\"Unidade\":\"1\",\"Atendimento\":\"" +
      std::to_string(table) +
      "\",\"Garcon\":\"11\",\"Produto\":\"101\",\"Quantidade\":\"1\","
      "\"Observacoes\":\"\",\"Localizacao\":\"0\",\"Cliente\":\"0\","
      "\"Itens\":[]}]}");
}

// The server's answer to the pack: "ok" once it is written; "" when no
// answer came (nothing listened, the connection broke).
inline std::string SendOrderPack(unsigned short port,
                                 const std::string& line_id, int table) {
  try {
    return varlo::testing::SendHttp(port, "POST", "/pedi_json.asp",
                                    OrderPackBody(line_id, table))
        .body;
  } catch (const std::exception&) {
    return "";
  }
}

}  // namespace varlo::app

#endif  // VARLO_TESTS_APP_ORDER_PACK_H_
