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
  EXPECT_EQ(MaskedItem(Get("/auth.asp?a&"), 1, Secret::kPasswordInItem2), "a");
}

TEST(RequestDescriptionTest, MasksPackSecrets) {
  Request request = Get(
      "/pedi_json.asp?pack=%7B%22Senha%22%3A%221234%22%2C%22CartaoNumero%22%3A"
      "%224111111111111111%22%2C%22Mesa%22%3A%227%22%7D");
  std::string text =
      DescribeRequest(request, Secret::kPackInItem1, "http://localhost:8682");
  EXPECT_EQ(text.find("1234"), std::string::npos) << text;
  EXPECT_EQ(text.find("4111111111111111"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Mesa\":\"7\""), std::string::npos) << text;
  EXPECT_NE(text.find("[1]=pack={\"Senha\":\"***\""), std::string::npos)
      << text;
}

}  // namespace
}  // namespace varlo::server
