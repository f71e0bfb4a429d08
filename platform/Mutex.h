#pragma once

#include <mutex>

#include "platform/ThreadAnnotations.h"

namespace qel {

// A mutex that clang's thread-safety analysis knows as a lock, so that GUARDED_BY and
// REQUIRES on the data and functions it protects are checked. Not recursive.
class CAPABILITY("mutex") Mutex {
 public:
  friend class CondVar;

  void Lock() ACQUIRE() { mutex_.lock(); }
  void Unlock() RELEASE() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};

// Holds a Mutex for the lifetime of the scope.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.Lock(); }
  ~MutexLock() RELEASE() { mutex_.Unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mutex_;
};

}  // namespace qel
