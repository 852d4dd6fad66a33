#include "command/status_page.h"

#include <gtest/gtest.h>

namespace varlo::command {
namespace {

MakerFooter TestFooter() {
  MakerFooter footer;
  footer.site = "https://maker.example";
  footer.phones = "Fone: (11) 1111-1111";
  footer.email = "help@maker.example";
  return footer;
}

constexpr char kFooter[] =
    "<hr>\r\n"
    "<p align=\"center\"><a href=\"https://maker.example\"><img "
    "src=\"/logo.jpg\" border=\"0\"></a><br>\r\n"
    "Fone: (11) 1111-1111<br>\r\n"
    "<a href=\"mailto:help@maker.example\">help@maker.example</a></p>\r\n"
    "</body>\r\n"
    "</html>\r\n";

TEST(StatusPageTest, ActivePageBytes) {
  EXPECT_EQ(ActiveStatusPage(TestFooter()),
            std::string("<html>\r\n"
                        "<head><title>Varlo WebServer</title></head>\r\n"
                        "<body>\r\n"
                        "<h1>VARLO WEBSERVER - v11</h1>\r\n"
                        "O servidor est&aacute; ativo e aguardando "
                        "solicita&ccedil;&otilde;es!<br>\r\n") +
                kFooter);
}

TEST(StatusPageTest, LostConnectionPageBytes) {
  EXPECT_EQ(LostConnectionStatusPage(TestFooter()),
            std::string("<html>\r\n"
                        "<head><title>Varlo WebServer</title></head>\r\n"
                        "<body>\r\n"
                        "<h1><font color=\"#550000\">VARLO WEBSERVER - "
                        "v11</font></h1>\r\n"
                        "<font color=\"#AA0000\">O servidor est&aacute; "
                        "tentando reiniciar pois perdeu a conex&atilde;o com "
                        "o banco.  Verifique o que est&aacute; "
                        "ocorrendo...</font><br>\r\n") +
                kFooter);
}

TEST(StatusPageTest, PagesArePlainAscii) {
  // Entities keep the pages identical in every code page.
  for (const std::string& page : {ActiveStatusPage(MakerFooter()),
                                  LostConnectionStatusPage(MakerFooter())}) {
    for (char c : page) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
  }
}

}  // namespace
}  // namespace varlo::command
