/*
 * Stands in for the host link on g_transactionStore. A test waits with WaitForQueued for the ids
 * of queued requests, then gives each one an outcome with Settle, and the connection polling the
 * store sees the new state. The factory functions fill HostOutcome in its field order: state,
 * reply, error, status.
 */
#include "tests/support/HostLinkStandIn.h"

#include <thread>

#include "tests/support/PollUntil.h"
#include "transaction/TransactionStore.h"

namespace qel::test {

HostOutcome AnsweredOverIp(const std::string& host_reply) {
  return {RequestState::kAnsweredIp, host_reply, "", 0};
}

HostOutcome AnsweredOverDial(const std::string& host_reply) {
  return {RequestState::kAnsweredDial, host_reply, "", 0};
}

HostOutcome SentWithoutReply() { return {RequestState::kSentNoReply, "", "", 0}; }

HostOutcome FailedToSend(const std::string& host_error) { return {RequestState::kFailed, "", host_error, 0}; }

HostOutcome RejectedByHostLink(int status) { return {RequestState::kRejected, "", "", status}; }

HostOutcome CancelledByAbort() { return {RequestState::kCancelledByAbort, "", "", 0}; }

HostOutcome AppliedByHostLink() { return {RequestState::kFinished, "", "", 0}; }

std::string CreditHostReply(bool approved) {
  // Fields 1 to 15 of the credit layout; field 6 is the date and time stamp followed
  // by the response code.
  const std::vector<std::string> fields = {
      "X",       approved ? "APPROVAL" : "DECLINE",
      "",        "R123",
      "",        std::string("260315142530") + (approved ? "000" : "005"),
      "Y",       "AUTH01",
      "",        "",
      "REFDATA", "",
      "M",       "",
      ""};
  std::string reply;
  for (const std::string& field : fields) {
    // Separators go only between fields, and the first element is found by comparing addresses: 15
    // fields give 14 FS bytes.
    if (&field != &fields.front()) reply += '\x1C';
    reply += field;
  }
  return reply;
}

bool HostLinkStandIn::WaitForQueued(std::size_t count, std::vector<int>& ids,
                                    std::chrono::milliseconds timeout) {
  // The store tells nobody about changes: look again shortly.
  const bool reached = PollUntil(
      [&] {
        CRequestList entries;
        g_transactionStore.CopyAll(entries);
        // ids is rebuilt from each fresh snapshot.
        ids.clear();
        for (const CRequest& entry : entries) {
          if (entry.m_RequestState == RequestState::kQueued) ids.push_back(entry.m_StoreId);
        }
        return ids.size() >= count;
      },
      timeout);
  // More than count queued entries also end the wait but return false, so an unexpected extra
  // request fails the test; ids then holds all of them.
  return reached && ids.size() == count;
}

bool HostLinkStandIn::Settle(int id, const HostOutcome& outcome) {
  CRequest request;
  // The entry is copied out, changed and written back by id, so its other fields stay as they
  // were.
  if (!g_transactionStore.FindById(id, request)) return false;
  request.m_RequestState = outcome.state;
  request.m_HostResponseKind = HostResponseKind::kCredit;
  request.m_Reply.m_HostReplyText = outcome.host_reply;
  request.m_Reply.m_HostErrorText = outcome.host_error;
  // Only rejected outcomes change the status code; other outcomes leave the entry's code as it
  // was.
  if (outcome.state == RequestState::kRejected) request.m_StatusCode = outcome.status;
  return g_transactionStore.ReplaceById(id, request);
}

}  // namespace qel::test
