// The reversal worker against the real stores, with the test playing the host link:
// it settles each reversal the worker moved into the main store and watches what the
// worker does with it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "hostlink/ReverseWorker.h"
#include "tests/hostlink/HostLinkTestSupport.h"
#include "transaction/ReversalQueue.h"

namespace qel {
namespace {

using namespace std::chrono_literals;

// Builds a credit sale in kSentNoReply for QueueReversal. earlier_attempts is the count the
// reversal builds on. The tests pass attempt - 1, so a settled reversal of attempt 2 starts from a
// sale with 1 earlier attempt, and such a sale also carries the original tran code.
CRequest SentSale(const std::string& account, int earlier_attempts = 0) {
  CRequest sale;
  sale.m_TranCodeNumber = TranCodeNumber::kCreditSale;
  sale.m_TranCodeName = "Sale";
  sale.m_RequestState = RequestState::kSentNoReply;
  sale.m_ClientAddress = "127.0.0.1:0042";
  sale.m_AcctNo = account;
  sale.m_Purchase = "1000";
  sale.m_ReversalAttemptCount = earlier_attempts;
  if (earlier_attempts > 0) sale.m_OriginalTranCode = TranCodeNumber::kCreditSale;
  return sale;
}

// The timeout reversals of the account anywhere in the two stores, main store first.
std::vector<CRequest> ReversalsOf(const std::string& account) {
  CRequestList all;
  g_transactionStore.CopyAll(all);
  CRequestList waiting;
  g_reversalStore.CopyAll(waiting);
  // splice moves the waiting entries onto the end of the main-store copy, so main-store entries
  // come first and the waiting list is left empty.
  all.splice(all.end(), waiting);
  std::vector<CRequest> reversals;
  for (const CRequest& entry : all) {
    if (entry.m_TranCodeNumber == TranCodeNumber::kTimeoutReversal && entry.m_AcctNo == account) {
      reversals.push_back(entry);
    }
  }
  return reversals;
}

// Each test starts its own worker. TearDown stops the worker thread before HostLinkTest::TearDown
// runs.
class ReverseWorkerTest : public test::HostLinkTest {
 protected:
  void TearDown() override {
    worker_.Stop();
    HostLinkTest::TearDown();
  }

  // Waits for a Queued reversal of the account in the main store (moved there by the
  // worker) and gives it the state a host link would; its store id.
  int SettleReversal(const std::string& account, int state, const std::string& host_reply = "") {
    std::optional<int> id;
    EXPECT_TRUE(WaitUntil([&] {
      for (const CRequest& entry : StoreEntries()) {
        if (entry.m_TranCodeNumber == TranCodeNumber::kTimeoutReversal && entry.m_AcctNo == account &&
            entry.m_RequestState == RequestState::kQueued) {
          id = entry.m_StoreId;
          return true;
        }
      }
      return false;
    }));
    // -1 means the wait ran out, and the EXPECT above has already recorded the failure.
    if (!id) return -1;
    // The entry is copied, changed and written back under the same id, the way a host link would
    // settle it.
    CRequest reversal = *Entry(*id);
    reversal.m_RequestState = state;
    reversal.m_HostResponseKind = HostResponseKind::kReversal;
    reversal.m_Reply.m_HostReplyText = host_reply;
    EXPECT_TRUE(g_transactionStore.ReplaceById(*id, reversal));
    return *id;
  }

