// "/checkcomunicacao": the page a technician opens in a browser on the
// server machine to see that the server answers and to try the handhelds'
// loads and checks: links and small forms that call the other commands with
// typed values. The page runs no script.
//
// Pure functions; thread-safe.
#ifndef VARLO_FILES_LOAD_TEST_PAGE_H_
#define VARLO_FILES_LOAD_TEST_PAGE_H_

#include <string>

#include "command/answer.h"
#include "command/command_context.h"
#include "command/status_page.h"

namespace varlo::files {

// The load-test page: the status page's opening and line, the load links of
// the ordering app and of the stock-count app, seventeen GET forms whose
// inputs stand in the order their commands read them, the picture list
// links and the maker's footer.
std::string LoadTestPage(const command::MakerFooter& footer);

// "/checkcomunicacao": answers the load-test page when the request's Host
// header, trimmed, equals its remote address followed by ":" and the
// server's port (a browser on the server machine that addresses the server
// by the address it is seen from); otherwise the answer is untouched (the
// status page). Parameters are not read.
// REQUIRES: ctx.request is set.
void CheckComunicacao(command::CommandContext& ctx, command::Answer& answer);

}  // namespace varlo::files

#endif  // VARLO_FILES_LOAD_TEST_PAGE_H_
