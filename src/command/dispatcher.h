// What the request frame knows of the commands: which item of a request holds
// a secret (for the request log), which requests may share one run, and how
// to run the command a request names. The command table provides them; the
// frame never sees a command.
//
// secret_of and run are called inside the request order.
#ifndef VARLO_COMMAND_DISPATCHER_H_
#define VARLO_COMMAND_DISPATCHER_H_

#include <functional>
#include <string>
#include <string_view>

#include "command/answer.h"
#include "command/command_context.h"
#include "command/request.h"

namespace varlo::command {

// Where a request runs once its turn in the request order comes.
enum class Lane {
  // On the main connection, inside the order: the next request waits until
  // it is done. Every command that writes (or is not known to only read).
  kWrite,
  // On a read connection, in a read-only transaction whose snapshot is taken
  // at the request's turn; the order moves on once the snapshot is taken.
  // Commands that only read the database and write no file.
  kRead,
  // Like kRead, but on a connection of the role that may only read and
  // cannot see secrets: query texts that the program did not write.
  kAdHoc,
};

struct Dispatcher {
  // The secret a request for this lower-cased document carries.
  std::function<Secret(std::string_view lower_document)> secret_of;
  // The key of a request whose command only reads and whose answer depends
  // on nothing but its arguments: requests with the same non-empty key that
  // wait next to each other may be answered from one run of the first. ""
  // for a request that must run on its own. Reads only the request; may be
  // called on any thread, outside the order. May be empty (nothing shared).
  std::function<std::string(std::string_view lower_document,
                            const Request& request)>
      share_key;
  // The lane of a request. Reads only the request; may be called on any
  // thread, outside the order. May be empty (everything is kWrite).
  std::function<Lane(std::string_view lower_document, const Request& request)>
      lane_of;
  // Runs the first command that applies to `ctx.request` (document already
  // lower-cased in `lower_document`) and leaves its answer in `answer`.
  // `*row` receives the number of the command that was running (0 for none)
  // before it runs, so that a failure can name it. Throws what the command
  // throws.
  std::function<void(std::string_view lower_document, CommandContext& ctx,
                     Answer& answer, int* row)>
      run;
};

// `dispatcher`, with each command's context completed by `complete` before
// the command runs: the program's settings and shared objects that the
// frame, which builds the context, does not know. `complete` runs inside
// the order, once per request.
inline Dispatcher CompletingContext(
    Dispatcher dispatcher, std::function<void(CommandContext&)> complete) {
  dispatcher.run = [run = std::move(dispatcher.run),
                    complete = std::move(complete)](
                       std::string_view lower_document, CommandContext& ctx,
                       Answer& answer, int* row) {
    complete(ctx);
    run(lower_document, ctx, answer, row);
  };
  return dispatcher;
}

}  // namespace varlo::command

#endif  // VARLO_COMMAND_DISPATCHER_H_
