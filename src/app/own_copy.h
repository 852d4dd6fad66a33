// Replacing the running program with a new image of itself, in place: the
// process keeps its id, so a supervisor that tracks it (systemd, a
// container runtime, a test harness) sees the same process go on. A
// password for the new image travels over a pipe it inherits, never on its
// command line or in its environment.
//
// Thread-safe; the other threads of the process end with the exec.
#ifndef VARLO_APP_OWN_COPY_H_
#define VARLO_APP_OWN_COPY_H_

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace varlo::app {

// Executes `executable` in this process with argv[0] `program_name`, then
// `args`, then "--password-fd=N": descriptor N of the new image is the read
// end of a pipe holding `password` (at most 4096 bytes) followed by its end.
// The new image keeps standard input, output and error, the current folder,
// the environment and the process id; every other descriptor (listening
// sockets, the instance lock, the database socket, open files) is marked
// close-on-exec first and so is closed by the exec, whoever opened it.
// Buffered standard output is flushed. Does not return on success. Throws
// std::system_error when the pipe cannot be made or the exec fails; the
// process then goes on as before, less the pipe (its descriptors stay
// marked close-on-exec).
[[noreturn]] void ExecWithPassword(const std::filesystem::path& executable,
                                   const std::string& program_name,
                                   const std::vector<std::string>& args,
                                   std::string_view password);

// Marks every descriptor from 3 up close-on-exec. Throws std::system_error
// when they cannot be listed.
void MarkDescriptorsCloseOnExec();

}  // namespace varlo::app

#endif  // VARLO_APP_OWN_COPY_H_
