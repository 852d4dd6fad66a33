// The two status pages, the default answer of every request: the active page
// and the page shown while the database connection is lost. Both end with the
// maker's footer, which the load-test page shares.
//
// Pure functions; thread-safe.
#ifndef VARLO_COMMAND_STATUS_PAGE_H_
#define VARLO_COMMAND_STATUS_PAGE_H_

#include <string>

namespace varlo::command {

// The maker's data in the footer: the one place that holds it.
struct MakerFooter {
  std::string site = "https://www.varlo.com.br";
  std::string phones = "Fone: (11) 4003-8682 / (11) 98682-8682";
  std::string email = "suporte@varlo.com.br";
};

// "<html>...<title>Varlo WebServer</title>...<h1>VARLO WEBSERVER - v11</h1>"
// and its line break: the opening every page of the server shares.
std::string PageOpening();

// The horizontal rule, the centred footer paragraph (the logo "/logo.jpg" as
// a link to the maker's site, the phones, the support e-mail as a mail link)
// and the closing of the document.
std::string PageFooter(const MakerFooter& footer);

// "O servidor está ativo e aguardando solicitações!", as a page.
std::string ActiveStatusPage(const MakerFooter& footer);

// The page shown while the database connection is lost (heading in dark red,
// the notice in red).
std::string LostConnectionStatusPage(const MakerFooter& footer);

}  // namespace varlo::command

#endif  // VARLO_COMMAND_STATUS_PAGE_H_
