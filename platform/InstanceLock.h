#pragma once

#include <string>

namespace qel {

// An exclusive lock on a file named after a lock name, in place of the original platform's
// named mutex: while one InstanceLock holds it, every other attempt (from any process, or
// another InstanceLock of this one) finds it held. The kernel releases it when the holding
// process ends, however it ends, so a killed holder never blocks the next start. The lock
// file stays in its folder. Owned by one thread; not shared.
class InstanceLock {
 public:
  enum class Outcome { kLocked, kHeldElsewhere, kFailed };

  InstanceLock() = default;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  // Releases the lock when held.
  ~InstanceLock();

  // Opens (creating it, mode 0600) the lock file of name in folder and tries to lock it
  // without waiting. kHeldElsewhere: another holder has it. kFailed: the file could not be
  // opened or locked for another reason (not a regular file, a symbolic link, no access,
  // ...), described by LastErrorText. An object already holding a lock releases it first.
  [[nodiscard]] Outcome Acquire(const std::string& folder, const std::string& name);
  void Release();
  bool IsHeld() const { return descriptor_ >= 0; }

  // After kFailed: a text naming the lock file and the fault.
  const std::string& LastErrorText() const { return last_error_text_; }

  // The file name used for a lock name: every character other than letters, digits, '.',
  // '-' and '_' becomes '_', then ".lock".
  static std::string FileNameFor(const std::string& name);

 private:
  int descriptor_ = -1;
  std::string last_error_text_;
};

}  // namespace qel
