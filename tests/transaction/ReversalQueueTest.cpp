/*
 * Checks QueueReversal and QueueUndeliveredApproval, which turn a sent sale into a reversal entry
 * in the shared global g_reversalStore and write a log line about it. The queued copy is given
 * tran code 25, the original tran code, state 1, an attempt count, an empty reply, a new store id
 * and a summary of the sale with a masked account number. The caller's own record is not modified.
 * The fixtures empty the global store before and after each test, and the log tests run inside a
 * temporary working directory because the log file is written relative to the working directory.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/PollUntil.h"
#include "tests/support/TempDirectory.h"
#include "transaction/ReversalQueue.h"
#include "transaction/TransactionStore.h"

namespace qel {
namespace {

// A sale that was sent and answered in part, as a host worker holds it.
CRequest SentSale() {
  // Every field gets a value other than its default, so the tests can tell which fields a reversal
  // carries over and which it resets.
  CRequest request;
  request.m_TranCodeNumber = 1;
  request.m_TranCodeName = "Sale";
  request.m_RequestState = 4;
  request.m_RequestMode = 0;
  request.m_StatusCode = 1003;
  request.m_FinishedResponse = "earlier frame";
  request.m_SessionKeyToken = "00AA";
  request.m_ClientAddress = "127.0.0.1:0012";
  request.m_AcctNo = "4003000123456781";
  request.m_Purchase = "1050";
  request.m_InvoiceNo = "77";
  request.m_PosDataCode = "212100002000";
  request.m_ProcessingCode = "003000";
  request.m_StoreId = 17;
  CRequestReply& reply = request.m_Reply;
  reply.m_Approved = true;
  reply.m_Captured = true;
  reply.m_AdminSuccess = true;
  reply.m_HostRequestText = "*02...";
  reply.m_HostReplyText = "partial";
  reply.m_AuthCode = "A1";
  reply.m_RefNo = "R1";
  reply.m_HostErrorText = "10060";
  reply.m_TextResponse = "AP";
  reply.m_AVSResult = "Y";
  reply.m_AcqRefData = "x|y";
  reply.m_AdminReply.m_AdminText = "admin";
  reply.m_AdminReply.m_ControlNo = "C1";
  return request;
}

class ReversalQueueTest : public ::testing::Test {
 protected:
  void SetUp() override { g_reversalStore.Clear(); }
  void TearDown() override { g_reversalStore.Clear(); }

  // The count uses EXPECT rather than ASSERT, so on a mismatch the helper still returns, giving a
  // default request when the store is empty and the first entry otherwise.
  static CRequest OnlyQueuedReversal() {
    CRequestList queued;
    g_reversalStore.CopyAll(queued);
    EXPECT_EQ(queued.size(), 1u);
    return queued.empty() ? CRequest() : queued.front();
  }
};

// The comparison slices both sides to CRequestRecord, so only the record's fields are compared.
// The store id is copied from the reversal because the store assigns a new one, which must differ
// from 17.
TEST_F(ReversalQueueTest, FirstReversalOfASale) {
  const CRequest sale = SentSale();
  QueueReversal(sale, "4021");

  const CRequest reversal = OnlyQueuedReversal();
  // What becomes of it.
  CRequest expected = SentSale();
  expected.m_TranCodeNumber = 25;
  expected.m_TranCodeName = "TimeoutReversal";
  expected.m_OriginalTranCode = 1;
  expected.m_RequestState = 1;
  expected.m_RequestMode = 0;
  expected.m_ReversalAttemptCount = 1;
  expected.m_Reply = CRequestReply();
  expected.m_StoreId = reversal.m_StoreId;
  // The sale it reverses, as the log names it: the host's reference, not the client's.
  expected.m_ReversedSale = "ClientRefNumber:000017 InvoiceNo:77 RefNo:R1 Acct:XXX...6781 PurchAmt:1050";
  EXPECT_EQ(static_cast<const CRequestRecord&>(reversal), static_cast<const CRequestRecord&>(expected));
  EXPECT_NE(reversal.m_StoreId, 17);

  // The caller's record is untouched.
  EXPECT_EQ(static_cast<const CRequestRecord&>(sale), static_cast<const CRequestRecord&>(SentSale()));
}

// Requeuing a failed reversal keeps tran code 25 and the sale's original code 1 rather than 25,
// raises the attempt count to 2, resets the state to 1 and clears the reply.
TEST_F(ReversalQueueTest, FailedReversalKeepsItsOriginalTranCode) {
  QueueReversal(SentSale(), "4021");
  CRequest first = OnlyQueuedReversal();
  g_reversalStore.Clear();
  first.m_RequestState = 4;
  first.m_Reply.m_HostErrorText = "no reply";
  QueueReversal(first, "PreviousReversalFailed");

  const CRequest second = OnlyQueuedReversal();
  EXPECT_EQ(second.m_OriginalTranCode, 1);
  EXPECT_EQ(second.m_TranCodeNumber, 25);
  EXPECT_EQ(second.m_ReversalAttemptCount, 2);
  EXPECT_EQ(second.m_RequestState, 1);
  EXPECT_EQ(second.m_Reply.m_HostErrorText, "");
  EXPECT_EQ(second.m_ReversedSale, first.m_ReversedSale) << "still the sale, not the first reversal";
}

// Queued entries are appended in call order, and each one receives a distinct store id.
TEST_F(ReversalQueueTest, EachQueueingAppendsAnEntryWithItsOwnId) {
  CRequest debit = SentSale();
  debit.m_TranCodeNumber = 12;
  QueueReversal(SentSale(), "4013");
  QueueReversal(debit, "4021");
  CRequestList queued;
  g_reversalStore.CopyAll(queued);
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_EQ(queued.front().m_OriginalTranCode, 1);
  EXPECT_EQ(queued.back().m_OriginalTranCode, 12);
  EXPECT_NE(queued.front().m_StoreId, queued.back().m_StoreId);
}

// The day's log file under the working directory, read until it holds the marker.
std::string LogLineWith(const std::string& marker) {
  // The file name comes from the local date as month, day and four-digit year. The whole file is
  // reread on each poll for up to 20 seconds, and an empty string is returned if no line contains
  // the marker in that time.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char name[64];
  std::snprintf(name, sizeof name, "VELMORA_LOGS/QEL%02d%02d%04d.log", local.tm_mon + 1, local.tm_mday,
                local.tm_year + 1900);
  std::string found;
  const bool seen = test::PollUntil(
      [&] {
        std::ifstream file(name, std::ios::binary);
        std::string line;
        while (std::getline(file, line)) {
          if (line.find(marker) != std::string::npos) {
            found = line;
            return true;
          }
        }
        return false;
      },
      std::chrono::seconds(20));
  return seen ? found : std::string();
}

// The process logs into the working directory: run the test in a temporary one.
class ReversalQueueLogTest : public ReversalQueueTest {
 protected:
  // folder_ is constructed before SetUp runs. The log folder must exist before the working
  // directory moves into the temporary directory, and TearDown restores the previous directory.
  void SetUp() override {
    ReversalQueueTest::SetUp();
    previous_ = std::filesystem::current_path();
    ASSERT_FALSE(folder_.Path().empty());
    std::filesystem::create_directory(folder_.Path("VELMORA_LOGS"));
    std::filesystem::current_path(folder_.Path());
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    ReversalQueueTest::TearDown();
  }

 private:
  std::filesystem::path previous_;
  test::TempDirectory folder_{"reversal-log-"};
};

TEST_F(ReversalQueueLogTest, LogLineShowsOnlyTheLastFourDigits) {
  // Appending the process id makes the marker distinctive, so the search cannot match a line it
  // did not expect.
  const std::string reason = "test reason " + std::to_string(::getpid());
  QueueReversal(SentSale(), reason);
  const std::string line = LogLineWith("because " + reason);
  ASSERT_FALSE(line.empty());
  EXPECT_NE(line.find("Adding Reversal (Attempt# 1) for this Transaction Acct:XXX...6781 "
                      "PurchAmt:1050 -- because " +
                      reason),
            std::string::npos)
      << line;
  // The first twelve digits of the account must not appear anywhere in the line.
  EXPECT_EQ(line.find("400300012345"), std::string::npos) << line;
}

// One call writes two log lines, one naming the undelivered approval and one for the reversal it
// queues with reason "4013". It also leaves exactly one reversal entry in the store.
TEST_F(ReversalQueueLogTest, UndeliveredApprovalIsNamedAndReversedFor4013) {
  CRequest sale = SentSale();
  sale.m_ClientAddress = "127.0.0.1:" + std::to_string(::getpid());
  QueueUndeliveredApproval(sale);
  const std::string line = LogLineWith("client " + sale.m_ClientAddress);
  EXPECT_NE(line.find("Approved answer not delivered: store id 17, client " + sale.m_ClientAddress +
                      ", TranCode Sale -- sale ClientRefNumber:000017 InvoiceNo:77 RefNo:R1 "
                      "Acct:XXX...6781 PurchAmt:1050"),
            std::string::npos)
      << line;
  EXPECT_EQ(line.find("400300012345"), std::string::npos) << line;
  EXPECT_EQ(OnlyQueuedReversal().m_TranCodeNumber, 25);
  EXPECT_FALSE(LogLineWith("Acct:XXX...6781 PurchAmt:1050 -- because 4013").empty());
}

}  // namespace
}  // namespace qel
