#pragma once

#include <memory>
#include <string>
#include <utility>

#include "hostlink/HostInterface.h"
#include "hostlink/SequenceList.h"
#include "hostlink/WorkerCount.h"
#include "platform/Event.h"
#include "platform/Mutex.h"
#include "transaction/Request.h"

// The state CHostInterface shares with its host thread and its request workers; each of
// them holds it by shared pointer. For the host link's own source files only.
namespace qel {

// Lives as long as the interface and the last worker: the limits, the sequence numbers
// in flight (they keep counting across stops and starts) and the workers in flight.
struct CHostInterface::Shared {
  explicit Shared(HostLinkLimits limits_in) : limits(std::move(limits_in)), workers(limits.max_workers) {}

  const HostLinkLimits limits;
  CSequenceList sequences;
  CWorkerCount workers;
};

// One run of the host thread: its three events and the reason a start failed.
struct CHostInterface::ThreadRun {
  Event started{Event::ResetMode::kManual};
  Event failed{Event::ResetMode::kAuto};
  Event stop{Event::ResetMode::kAuto};

  void SetLastErrorText(std::string text) EXCLUDES(mutex) {
    MutexLock lock(mutex);
    last_error_text = std::move(text);
  }
  std::string GetLastErrorText() const EXCLUDES(mutex) {
    MutexLock lock(mutex);
    return last_error_text;
  }

  mutable Mutex mutex;
  std::string last_error_text GUARDED_BY(mutex);
};

// Made by the host thread for one dispatched request and freed by its worker; the
// worker's end signal, run after it, releases the request's sequence number.
struct CHostInterface::WorkItem {
  CRequest request;
  std::shared_ptr<Shared> shared;
};

}  // namespace qel
