// An abort request from a real point-of-sale client over loopback, with the host link on
// TLS to the fake processor host: the client's queued sale is cancelled and answered
// with 1010, while a timeout reversal the server queued for the same client still goes
// to the host and is finished.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "hostlink/HostEvents.h"
#include "hostlink/HostInterface.h"
#include "hostlink/ProcessorSettings.h"
#include "hostlink/ReverseWorker.h"
#include "hostlink/SecurityProvider.h"
#include "tests/clients/ClientTestServices.h"
#include "tests/support/FakeProcessorHost.h"
#include "transaction/ReversalQueue.h"
#include "transaction/TransactionStore.h"

namespace qel {
namespace {

using namespace std::chrono_literals;
using test::ClientAnswer;
using test::PosTestClient;

const std::string kCreditSale = test::CreditSaleBody();

class AbortWithClientTest : public test::ClientServicesTest {
 protected:
  static void SetUpTestSuite() {
    ClientServicesTest::SetUpTestSuite();
    ASSERT_TRUE(g_securityProvider.Initialize());
  }
  static void TearDownTestSuite() {
    g_securityProvider.Release();
    ClientServicesTest::TearDownTestSuite();
  }
  void SetUp() override {
    ResetStores();
    ClientServicesTest::SetUp();
  }
  void TearDown() override {
    reverse_worker_.Stop();
    host_link_.reset();  // its stop sets g_hostShutdownEvent, which ResetStores then clears
    listener_.reset();
    ResetStores();
  }
  static void ResetStores() {
    g_transactionStore.Clear();
    g_reversalStore.Clear();
    g_hostShutdownEvent.Reset();
  }

  CReverseWorker reverse_worker_;
  std::unique_ptr<CHostInterface> host_link_ = std::make_unique<CHostInterface>();
};

TEST_F(AbortWithClientTest, AbortAnswers1010WhileTheServerReversalOfTheSameClientIsSent) {
  test::FakeProcessorHost host;
  ASSERT_TRUE(host.Start()) << host.LastError();
  const std::string conf = work_dir_->Path("processor.conf");
  ASSERT_TRUE(test::WriteFileWithMode(conf, test::ProcessorConf(host, nullptr), 0600));
  const Status configured = ConfigureHostLink(conf);
  ASSERT_TRUE(configured.IsOk()) << configured.ErrorText();

  auto client = Connect();
  ASSERT_TRUE(client->Login()) << client->LastError();
  ASSERT_TRUE(client->SendRequest(kCreditSale));
  ClientAnswer ack;
  ASSERT_TRUE(client->ReadAnswer(ack));
  ASSERT_TRUE(WaitUntil([] { return g_transactionStore.Count() == 1; }));
  CRequestList entries;
  g_transactionStore.CopyAll(entries);
  const CRequest sale = entries.front();

  // A reversal the server queued for this client earlier, now at the head of the store.
  CRequest earlier_sale = sale;
  earlier_sale.m_AcctNo = "4000000000000077";
  QueueReversal(earlier_sale, "4013");
  ASSERT_TRUE(reverse_worker_.Start());
  ASSERT_TRUE(WaitUntil([] { return g_transactionStore.Count() == 2 && g_reversalStore.Count() == 0; }));

  ASSERT_TRUE(client->SendRequest(kCreditSale, 'A'));
  ASSERT_TRUE(WaitUntil([] { return g_transactionStore.Count() == 3; }));
  ASSERT_TRUE(host_link_->Start()) << host_link_->GetLastErrorText();  // all three in its first pass

  ClientAnswer answer;
  ASSERT_TRUE(client->ReadAnswer(answer));
  EXPECT_FALSE(answer.encrypted);
  EXPECT_EQ(PosTestClient::ElementValue(answer.document, "QELXReturnCode"), "001010");
  EXPECT_EQ(PosTestClient::ElementValue(answer.document, "TextResponse"), "User Abort.");
  ASSERT_TRUE(host.WaitForReceived(1, 30s));
  EXPECT_EQ(host.Received().front().kind.layout, test::HostReplyLayout::kReversal);
  // The sale answered and purged, the abort purged, the reversal finished and removed.
  EXPECT_TRUE(WaitUntil([] { return g_transactionStore.Count() == 0; }));
  EXPECT_EQ(host.Received().size(), 1u) << "the cancelled sale never left";
}

}  // namespace
}  // namespace qel
