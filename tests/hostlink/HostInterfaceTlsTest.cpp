// The host dispatcher over real TLS to the fake processor host on loopback: answers,
// the start-up test connection, failover, hosts that are down, a silent host and a
// host that trickles its reply past the reply wait with their timeout reversals, a
// reversal that keeps failing, and a stop with a request in flight.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/crypto.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/AppModes.h"
#include "foundation/ParamIndex.h"
#include "hostlink/HostInterface.h"
#include "hostlink/HostList.h"
#include "hostlink/ProcessorSettings.h"
#include "hostlink/ReverseWorker.h"
#include "hostlink/SecurityProvider.h"
#include "hostlink/TrafficMessages.h"
#include "platform/Event.h"
#include "processor/HostReplyParser.h"
#include "tests/hostlink/HostLinkTestSupport.h"
#include "tests/support/FakeProcessorHost.h"

namespace qel {
namespace {

using namespace std::chrono_literals;
using test::FakeProcessorHost;
using test::HostBehaviour;
using Clock = std::chrono::steady_clock;

constexpr char kPeer[] = "127.0.0.1:0031";

// A complete encrypted credit sale from kPeer; only the account number varies, so tests can look
// for its last four digits in the log.
CRequest CreditSale(const std::string& account = "4111111111111111") {
  CRequest sale;
  sale.m_ClientAddress = kPeer;
  sale.m_TranCodeNumber = TranCodeNumber::kCreditSale;
  sale.m_TranCodeName = "Sale";
  sale.m_RequestMode = RequestMode::kEncrypted;
  sale.m_RequestState = RequestState::kQueued;
  sale.m_TStream = "Transaction";
  sale.m_MerchantID = "4455667788";
  sale.m_CardType = "VISA";
  sale.m_AcctNo = account;
  sale.m_ExpDate = "1229";
  sale.m_Purchase = "1000";
  sale.m_Authorize = "1000";
  sale.m_InvoiceNo = "1";
  sale.m_RefNo = "12";
  return sale;
}

class HostInterfaceTlsTest : public test::HostLinkTest {
 protected:
  static void SetUpTestSuite() {
    HostLinkTest::SetUpTestSuite();
    // Initialized once for the whole suite and released in TearDownTestSuite, which the child
    // process in the last test also calls.
    ASSERT_TRUE(g_securityProvider.Initialize());
  }
  static void TearDownTestSuite() {
    g_securityProvider.Release();
    HostLinkTest::TearDownTestSuite();
  }
  void SetUp() override {
    HostLinkTest::SetUp();
    SetAppModes({.service_mode = true, .launcher_mode = false});
    UseSettings({});
    SetTrafficSink(&traffic_);
  }
  void TearDown() override {
    // Stopped in every test, including those that never start it.
    reverse_worker_.Stop();
    if (host_link_) {
      host_link_->Stop();
      EXPECT_TRUE(host_link_->WaitForWorkers());
      host_link_.reset();
    }
    SetTrafficSink(nullptr);
    SetAppModes({});
    HostLinkTest::TearDown();
  }

  // The demo configuration (start-up test connection off, IP only, certificates checked)
  // with these parameters changed.
  static void UseSettings(const std::map<unsigned, std::string>& values) {
    // An empty map gives the demo configuration unchanged.
    LoadConfig(test::WithParameters(test::DemoMerchantConfig(), values));
  }
  // processor.conf naming the hosts (b: a port that refuses when null), read as at start-up.
  static void UseHosts(const FakeProcessorHost& a, const FakeProcessorHost* b) {
    UseProcessorConf(test::ProcessorConf(a, b));
  }
  static void UseProcessorConf(const std::string& text) {
    const std::string path = work_dir_->Path("processor.conf");
    ASSERT_TRUE(test::WriteFileWithMode(path, text, 0600));
    const Status configured = ConfigureHostLink(path);
    // An ASSERT inside a helper returns only from the helper, so the calling test goes on after
    // this failure.
    ASSERT_TRUE(configured.IsOk()) << configured.ErrorText();
    g_hostList.Reset(true);
  }
  static void StartFakeHost(FakeProcessorHost& host) { ASSERT_TRUE(host.Start()) << host.LastError(); }

