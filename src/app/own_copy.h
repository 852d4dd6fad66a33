// Starting a new copy of a program with a password that must not be seen by
// others: the password travels over a pipe the new program inherits, never
// on its command line or in its environment.
//
// Thread-safe.
#ifndef VARLO_APP_OWN_COPY_H_
#define VARLO_APP_OWN_COPY_H_

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace varlo::app {

// Starts `executable` with argv[0] `program_name`, then `args`, then
// "--password-fd=3"; descriptor 3 of the new program is the read end of a
// pipe holding `password` (at most 4096 bytes) followed by its end. The new
// program inherits standard input, output and error, the current folder and
// the environment, and no other descriptor of this process (listening
// sockets and locks stay here). Returns its process id; the caller may wait
// for it or leave it. Throws std::system_error when the pipe or the process
// cannot be made. A program that cannot be executed ends with status 127.
pid_t StartWithPassword(const std::filesystem::path& executable,
                        const std::string& program_name,
                        const std::vector<std::string>& args,
                        std::string_view password);

}  // namespace varlo::app

#endif  // VARLO_APP_OWN_COPY_H_
