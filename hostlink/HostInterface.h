#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/BoundedThread.h"
#include "transaction/TransactionStore.h"

namespace qel {

class CHostSslSession;

// Limits of the host link; the defaults are the production values, tests shorten them.
struct HostLinkLimits {
  // How long a stop waits for the requests in flight before it lets them finish alone.
  std::chrono::milliseconds drain{20000};
  // How long a TLS session waits for the host's reply to a request.
  std::chrono::milliseconds reply_wait{35000};
  // Request workers (one thread each) in flight at most; a request beyond the limit stays
  // Queued until a worker ends. Far above the 200 client connections.
  int max_workers = 512;
  // How long a start waits for the host thread; unset: twice the connect time-out (the
  // start-up test connection may try both hosts) plus CHostInterface::kStartWaitMargin.
  std::optional<std::chrono::milliseconds> start_wait;
  // How long a stop waits for the host thread to end.
  std::chrono::milliseconds thread_end_wait{10000};
  // How long a request handed to the dial path waits while no dial-backup thread runs
  // before it ends Failed.
  std::chrono::milliseconds dial_unavailable{10000};
  // Starts a request worker thread that ends on its own, with a body that signals the
  // worker's end last (SignalEndLast); false when none could be made. Empty: a new
  // detached thread.
  std::function<bool(std::function<void()>)> start_worker;
};

// The host dispatcher: one host thread that, every 50 ms, copies g_transactionStore,
// applies abort requests and dispatches each new request to a worker thread of its own,
// which sends it over TLS to the processor host (or hands it to the dial-backup thread
// through the store) and writes the outcome back into the store. Start, Stop and the
// other public operations belong to the thread that starts and stops the interfaces. The
// host thread and the workers reach the rest of the program only through copies in the
// stores, the host list, the logger and posted traffic messages, and share state with
// this object only through shared ownership, so a thread left running after a bounded
// wait never reaches a destroyed interface.
class CHostInterface {
 public:
  static constexpr std::chrono::milliseconds kPassInterval{50};
  static constexpr std::chrono::milliseconds kStartWaitMargin{60000};
  static constexpr std::chrono::milliseconds kDialPollInterval{250};
  static constexpr std::chrono::milliseconds kDialRetryPause{1000};

  explicit CHostInterface(HostLinkLimits limits = {});
  CHostInterface(const CHostInterface&) = delete;
  CHostInterface& operator=(const CHostInterface&) = delete;
  // Stops the host link (Stop).
  ~CHostInterface();

  // Starts the host thread (which first tests the connection to the host unless the
  // settings say not to); true once it runs. False after a failed start, which has
  // already stopped everything; GetLastErrorText tells why.
  [[nodiscard]] bool Start();
  // Refuses new requests (g_hostShutdownEvent), waits up to the drain limit for the
  // requests in flight, then ends the host thread. Any time, again and again; always true.
  bool Stop();
  // A stop requested while Start waits (from inside its wait, on the same thread): the
  // start-up test connection ends at once (g_hostShutdownEvent) without trying the other
  // host, and Start returns false unless the host thread had started. Outside a start,
  // nothing.
  void CancelStart();
  std::string GetLastErrorText() const;

  // Request workers still running (after a stop, those the drain did not wait for).
  int WorkersInFlight() const;
  // Waits for the request workers still running, up to twice the connect time-out plus
  // kWorkerEndMargin, so that none outlives the process's shared objects; logs how many
  // did not end. True when none runs.
  [[nodiscard]] bool WaitForWorkers() const;
  static constexpr std::chrono::milliseconds kWorkerEndMargin{10000};

 private:
  struct Shared;
  struct ThreadRun;
  struct WorkItem;

  static void HostThreadMain(const std::shared_ptr<Shared>& shared, const std::shared_ptr<ThreadRun>& run);
  static void ApplyCancels(CRequestList& snapshot);
  static void DispatchNewRequests(const std::shared_ptr<Shared>& shared, CRequestList& snapshot);
  static void RequestWorker(std::shared_ptr<WorkItem> item);
  // stored_state: the state the store holds for the request as far as the worker knows
  // (InProcess from the dispatch); the final write replaces only that state.
  [[nodiscard]] static bool ProcessRequest(CRequest& request, const HostLinkLimits& limits,
                                           int& stored_state);
  [[nodiscard]] static bool SendOverIp(CRequest& request, CHostSslSession& session);
  [[nodiscard]] static bool SendOverDial(CRequest& request, const HostLinkLimits& limits, int& stored_state);
  // The request as the store holds it now, with the dial-backup thread's outcome (11, 12
  // or 13) turned into its final state; false when the entry is gone or still DialPending.
  [[nodiscard]] static bool TakeDialOutcome(CRequest& request, int& stored_state);

  std::chrono::milliseconds StartWait() const;

  const std::shared_ptr<Shared> shared_;
  std::shared_ptr<ThreadRun> run_;  // the current or last run of the host thread
  bool starting_ = false;           // Start waits for the host thread
  BoundedThread host_thread_;
};

}  // namespace qel