  CReverseWorker worker_;
};

// One ordinary queued request is already in the store. Two reversals are queued for accounts 4111…
// then 4222…. After the worker moves both, the store holds 3 entries in the order 4222…, 4111…,
// other. Each reversal is put at the front, so the one queued last ends first.
TEST_F(ReverseWorkerTest, ReversalsGoToTheFrontInReverseOrderOfQueueing) {
  CRequest other;
  other.m_RequestState = RequestState::kQueued;
  g_transactionStore.AddTail(other);
  QueueReversal(SentSale("4111111111111111"), "4021");
  QueueReversal(SentSale("4222222222222222"), "4021");
  ASSERT_TRUE(worker_.Start());
  ASSERT_TRUE(WaitUntil([] { return g_reversalStore.Count() == 0 && g_transactionStore.Count() == 3; }));
  const CRequestList entries = StoreEntries();
  std::vector<std::string> accounts;
  for (const CRequest& entry : entries) accounts.push_back(entry.m_AcctNo);
  EXPECT_EQ(accounts, (std::vector<std::string>{"4222222222222222", "4111111111111111", ""}));
  EXPECT_EQ(entries.front().m_RequestState, RequestState::kQueued);  // left for the dispatcher
}

// Sent-without-reply and rejected reversals are retried with the attempt count raised by one: a
// rejected attempt 2 is retried as attempt 3. A third failure is given up, and answered reversals
// are only finished.
TEST_F(ReverseWorkerTest, SettledReversalsAreFinishedRemovedAndRetriedUpToThreeAttempts) {
  ASSERT_TRUE(worker_.Start());
  const struct {
    const char* name;
    const char* account;
    int attempt;  // of the settled reversal
    int state;
    std::optional<int> retry_attempt;
    const char* logged;  // a text its finishing logs
  } cases[] = {
      {"sent without reply", "4000000000001001", 1, RequestState::kSentNoReply, 2,
       "<QELXReturnCode>001007</QELXReturnCode>"},
      {"rejected", "4000000000001002", 2, RequestState::kRejected, 3, "Adding Reversal (Attempt# 3)"},
      {"failed for the third time", "4000000000001003", 3, RequestState::kFailed, std::nullopt,
       "<QELXReturnCode>004003</QELXReturnCode>"},
      {"answered with a decline", "4000000000001004", 1, RequestState::kAnsweredIp, std::nullopt,
       "Response Built"},
      {"answered over dial", "4000000000001005", 2, RequestState::kAnsweredDial, std::nullopt,
       "Response Built"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The sale carries attempt - 1 earlier attempts, so the reversal settled below has the case's
    // attempt number.
    QueueReversal(SentSale(c.account, c.attempt - 1), "4021");
    const int id = SettleReversal(c.account, c.state,
                                  "X\x1C"
                                  "DECLINE");
    // The settled entry is gone from the main store. Any retry is a new entry with its own id.
    ASSERT_TRUE(WaitUntil([&] { return !Entry(id); }));  // finished and removed in one pass
    const std::vector<CRequest> reversals = ReversalsOf(c.account);
    if (c.retry_attempt) {
      ASSERT_EQ(reversals.size(), 1u);
      EXPECT_EQ(reversals.front().m_ReversalAttemptCount, *c.retry_attempt);
      EXPECT_EQ(reversals.front().m_OriginalTranCode, TranCodeNumber::kCreditSale);
    } else {
      EXPECT_TRUE(reversals.empty());
    }
    EXPECT_TRUE(test::LogShows(c.logged));
  }
  // The reversal given up is named with its store id.
  const std::string log = test::ReadLog();
  EXPECT_NE(log.find("Reversal (Attempt# 3) FAILED for this Transaction Acct:XXX...1003 PurchAmt:1000 "
                     "(store id "),
            std::string::npos)
      << log;
  // No attempt 4 is logged anywhere, so the third attempt is the last.
  EXPECT_EQ(log.find("Attempt# 4"), std::string::npos);
}

TEST_F(ReverseWorkerTest, ReversalsOnTheirWayAreLeftForALaterPass) {
  ASSERT_TRUE(worker_.Start());
  QueueReversal(SentSale("4000000000002001"), "4021");
  const int in_process = SettleReversal("4000000000002001", RequestState::kInProcess);
  QueueReversal(SentSale("4000000000002002"), "4021");
  const int dial_pending = SettleReversal("4000000000002002", RequestState::kDialPending);
  QueueReversal(SentSale("4000000000002003"), "4021");
  const int answered = SettleReversal("4000000000002003", RequestState::kAnsweredIp);
  ASSERT_TRUE(WaitUntil([&] { return !Entry(answered); }));  // a pass since the first two were settled
  // The answered reversal settled after these two was removed, so the pass has run. These two
  // states are still untouched.
  EXPECT_EQ(StateOf(in_process), RequestState::kInProcess);
  EXPECT_EQ(StateOf(dial_pending), RequestState::kDialPending);

  // Settled later, they are finished like any other.
  CRequest later = *Entry(in_process);
  later.m_RequestState = RequestState::kFailed;
  ASSERT_TRUE(g_transactionStore.ReplaceById(in_process, later));
  EXPECT_TRUE(WaitUntil([&] { return !Entry(in_process); }));
}

// Stop on a worker that never started returns true at once. Start and Stop repeat three times, and
// a second Stop in a row also returns true.
TEST_F(ReverseWorkerTest, StartsAndStopsAgainAndStopWithoutStartReturnsAtOnce) {
  CReverseWorker never_started;
  EXPECT_TRUE(never_started.Stop());
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(worker_.Start());
    EXPECT_TRUE(worker_.Stop());
    EXPECT_TRUE(worker_.Stop());
  }
  QueueReversal(SentSale("4000000000003001"), "4021");
  // While the worker is stopped, the queued reversal stays in the reversal store.
  EXPECT_EQ(g_reversalStore.Count(), 1);  // nobody takes it while stopped
  ASSERT_TRUE(worker_.Start());
  EXPECT_TRUE(WaitUntil([] { return g_reversalStore.Count() == 0 && g_transactionStore.Count() == 1; }));
}

// LogUnfinishedReversals is static and runs without a started worker. The reversal still in the
// reversal store is logged with attempt 1 and no store id. The in-flight one in the main store is
// logged with its attempt and store id. The kFinished entry is not logged. Accounts show only
// their last four digits.
TEST_F(ReverseWorkerTest, UnfinishedReversalsAreLoggedAtTheEnd) {
  QueueReversal(SentSale("4000000000004001"), "4021");  // never taken
  CRequest in_flight = SentSale("4000000000004002");
  in_flight.m_TranCodeNumber = TranCodeNumber::kTimeoutReversal;
  in_flight.m_RequestState = RequestState::kInProcess;
  in_flight.m_ReversalAttemptCount = 2;
  g_transactionStore.AddTail(in_flight);
  CRequest finished = in_flight;
  finished.m_AcctNo = "4000000000004003";
  finished.m_RequestState = RequestState::kFinished;
  g_transactionStore.AddTail(finished);
  CReverseWorker::LogUnfinishedReversals();
  EXPECT_TRUE(test::LogShows(
      "Reversal (Attempt# 1) NOT completed for this Transaction Acct:XXX...4001 PurchAmt:1000"));
  EXPECT_TRUE(
      test::LogShows("Reversal (Attempt# 2) NOT completed for this Transaction Acct:XXX...4002 PurchAmt:1000 "
                     "(store id " +
                     std::to_string(in_flight.m_StoreId) + ")"));
  EXPECT_EQ(test::ReadLog().find("XXX...4003"), std::string::npos);
}

}  // namespace
}  // namespace qel
