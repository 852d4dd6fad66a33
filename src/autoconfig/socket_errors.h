// The Portuguese texts the auto-configuration socket reports for network
// errors. The texts are kept per Windows socket error code (10004 "WSAEINTR"
// to 11004 "WSANO_DATA"), as the operator and the handheld's documentation
// know them; Linux error numbers are first turned into those codes.
//
// Pure functions; thread-safe.
#ifndef VARLO_AUTOCONFIG_SOCKET_ERRORS_H_
#define VARLO_AUTOCONFIG_SOCKET_ERRORS_H_

#include <string>

namespace varlo::autoconfig {

// The text of a Windows socket error code ("permissão negada" for 10013);
// "não é um erro no WinSock." for any code without a text.
std::string SocketErrorText(int code);

// The Windows socket error code of a Linux errno value (EACCES gives 10013,
// ENETUNREACH 10051); the errno value itself when it has none, which
// SocketErrorText then reads as no socket error.
int SocketErrorCode(int errno_value);

}  // namespace varlo::autoconfig

#endif  // VARLO_AUTOCONFIG_SOCKET_ERRORS_H_
