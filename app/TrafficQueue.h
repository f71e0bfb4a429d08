#pragma once

#include <vector>

#include "hostlink/TrafficMessages.h"
#include "platform/Mutex.h"
#include "platform/PollableEvent.h"

namespace qel {

// The traffic view's sink for the host link's traffic messages: worker threads post into
// it (Post only queues and never waits); the view's thread watches Descriptor(), which is
// readable while messages wait, and takes them in the order they came. Safe to share
// between threads.
class CTrafficQueue : public CTrafficSink {
 public:
  void Post(int message) override EXCLUDES(mutex_);
  // Every waiting message, oldest first; none are left waiting.
  std::vector<int> Take() EXCLUDES(mutex_);
  // Readable while messages wait; -1 when the system refused a descriptor.
  int Descriptor() const { return ready_.Descriptor(); }

 private:
  Mutex mutex_;
  std::vector<int> pending_ GUARDED_BY(mutex_);
  PollableEvent ready_;
};

// The traffic line of a traffic message; empty for any other message.
const char* TrafficMessageText(int message);

}  // namespace qel
