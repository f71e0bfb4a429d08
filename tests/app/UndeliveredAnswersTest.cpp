// Approved answers still in the store when the interfaces have stopped are named in the
// log; other settled entries are not.
#include <gtest/gtest.h>

#include <string>

#include "app/UndeliveredAnswers.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/HostLinkStandIn.h"
#include "transaction/TransactionStore.h"

namespace qel {
namespace {

// Queues a credit sale from the given client address in the global store. It returns the m_StoreId
// the request holds after AddTail.
int Queue(const char* client) {
  CRequest request;
  request.m_RequestState = RequestState::kQueued;
  request.m_HostResponseKind = HostResponseKind::kCredit;
  request.m_TranCodeNumber = TranCodeNumber::kCreditSale;
  request.m_TranCodeName = "Sale";
  request.m_ClientAddress = client;
  g_transactionStore.AddTail(request);
  return request.m_StoreId;
}

TEST(UndeliveredAnswersTest, ApprovalsLeftInTheStoreAreLoggedWithTheirIds) {
  test::WorkingDirectory work_dir;
  // The store is global, so it is emptied before and after the test to keep other tests' entries
  // out.
  g_transactionStore.Clear();
  const int approved_ip = Queue("127.0.0.1:0001");
  const int approved_dial = Queue("127.0.0.1:0002");
  const int declined = Queue("127.0.0.1:0003");
  const int failed = Queue("127.0.0.1:0004");
  // Two approvals (one over IP, one over dial), one decline and one send failure. Only the two
  // approvals should appear in the log.
  ASSERT_TRUE(test::HostLinkStandIn::Settle(approved_ip, test::AnsweredOverIp(test::CreditHostReply(true))));
  ASSERT_TRUE(
      test::HostLinkStandIn::Settle(approved_dial, test::AnsweredOverDial(test::CreditHostReply(true))));
  ASSERT_TRUE(test::HostLinkStandIn::Settle(declined, test::AnsweredOverIp(test::CreditHostReply(false))));
  ASSERT_TRUE(test::HostLinkStandIn::Settle(failed, test::FailedToSend("no host")));
  LogUndeliveredAnswers();
  // Calling it twice shows it removes nothing: the count below still finds all four entries.
  LogUndeliveredAnswers();  // the store is left as it was
  const auto line = [](int id, const char* client) {
    return "Approved answer not delivered: store id " + std::to_string(id) + ", client " + client +
           ", TranCode Sale";
  };
  EXPECT_TRUE(work_dir.LogShows(line(approved_ip, "127.0.0.1:0001")));
  EXPECT_TRUE(work_dir.LogShows(line(approved_dial, "127.0.0.1:0002")));
  const std::string log = work_dir.ReadLog();
  // The clients of the declined and failed entries must not appear anywhere in the log.
  EXPECT_EQ(log.find("127.0.0.1:0003"), std::string::npos);
  EXPECT_EQ(log.find("127.0.0.1:0004"), std::string::npos);
  EXPECT_EQ(g_transactionStore.Count(), 4);
  g_transactionStore.Clear();
}

}  // namespace
}  // namespace qel
