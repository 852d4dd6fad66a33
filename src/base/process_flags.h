// Process-wide flags set at start-up and read by commands. Thread-safe.
#ifndef VARLO_BASE_PROCESS_FLAGS_H_
#define VARLO_BASE_PROCESS_FLAGS_H_

namespace varlo::base {

// True when the database holds the price function fn_GetPrecoDeVenda; set by
// the start-up check, read by the load sets and catalogue commands.
bool PriceFunctionAvailable();
void SetPriceFunctionAvailable(bool available);

// The restart count: the number the "/T:" option carried, plus one when the
// data module read it (0 for a copy started without the option). The restart
// routine passes this number plus one to the copy it starts.
int RestartCount();
void SetRestartCount(int count);

// True once the connection watch has found the connection lost and started
// the restart; while set, the watch probes no more.
bool RestartInProgress();
void SetRestartInProgress(bool in_progress);
// Sets the flag and returns true when it was not set before (exactly one
// caller wins).
bool BeginRestart();

}  // namespace varlo::base

#endif  // VARLO_BASE_PROCESS_FLAGS_H_
