#include "command/status_page.h"

namespace varlo::command {
namespace {

constexpr char kHead[] =
    "<html>\r\n<head><title>Varlo WebServer</title></head>\r\n<body>\r\n";
constexpr char kHeading[] = "VARLO WEBSERVER - v11";

}  // namespace

std::string PageOpening() {
  return std::string(kHead) + "<h1>" + kHeading + "</h1>\r\n";
}

std::string PageFooter(const MakerFooter& footer) {
  return "<hr>\r\n<p align=\"center\"><a href=\"" + footer.site +
         "\"><img src=\"/logo.jpg\" border=\"0\"></a><br>\r\n" + footer.phones +
         "<br>\r\n<a href=\"mailto:" + footer.email + "\">" + footer.email +
         "</a></p>\r\n</body>\r\n</html>\r\n";
}

std::string ActiveStatusPage(const MakerFooter& footer) {
  return PageOpening() +
         "O servidor est&aacute; ativo e aguardando "
         "solicita&ccedil;&otilde;es!<br>\r\n" +
         PageFooter(footer);
}

std::string LostConnectionStatusPage(const MakerFooter& footer) {
  return std::string(kHead) + "<h1><font color=\"#550000\">" + kHeading +
         "</font></h1>\r\n<font color=\"#AA0000\">O servidor est&aacute; "
         "tentando reiniciar pois perdeu a conex&atilde;o com o banco.  "
         "Verifique o que est&aacute; ocorrendo...</font><br>\r\n" +
         PageFooter(footer);
}

}  // namespace varlo::command
