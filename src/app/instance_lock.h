// One running copy of the program per program folder: an exclusive lock on
// the file "VarloWebServerAndroid.lock" in that folder, held for the life of
// the process and released by the system when the process ends, however it
// ends. Copies with other program folders run side by side.
//
// Thread-safety: an InstanceLock is owned by one thread.
#ifndef VARLO_APP_INSTANCE_LOCK_H_
#define VARLO_APP_INSTANCE_LOCK_H_

#include <filesystem>
#include <optional>

namespace varlo::app {

inline constexpr char kInstanceLockFile[] = "VarloWebServerAndroid.lock";
inline constexpr char kAlreadyRunningMessage[] =
    "O programa VarloWebServerAndroid já está aberto e não permite duas "
    "instâncias!.";

class InstanceLock {
 public:
  // Takes the lock of `folder`. Returns std::nullopt when another copy holds
  // it. Throws std::runtime_error naming the lock file when it cannot be
  // created or locked for another reason (a missing folder, no permission).
  // The lock is not handed to programs this process starts.
  static std::optional<InstanceLock> TryAcquire(
      const std::filesystem::path& folder);

  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  // Releases the lock.
  ~InstanceLock();

 private:
  explicit InstanceLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace varlo::app

#endif  // VARLO_APP_INSTANCE_LOCK_H_
