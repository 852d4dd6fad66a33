// Process-wide flags set at start-up and read by commands. Thread-safe.
#ifndef VARLO_DATABASE_PROCESS_FLAGS_H_
#define VARLO_DATABASE_PROCESS_FLAGS_H_

namespace varlo::db {

// True when the database holds the price function fn_GetPrecoDeVenda; set by
// the start-up check, read by the load sets and catalogue commands.
bool PriceFunctionAvailable();
void SetPriceFunctionAvailable(bool available);

}  // namespace varlo::db

#endif  // VARLO_DATABASE_PROCESS_FLAGS_H_