  // Each call replaces host_link_ and destroys the previous interface, so the tests that start
  // more than once stop the old one first.
  [[nodiscard]] bool StartHostLink(HostLinkLimits limits = {}) {
    host_link_ = std::make_unique<CHostInterface>(std::move(limits));
    return host_link_->Start();
  }

  static bool WaitForState(int id, int state) {
    return WaitUntil([&] { return StateOf(id) == state; });
  }
  // Formats a store id the way the envelope's client reference is checked here, for example 42 as
  // "000042".
  static std::string ClientRef(int id) {
    char text[16];
    std::snprintf(text, sizeof text, "%06d", id);
    return text;
  }

  test::TrafficRecorder traffic_;
  CReverseWorker reverse_worker_;
  std::unique_ptr<CHostInterface> host_link_;
};

TEST_F(HostInterfaceTlsTest, ApprovedAndDeclinedSalesAreAnsweredOverTls) {
  FakeProcessorHost host;
  StartFakeHost(host);
  // The first message gets an approval and the second a decline, in the same order as the loop
  // below.
  host.SetScript({HostBehaviour::Answer(), HostBehaviour::Decline()});
  UseHosts(host, nullptr);
  ASSERT_TRUE(StartHostLink()) << host_link_->GetLastErrorText();
  for (const bool approved : {true, false}) {
    SCOPED_TRACE(approved);
    const int id = Add(CreditSale());
    ASSERT_TRUE(WaitForState(id, RequestState::kAnsweredIp));
    CRequest answered = *Entry(id);
    // Received().back() is the envelope of the sale just answered, so its reference and payload
    // must match this request.
    const test::ReceivedEnvelope envelope = host.Received().back();
    EXPECT_EQ(envelope.client_ref_number, ClientRef(id));
    EXPECT_EQ(envelope.payload, answered.m_Reply.m_HostRequestText);
    EXPECT_NE(answered.m_DispatchTime, 0);
    // Parses the host's reply text into m_Reply so that m_Approved can be compared.
    ParseHostResponse(answered);
    EXPECT_EQ(answered.m_Reply.m_Approved, approved);
  }
  // One IP sent and one IP response message for each of the two sales, in that order.
  EXPECT_EQ(traffic_.Messages(), (std::vector<int>{WM_APP_IP_REQUEST_SENT, WM_APP_IP_RESPONSE,
                                                   WM_APP_IP_REQUEST_SENT, WM_APP_IP_RESPONSE}));
  EXPECT_TRUE(test::LogShows(std::string("RESPONSE from VURERODORARUREV ->[{Truncated}] for ") + kPeer));
  EXPECT_TRUE(test::LogShows("Sending Request IP"));
}

TEST_F(HostInterfaceTlsTest, StartUpTestConnection) {
  FakeProcessorHost host;
  StartFakeHost(host);
  const std::map<unsigned, std::string> connect_at_start = {{ParamIndex::kDoNotConnectToHostOnStartup, "N"}};

  UseSettings(connect_at_start);
  UseHosts(host, nullptr);
  ASSERT_TRUE(StartHostLink()) << host_link_->GetLastErrorText();
  // The start-up test opened exactly one connection to the host.
  EXPECT_EQ(host.ConnectionCount(), 1);
  host_link_->Stop();

  // Dial only: no TLS session at all, not even for the test.
  UseSettings({{ParamIndex::kDoNotConnectToHostOnStartup, "N"}, {ParamIndex::kTransportMethod, "2"}});
  ASSERT_TRUE(StartHostLink());
  // Still one: the dial-only start opened no connection.
  EXPECT_EQ(host.ConnectionCount(), 1);
  host_link_->Stop();

  UseSettings(connect_at_start);
  host.Stop();  // both hosts refuse now
  // With the fake host stopped and the second entry a refusing port, the start-up test cannot
  // connect and Start fails.
  ASSERT_FALSE(StartHostLink());
  const std::string reason = host_link_->GetLastErrorText();
  // rfind at position 0 is a prefix check: the reason must begin with the primary's line.
  EXPECT_EQ(reason.rfind("Failed to Connect to Razoza Advantage Gateway!\r\nPrimary  - ", 0), 0u) << reason;
  EXPECT_NE(reason.find("\r\nSecondary - "), std::string::npos) << reason;
  EXPECT_TRUE(g_hostShutdownEvent.IsSet()) << "a failed start has stopped";

  // In launcher mode the failure is logged and the host thread runs.
  SetAppModes({.service_mode = true, .launcher_mode = true});
  // The same refused hosts, but in launcher mode Start succeeds with no error text.
  ASSERT_TRUE(StartHostLink());
  EXPECT_EQ(host_link_->GetLastErrorText(), "");
  EXPECT_TRUE(test::LogShows("Failed to Connect to Razoza Advantage Gateway!"));
}

TEST_F(HostInterfaceTlsTest, StartGivesUpOnAStartUpTestThatDoesNotEnd) {
  // A host that takes the connection and never answers the handshake.
  const int silent = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(silent, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Port 0 lets the kernel choose a free port; getsockname reads it back for the configuration.
  ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(silent, 4), 0);
  ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string endpoint = "localhost:" + std::to_string(ntohs(address.sin_port));
  // Both hosts name the same silent endpoint, so failover cannot reach a working host.
  UseProcessorConf("HOST_A=" + endpoint + "\nHOST_B=" + endpoint + "\n");
  UseSettings({{ParamIndex::kDoNotConnectToHostOnStartup, "N"}});

  HostLinkLimits limits;
  // start_wait bounds how long Start waits for the host thread; the 9 s check shows the stop also
  // ended the stalled handshake.
  limits.start_wait = 300ms;
  const auto before = Clock::now();
  EXPECT_FALSE(StartHostLink(limits));
  EXPECT_LT(Clock::now() - before, 9s) << "the stop ended the handshake's wait";
  EXPECT_NE(host_link_->GetLastErrorText().find("did not start within 300 ms"), std::string::npos)
      << host_link_->GetLastErrorText();
  EXPECT_TRUE(test::LogShows("The VureroDorarurev Processing thread did not start within 300 ms."));
  close(silent);
}

TEST_F(HostInterfaceTlsTest, PrimaryDownSecondaryUsedAndKeptBothDownFails) {
  FakeProcessorHost host;
  StartFakeHost(host);
  // The primary is an unused loopback port that refuses, and the secondary is the fake host, whose
  // CA file is given so its certificate can be checked.
  UseProcessorConf("HOST_A=localhost:" + std::to_string(test::UnusedLoopbackPort()) +
                   "\nHOST_B=localhost:" + std::to_string(host.Port()) + "\nCA_FILE=" + host.CaFile() + "\n");
  ASSERT_TRUE(StartHostLink());
  for (int i = 0; i < 2; ++i) {
    const int id = Add(CreditSale());
    ASSERT_TRUE(WaitForState(id, RequestState::kAnsweredIp)) << i;
  }
  EXPECT_EQ(g_hostList.GetCurrent().GetPort(), std::to_string(host.Port()));
  // No start-up test runs in the demo configuration, so these are the two sales' connections.
  EXPECT_EQ(host.ConnectionCount(), 2);
  const std::string log = test::ReadLog();
  const std::size_t first = log.find("Connect Failed Primary  - ");
  ASSERT_NE(first, std::string::npos);
  // A second "Connect Failed Primary" would mean the second sale tried the primary again instead
  // of staying on the secondary.
  EXPECT_EQ(log.find("Connect Failed Primary  - ", first + 1), std::string::npos) << "the secondary was kept";

  // Now the secondary refuses too, so the next sale fails with error text and logs the secondary's
  // failure.
  host.Stop();
  const int failed = Add(CreditSale());
  ASSERT_TRUE(WaitForState(failed, RequestState::kFailed));
  EXPECT_FALSE(Entry(failed)->m_Reply.m_HostErrorText.empty());
  EXPECT_TRUE(test::LogShows("Connect Failed Secondary - "));
  EXPECT_TRUE(test::LogShows(std::string("RESPONSE from VURERODORARUREV INTERFACE(3) ->[")));
}

TEST_F(HostInterfaceTlsTest, SilentHostGetsATimeoutReversalThatIsSentAndAnswered) {
  FakeProcessorHost host;
  StartFakeHost(host);
  // The sale gets no answer; the next message, the timeout reversal, is answered.
  host.SetScript({HostBehaviour::NeverAnswer(), HostBehaviour::Answer()});
  UseHosts(host, nullptr);
  // Without the reversal worker, the reversal would only wait in g_reversalStore.
  ASSERT_TRUE(reverse_worker_.Start());
  HostLinkLimits limits;
  // A one-second reply wait keeps the test short; the sale ends as sent with no reply.
  limits.reply_wait = 1000ms;
  ASSERT_TRUE(StartHostLink(limits));
  const int sale = Add(CreditSale("4111111111111111"));
  ASSERT_TRUE(WaitForState(sale, RequestState::kSentNoReply));
  EXPECT_EQ(Entry(sale)->m_Reply.m_HostErrorText,
            "Timeout Waiting for Verifiable Packet from Host (ReceiveAndDecrypt)");
  // The second message the host received is the reversal of the sale.
  ASSERT_TRUE(host.WaitForReceived(2, 30s));
  EXPECT_EQ(host.Received()[1].kind.layout, test::HostReplyLayout::kReversal);
  // Answered, finished and removed by the reversal worker: only the sale is left.
  EXPECT_TRUE(WaitUntil([] { return g_transactionStore.Count() == 1 && g_reversalStore.Count() == 0; }));
  EXPECT_TRUE(test::LogShows(
      "Adding Reversal (Attempt# 1) for this Transaction Acct:XXX...1111 PurchAmt:1000 -- because 4021"));
  EXPECT_TRUE(test::LogShows(std::string("RESPONSE from VURERODORARUREV INTERFACE(1) ->[Timeout Waiting")));
  // The first reversal was answered, so no second attempt is logged.
  EXPECT_EQ(test::ReadLog().find("Attempt# 2"), std::string::npos);
}

TEST_F(HostInterfaceTlsTest, ReplyTrickledPastTheReplyWaitIsReversed) {
  FakeProcessorHost host;
  StartFakeHost(host);
  // The reply to the sale arrives in pieces 100 ms apart, taking longer than the one-second reply
  // wait.
  host.SetScript({HostBehaviour::Trickle(100ms), HostBehaviour::Answer()});
  UseHosts(host, nullptr);
  ASSERT_TRUE(reverse_worker_.Start());
  HostLinkLimits limits;
  limits.reply_wait = 1000ms;
  ASSERT_TRUE(StartHostLink(limits));
  const auto before = Clock::now();
  const int sale = Add(CreditSale());
  ASSERT_TRUE(WaitForState(sale, RequestState::kSentNoReply));
  EXPECT_LT(Clock::now() - before, 20s) << "one wait for the whole reply, however it trickles";
  EXPECT_EQ(Entry(sale)->m_Reply.m_HostErrorText,
            "Timeout Waiting for Verifiable Packet from Host (ReceiveAndDecrypt)");
  ASSERT_TRUE(host.WaitForReceived(2, 30s));
  EXPECT_EQ(host.Received()[1].kind.layout, test::HostReplyLayout::kReversal);
}

TEST_F(HostInterfaceTlsTest, ReversalThatKeepsFailingStopsAfterThreeAttempts) {
  FakeProcessorHost host;
  StartFakeHost(host);
  // Every message, the sale and each reversal alike, gets the gateway error.
  host.SetDefaultBehaviour(HostBehaviour::GatewayError(9001, "Gateway busy"));
  UseHosts(host, nullptr);
  ASSERT_TRUE(reverse_worker_.Start());
  ASSERT_TRUE(StartHostLink());
  const int sale = Add(CreditSale("4000000000000002"));
  ASSERT_TRUE(WaitForState(sale, RequestState::kSentNoReply));  // a gateway error: sent, no valid reply
  ASSERT_TRUE(test::LogShows(
      "Reversal (Attempt# 3) FAILED for this Transaction Acct:XXX...0002 PurchAmt:1000 (store id "));
  // Once the last attempt fails, its reversal leaves the transaction store and only the sale is
  // left.
  EXPECT_TRUE(WaitUntil([] { return g_transactionStore.Count() == 1; }));  // the last one removed too
  // Four messages reached the host, and none were left in g_reversalStore after the third failure.
  EXPECT_EQ(host.Received().size(), 4u) << "the sale and three reversals";
  EXPECT_EQ(g_reversalStore.Count(), 0);
  EXPECT_EQ(test::ReadLog().find("Attempt# 4"), std::string::npos);
}

// The host never answers and the reversal worker is not started, so the reversal made at the stop
// stays in its store to be counted.
TEST_F(HostInterfaceTlsTest, StopEndsTheWaitOfARequestInFlight) {
  FakeProcessorHost host;
  StartFakeHost(host);
  host.SetDefaultBehaviour(HostBehaviour::NeverAnswer());
  UseHosts(host, nullptr);
  ASSERT_TRUE(StartHostLink());  // the 35000 ms reply wait
  const int sale = Add(CreditSale());
  ASSERT_TRUE(host.WaitForReceived(1, 30s));
  const auto before = Clock::now();
  host_link_->Stop();
  // Stop must not wait out the 35000 ms reply wait, nor the whole drain.
  EXPECT_LT(Clock::now() - before, 15s) << "neither the reply wait nor the whole drain";
  EXPECT_EQ(StateOf(sale), RequestState::kSentNoReply);
  EXPECT_EQ(g_reversalStore.Count(), 1);
}

// The server exits as soon as its stop has counted the last request worker out, while
// that worker's thread may still be ending. It holds nothing of the crypto library's by
// then, so the library's clean-up at exit leaves nothing of it behind. Run in a child
// process whose worker thread ends only after that clean-up; the sanitizer build's leak
// check at exit is what sees a fault.
TEST_F(HostInterfaceTlsTest, AWorkerStillEndingWhenTheProcessExitsHoldsNoCryptoState) {
  // The threadsafe style runs the child by re-executing the test binary, which is needed because
  // threads already run in this process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto answer_stop_and_exit = [this] {
    FakeProcessorHost host;
    StartFakeHost(host);
    UseHosts(host, nullptr);
    Event cleaned_up{Event::ResetMode::kManual};
    std::thread worker;
    HostLinkLimits limits;
    // The worker thread is kept in a local so it can be joined after the clean-up; it captures
    // cleaned_up and body, and only this single worker is expected.
    limits.start_worker = [&](std::function<void()> body) {
      worker = std::thread([&cleaned_up, body = std::move(body)] {
        body();
        cleaned_up.Wait();  // past its end signal: still ending during the exit
      });
      return true;
    };
    EXPECT_TRUE(StartHostLink(std::move(limits))) << host_link_->GetLastErrorText();
    EXPECT_TRUE(WaitForState(Add(CreditSale()), RequestState::kAnsweredIp));
    host_link_->Stop();
    EXPECT_TRUE(host_link_->WaitForWorkers());
    host.Stop();
    // The child releases the security provider itself, as the suite teardown would.
    TearDownTestSuite();
    OPENSSL_cleanup();  // as the exit does first, while the worker's thread still runs
    cleaned_up.Set();
    worker.join();
    // Any failed expectation in the child becomes exit code 1, which EXPECT_EXIT then reports.
    std::exit(HasFailure() ? 1 : 0);
  };
  // The empty pattern accepts any stderr output; only the exit code is checked.
  EXPECT_EXIT(answer_stop_and_exit(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace qel
