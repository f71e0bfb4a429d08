#pragma once

#include <chrono>
#include <optional>

#include "platform/Mutex.h"

namespace qel {

// A manual-reset event whose state can also be watched by poll(): Descriptor() is
// readable exactly while the event is set. For waits that must end on socket or device
// activity or on the event, whichever comes first, without polling in a sleep loop.
// Safe to share between threads; it must outlive every wait on it. Without a descriptor
// (the system refused one) Wait and IsSet still work and Descriptor() returns -1.
class PollableEvent {
 public:
  explicit PollableEvent(bool initially_set = false);
  ~PollableEvent();
  PollableEvent(const PollableEvent&) = delete;
  PollableEvent& operator=(const PollableEvent&) = delete;

  void Set();
  void Reset();
  bool IsSet() const;
  // Waits until the event is set; no timeout waits forever. True when it was set.
  bool Wait(std::optional<std::chrono::milliseconds> timeout = std::nullopt);
  // Readable (POLLIN) while the event is set; -1 when none could be made.
  int Descriptor() const { return descriptor_; }

 private:
  // Constant after construction.
  const int descriptor_;

  mutable Mutex mutex_;
  CondVar changed_;
  bool set_ GUARDED_BY(mutex_);
};

}  // namespace qel
