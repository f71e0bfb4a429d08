#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace qel::test {

// What the host link leaves in a queued request once it is done with it.
struct HostOutcome {
  int state = 0;           // the RequestState the host link sets
  std::string host_reply;  // answered: the processor's reply (credit layout)
  std::string host_error;  // failed: why the request could not be sent
  int status = 0;          // rejected: the status the host link gave it
};

HostOutcome AnsweredOverIp(const std::string& host_reply);
HostOutcome AnsweredOverDial(const std::string& host_reply);
HostOutcome SentWithoutReply();
HostOutcome FailedToSend(const std::string& host_error);
HostOutcome RejectedByHostLink(int status);
HostOutcome CancelledByAbort();
// An abort request the host link has applied: finished, never answered.
HostOutcome AppliedByHostLink();

// A credit reply of the processor: approved ("000") or declined ("005").
std::string CreditHostReply(bool approved);

// Plays the host link on g_transactionStore for tests, until the real dispatcher
// exists: waits for queued requests and writes back the state, reply and error that
// the host link would set, so that a client connection polls and answers them. Safe to
// call from a test thread while connection threads use the store.
class HostLinkStandIn {
 public:
  // Waits until the store holds count entries in state Queued; their ids in store order.
  [[nodiscard]] static bool WaitForQueued(std::size_t count, std::vector<int>& ids,
                                          std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Gives the entry the outcome; false when the store has no entry with that id.
  [[nodiscard]] static bool Settle(int id, const HostOutcome& outcome);
};

}  // namespace qel::test
