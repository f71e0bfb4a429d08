#include "platform/CondVar.h"

#include <mutex>

namespace qel {

void CondVar::Wait(Mutex& mutex) {
  std::unique_lock lock(mutex.mutex_, std::adopt_lock);
  cv_.wait(lock);
  (void)lock.release();  // the caller's MutexLock still owns the mutex
}

bool CondVar::WaitUntil(Mutex& mutex, std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex.mutex_, std::adopt_lock);
  const bool notified = cv_.wait_until(lock, deadline) == std::cv_status::no_timeout;
  (void)lock.release();  // the caller's MutexLock still owns the mutex
  return notified;
}

}  // namespace qel
