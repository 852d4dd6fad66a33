/*
 * Checks the text DescribeRequest writes for the request log: CRLF-ended lines for the command,
 * remote address, document and user agent, a numbered Get List when there are parameters, and the
 * Url rebuilt on the given base. Requests come from Get, which fixes every piece but the target.
 * Tests either compare the whole text or search it for values that must not appear. MaskedItem is
 * also checked on its own.
 */
#include "server/request_description.h"

#include <gtest/gtest.h>

namespace varlo::server {

using command::MakeRequest;
using command::Request;
using command::RequestPieces;
using command::Secret;
namespace {

Request Get(const char* target) {
  return MakeRequest(
      RequestPieces{"GET", target, "10.0.0.7", "Mirtavo/2.0", "h", "", ""});
}

// With no parameters the Get List header and its items are left out, and the Url joins only the
// base and the document.
TEST(RequestDescriptionTest, DescribesARequestWithoutParameters) {
  EXPECT_EQ(
      DescribeRequest(Get("/hello"), Secret::kNone, "http://localhost:8682"),
      "Comando: GET\r\n"
      "Ip Remoto: 10.0.0.7\r\n"
      "Document: /hello\r\n"
      "User Agent: Mirtavo/2.0\r\n"
      "Url: http://localhost:8682/hello\r\n");
}

TEST(RequestDescriptionTest, ListsTheItemsAndRebuildsTheUrl) {
  // The '+' of the second item becomes a space in both the list and the Url. The item 'bare' has
  // no '=' and is kept as it stands, which shows the Url is built from the decoded items.
  EXPECT_EQ(DescribeRequest(Get("/pedidos.asp?u=1&a=7+8&bare"), Secret::kNone,
                            "http://localhost:8682"),
            "Comando: GET\r\n"
            "Ip Remoto: 10.0.0.7\r\n"
            "Document: /pedidos.asp\r\n"
            "User Agent: Mirtavo/2.0\r\n"
            "Get List: \r\n"
            "[1]=u=1\r\n"
            "[2]=a=7 8\r\n"
            "[3]=bare\r\n"
            "Url: http://localhost:8682/pedidos.asp?u=1&a=7 8&bare\r\n");
}

TEST(RequestDescriptionTest, MasksThePassword) {
  std::string text =
      DescribeRequest(Get("/auth.asp?u=joao&p=s3nha&f=1"),
                      Secret::kPasswordInItem2, "http://localhost:8682");
  EXPECT_EQ(text.find("s3nha"), std::string::npos);
  EXPECT_NE(text.find("[2]=p=***\r\n"), std::string::npos);
  EXPECT_NE(text.find("/auth.asp?u=joao&p=***&f=1\r\n"), std::string::npos);
  // A password sent without a name keeps the first character, which is not
  // part of the value.
  EXPECT_EQ(
      MaskedItem(Get("/auth.asp?joao&xs3nha"), 2, Secret::kPasswordInItem2),
      "x***");
  // Item 1 comes back unchanged even under kPasswordInItem2, since only the second item is masked.
  EXPECT_EQ(MaskedItem(Get("/auth.asp?a&"), 1, Secret::kPasswordInItem2), "a");
}

TEST(RequestDescriptionTest, MasksPackSecretsInEveryItemOfEveryRow) {
  // The same pack as the only item of a pack command, and as the second item
  // of a command that takes no pack at all: neither leaks a secret.
  const std::string pack =
      "%7B%22DataFieldList%22%3A%5B%7B%22Senha%22%3A%221234%22%2C"
      "%22CartaoNumero%22%3A4111111111111111%2C%22CartaoValidade%22%3A"
      "%2212%2F29%22%2C%22CartaoCS%22%3A%22987%22%2C%22Mesa%22%3A%227%22%7D"
      "%5D%7D";
  // The pack is placed as the only item of pack commands, after the items of auth.asp, and as the
  // second item of a command that takes no pack. Both Secret modes are tried on each target.
  for (const std::string& target :
       {"/pedi_json.asp?" + pack, "/pagamento.asp?" + pack,
        "/questionario_resposta.asp?" + pack, "/auth.asp?u=x&p=y&" + pack,
        "/nada?a=1&b=" + pack}) {
    SCOPED_TRACE(target);
    for (Secret secret : {Secret::kNone, Secret::kPasswordInItem2}) {
      const std::string text =
          DescribeRequest(Get(target.c_str()), secret, "http://localhost:8682");
      for (const char* leak : {"1234", "4111111111111111", "12/29", "987"}) {
        EXPECT_EQ(text.find(leak), std::string::npos) << leak << "\n" << text;
      }
      // Only under kNone is the decoded pack searched for its plain field and for the masked
      // Senha.
      if (secret == Secret::kNone) {
        EXPECT_NE(text.find("\"Mesa\":\"7\""), std::string::npos) << text;
        EXPECT_NE(text.find("\"Senha\":\"***\""), std::string::npos) << text;
      }
    }
  }
}

TEST(RequestDescriptionTest, ControlBytesOfTheRequestCannotForgeLines) {
  const Request request = MakeRequest(RequestPieces{
      "GET", "/nada%0D%0AComando:%20FALSO?v=a%0Ab%09c%7F&%00", "10.0.0.7",
      "agente\r\nIp Remoto: 1.2.3.4", "h", "", ""});
  const std::string text =
      DescribeRequest(request, Secret::kNone, "http://localhost:8682");
  // CR, LF, tab, DEL and NUL are written as percent escapes, so neither the target nor the agent
  // can start a line of its own. The printable '%20' is shown as a space.
  EXPECT_EQ(text,
            "Comando: GET\r\n"
            "Ip Remoto: 10.0.0.7\r\n"
            "Document: /nada%0D%0AComando: FALSO\r\n"
            "User Agent: agente%0D%0AIp Remoto: 1.2.3.4\r\n"
            "Get List: \r\n"
            "[1]=v=a%0Ab%09c%7F\r\n"
            "[2]=%00\r\n"
            "Url: http://localhost:8682/nada%0D%0AComando: FALSO"
            "?v=a%0Ab%09c%7F&%00\r\n");
}

}  // namespace
}  // namespace varlo::server
