// The host dispatcher's own logic against the real store, with no TLS host: abort
// requests, the rejections while stopping or without a worker, the bound on the workers
// in flight, the stop's drain, the request answered from the built-in tables and the
// hand-over to the dial path (the test plays the dial-backup thread in the store, or
// runs the real one on a fake modem).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ParamIndex.h"
#include "hostlink/DialBackupStatus.h"
#include "hostlink/DialModemClient.h"
#include "hostlink/HostInterface.h"
#include "hostlink/HostList.h"
#include "hostlink/TrafficMessages.h"
#include "tests/hostlink/HostLinkTestSupport.h"
#include "tests/support/FakeModem.h"
#include "tests/support/FakeProcessorHost.h"
#include "tests/support/TestWaitClock.h"

namespace qel {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr char kPeerP[] = "127.0.0.1:0011";
constexpr char kPeerQ[] = "127.0.0.1:0012";

// Starts request workers that wait for the gate before they run.
class WorkerGate {
 public:
  std::function<bool(std::function<void()>)> Starter() const {
    return [open = open_](std::function<void()> body) {
      std::thread([open, body] {
        open->Wait();
        body();
      }).detach();
      return true;
    };
  }
  void Open() { open_->Set(); }

 private:
  std::shared_ptr<Event> open_ = std::make_shared<Event>(Event::ResetMode::kManual);
};

CRequest Request(const std::string& peer, int tran_code = TranCodeNumber::kCreditSale,
                 int mode = RequestMode::kEncrypted) {
  CRequest request;
  request.m_ClientAddress = peer;
  request.m_TranCodeNumber = tran_code;
  request.m_RequestMode = mode;
  request.m_RequestState = RequestState::kQueued;
  request.m_TStream = "Transaction";
  request.m_AcctNo = "4111111111111111";
  request.m_ExpDate = "1226";
  request.m_Purchase = "1000";
  return request;
}

class HostDispatchTest : public test::HostLinkTest {
 protected:
  void SetUp() override {
    HostLinkTest::SetUp();
    UseTransportMethod("2");  // dial only: no TLS session, not even for the start test
    SetTrafficSink(&traffic_);
  }
  void TearDown() override {
    gate_.Open();
    if (host_) {
      host_->Stop();
      EXPECT_TRUE(host_->WaitForWorkers());
      host_.reset();
    }
    dial_client_.reset();
    SetTrafficSink(nullptr);
    HostLinkTest::TearDown();
  }

  static void UseTransportMethod(const std::string& method) {
    LoadConfig(test::WithParameters(test::DemoMerchantConfig(), {{ParamIndex::kTransportMethod, method}}));
  }

  // Limits whose workers wait for the gate.
  HostLinkLimits Gated(std::chrono::milliseconds drain = HostLinkLimits().drain) const {
    HostLinkLimits limits;
    limits.drain = drain;
    limits.start_worker = gate_.Starter();
    return limits;
  }

  CHostInterface& StartHost(HostLinkLimits limits = {}) {
    host_ = std::make_unique<CHostInterface>(std::move(limits));
    EXPECT_TRUE(host_->Start()) << host_->GetLastErrorText();
    return *host_;
  }

  static bool WaitForState(int id, int state) {
    return WaitUntil([&] { return StateOf(id) == state; });
  }

  // Two passes of the host thread have run completely since this call (each abort
  // request is applied at the start of a pass).
  static void WaitForTwoPasses() {
    for (int pass = 0; pass < 2; ++pass) {
      const int abort = Add(Request("127.0.0.1:9999", TranCodeNumber::kNone, RequestMode::kAbort));
      ASSERT_TRUE(WaitForState(abort, RequestState::kFinished));
      ASSERT_TRUE(g_transactionStore.RemoveById(abort));
    }
  }

  // Plays the dial-backup thread: waits for the request to be DialPending, then writes
  // the dial outcome into the store.
  static void AnswerDial(int id, int dial_state) {
    ASSERT_TRUE(WaitUntil([&] { return StateOf(id) == RequestState::kDialPending; }));
    CRequest request = *Entry(id);
    request.m_RequestState = dial_state;
    request.m_Reply.m_HostReplyText = dial_state == RequestState::kDialAnswered ? "X\x1C"
                                                                                  "APPROVAL"
                                                                                : "";
    request.m_Reply.m_HostErrorText = dial_state == RequestState::kDialAnswered ? "" : "No Carrier";
    ASSERT_TRUE(g_transactionStore.ReplaceById(id, request));
  }

  // Starts the real dial-backup client on a fake modem (in place of the test's own).
  test::FakeModemDevice& StartDialClient(test::HostScript host = test::FakeModemDevice::AnsweringHost(),
                                         test::ModemBehaviour behaviour = {}) {
    dial_thread_.reset();
    auto device = std::make_unique<test::FakeModemDevice>(behaviour, std::move(host));
    test::FakeModemDevice& modem = *device;
    dial_client_ = std::make_unique<CDialModemClient>(std::move(device), clock_);
    EXPECT_TRUE(dial_client_->Start(1)) << dial_client_->GetLastErrorText();
    return modem;
  }

  test::TrafficRecorder traffic_;
  WorkerGate gate_;
  std::unique_ptr<CHostInterface> host_;
  test::TestWaitClock clock_;
  std::unique_ptr<CDialModemClient> dial_client_;
  // The test plays the dial-backup thread unless it runs the real one.
  std::optional<CDialBackupServing> dial_thread_{std::in_place};
};

TEST_F(HostDispatchTest, AbortCancelsWhatItsClientQueuedBeforeItButNeverAServerReversal) {
  CRequest reversal = Request(kPeerP, TranCodeNumber::kTimeoutReversal);
  reversal.m_OriginalTranCode = TranCodeNumber::kCreditSale;
  reversal.m_ReversalAttemptCount = 1;
  const int server_reversal = Add(reversal, /*at_head=*/true);
  const int sale = Add(Request(kPeerP));
  const int other_client = Add(Request(kPeerQ));
  const int abort = Add(Request(kPeerP, TranCodeNumber::kNone, RequestMode::kAbort));
  const int sent_after = Add(Request(kPeerP));

  StartHost();
  EXPECT_TRUE(WaitForState(abort, RequestState::kFinished));
  EXPECT_TRUE(WaitForState(sale, RequestState::kCancelledByAbort));
  for (const int id : {server_reversal, other_client, sent_after}) {
    EXPECT_TRUE(WaitForState(id, RequestState::kDialPending)) << id;  // dispatched
  }

  // The applied abort still waits for its client to purge it: it cancels nothing more.
  const int next_sale = Add(Request(kPeerP));
  EXPECT_TRUE(WaitForState(next_sale, RequestState::kDialPending));
  // An abort after its target was dispatched changes nothing but itself.
  const int late_abort = Add(Request(kPeerP, TranCodeNumber::kNone, RequestMode::kAbort));
  EXPECT_TRUE(WaitForState(late_abort, RequestState::kFinished));
  for (const int id : {server_reversal, other_client, sent_after, next_sale}) {
    EXPECT_EQ(StateOf(id), RequestState::kDialPending) << id;
  }
  EXPECT_EQ(StateOf(sale), RequestState::kCancelledByAbort);
}

TEST_F(HostDispatchTest, ParamDownloadIsAnsweredWithoutTraffic) {
  UseTransportMethod("0");  // IP only: anything else would try a host
  const int id = Add(Request(kPeerP, TranCodeNumber::kEmvParamDownload));
  StartHost();
  ASSERT_TRUE(WaitForState(id, RequestState::kAnsweredIp));
  WaitForTwoPasses();
  EXPECT_TRUE(traffic_.Messages().empty());
  EXPECT_EQ(test::ReadLog().find("Sending Request"), std::string::npos);
}

TEST_F(HostDispatchTest, RequestsQueuedWhileTheStopDrainsAreRejectedWith4027) {
  StartHost(Gated(60s));
  const int in_flight = Add(Request(kPeerP));
  ASSERT_TRUE(WaitForState(in_flight, RequestState::kInProcess));

  const auto before = Clock::now();
  std::thread stopper([&] { host_->Stop(); });
  ASSERT_TRUE(WaitUntil([] { return g_hostShutdownEvent.IsSet(); }));
  const int queued_late = Add(Request(kPeerQ));
  EXPECT_TRUE(WaitForState(queued_late, RequestState::kRejected));
  EXPECT_EQ(Entry(queued_late)->m_StatusCode, 4027);
  gate_.Open();  // the request in flight ends, and with it the drain
  stopper.join();
  EXPECT_LT(Clock::now() - before, 30s);
  EXPECT_TRUE(WaitForState(in_flight, RequestState::kDialPending));  // its worker wrote its outcome
}

TEST_F(HostDispatchTest, StopReturnsAtOnceWhenIdleAndAfterTheDrainLimitWhenARequestIsStuck) {
  StartHost();
  auto before = Clock::now();
  host_->Stop();
  EXPECT_LT(Clock::now() - before, 10s) << "the default drain is 20000 ms";
  host_->Stop();  // again: harmless

  StartHost(Gated(300ms));
  const int stuck = Add(Request(kPeerP));
  ASSERT_TRUE(WaitForState(stuck, RequestState::kInProcess));
  before = Clock::now();
  host_->Stop();
  EXPECT_GE(Clock::now() - before, 300ms);
  EXPECT_EQ(host_->WorkersInFlight(), 1);
  gate_.Open();
  EXPECT_TRUE(host_->WaitForWorkers());
  EXPECT_EQ(StateOf(stuck), RequestState::kDialPending);  // it finished on its own
}

TEST_F(HostDispatchTest, RequestWithoutAWorkerThreadIsRejectedWith4024) {
  HostLinkLimits limits;
  limits.drain = 60s;
  limits.start_worker = [](std::function<void()>) { return false; };
  StartHost(limits);
  const int id = Add(Request(kPeerP));
  ASSERT_TRUE(WaitForState(id, RequestState::kRejected));
  EXPECT_EQ(Entry(id)->m_StatusCode, 4024);
  const auto before = Clock::now();
  host_->Stop();
  EXPECT_LT(Clock::now() - before, 30s) << "the number drawn was released";
}

TEST_F(HostDispatchTest, WorkersInFlightAreBoundedAndTheRestWaitQueued) {
  HostLinkLimits limits = Gated();
  limits.max_workers = 2;
  StartHost(limits);
  std::vector<int> ids;
  for (int i = 0; i < 3; ++i) ids.push_back(Add(Request(kPeerP, TranCodeNumber::kEmvParamDownload)));
  ASSERT_TRUE(WaitForState(ids[0], RequestState::kInProcess));
  ASSERT_TRUE(WaitForState(ids[1], RequestState::kInProcess));
  WaitForTwoPasses();  // the dispatcher goes on while every worker is busy
  EXPECT_EQ(StateOf(ids[2]), RequestState::kQueued);
  EXPECT_EQ(host_->WorkersInFlight(), 2);
  gate_.Open();
  for (const int id : ids) EXPECT_TRUE(WaitForState(id, RequestState::kAnsweredIp)) << id;
}

TEST_F(HostDispatchTest, DialRequestWithTheLineUpIsRetriedOnceAndReversedForTheFirstAttempt) {
  UseTransportMethod("1");
  g_dialLineEvent.Set();  // connected: straight to the dial path, no IP attempt
  StartHost();
  const int sale = Add(Request(kPeerP));
  ASSERT_TRUE(WaitForState(sale, RequestState::kDialPending));
  EXPECT_EQ(Entry(sale)->m_DialRetry, 1);
  AnswerDial(sale, RequestState::kDialSentNoReply);
  ASSERT_TRUE(test::LogShows("Sending Request Dial (retry)"));
  EXPECT_EQ(g_reversalStore.Count(), 1);
  EXPECT_TRUE(test::LogShows(
      "RESPONSE (reverse handler)from VURERODORARUREV INTERFACE ->[No Carrier] for 127.0.0.1:0011"));
  const CRequest retried = *Entry(sale);
  EXPECT_EQ(retried.m_RequestState, RequestState::kDialPending);
  EXPECT_EQ(retried.m_DialRetry, 0);
  EXPECT_TRUE(retried.m_Reply.m_HostErrorText.empty());
  EXPECT_FALSE(retried.m_Reply.m_HostRequestText.empty());  // the message sent is kept
  AnswerDial(sale, RequestState::kDialAnswered);
  ASSERT_TRUE(WaitForState(sale, RequestState::kAnsweredDial));
  EXPECT_EQ(traffic_.Messages(),
            (std::vector<int>{WM_APP_DIAL_REQUEST_SENT, WM_APP_DIAL_REQUEST_SENT, WM_APP_DIAL_RESPONSE}));
  EXPECT_EQ(test::ReadLog().find("Sending Request IP"), std::string::npos);
}

TEST_F(HostDispatchTest, DialOutcomesWithoutTheLineUpAreFinal) {
  StartHost();  // dial only, the line down at hand-over: no retry
  const struct {
    const char* name;
    int tran_code;
    int dial_state;
    int final_state;
    int reversals;
  } cases[] = {
      {"failed", TranCodeNumber::kCreditSale, RequestState::kDialFailed, RequestState::kFailed, 0},
      {"sale sent without reply", TranCodeNumber::kCreditSale, RequestState::kDialSentNoReply,
       RequestState::kSentNoReply, 1},
      {"return sent without reply", TranCodeNumber::kCreditReturn, RequestState::kDialSentNoReply,
       RequestState::kSentNoReply, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_reversalStore.Clear();
    const int id = Add(Request(kPeerP, c.tran_code));
    AnswerDial(id, c.dial_state);
    EXPECT_TRUE(WaitForState(id, c.final_state));
    EXPECT_EQ(g_reversalStore.Count(), c.reversals);
  }
}

TEST_F(HostDispatchTest, UnreachableHostsFailOrFallBackToDialByTransportMethod) {
  g_hostList.SetEndpoints(CHostEndpoint("127.0.0.1", std::to_string(test::UnusedLoopbackPort())),
                          CHostEndpoint("127.0.0.1", std::to_string(test::UnusedLoopbackPort())));
  UseTransportMethod("0");
  StartHost();
  const int ip_only = Add(Request(kPeerP));
  ASSERT_TRUE(WaitForState(ip_only, RequestState::kFailed));
  EXPECT_FALSE(Entry(ip_only)->m_Reply.m_HostErrorText.empty());
  EXPECT_TRUE(test::LogShows("RESPONSE from VURERODORARUREV INTERFACE(3) ->["));
  host_->Stop();

  g_transactionStore.Clear();
  UseTransportMethod("1");  // the line down: IP first, then the dial path
  StartHost();
  const int with_backup = Add(Request(kPeerQ));
  ASSERT_TRUE(WaitForState(with_backup, RequestState::kDialPending));
  std::istringstream log(test::ReadLog());
  for (std::string line; std::getline(log, line);) {
    EXPECT_FALSE(line.find("INTERFACE(3)") != std::string::npos && line.find(kPeerQ) != std::string::npos)
        << line;
  }
}

TEST_F(HostDispatchTest, DialRequestWithoutADialThreadFailsAfterABound) {
  HostLinkLimits limits;
  limits.dial_unavailable = 200ms;
  StartHost(limits);
  // While a dial-backup thread runs, a request waits for it as long as it takes.
  const int waiting = Add(Request(kPeerP));
  ASSERT_TRUE(WaitForState(waiting, RequestState::kDialPending));
  EXPECT_FALSE(WaitUntil([&] { return StateOf(waiting) != RequestState::kDialPending; }, 1500ms));
  // Without one (its start failed, or the transport method changed while running).
  dial_thread_.reset();
  const int stranded = Add(Request(kPeerQ));
  for (const int id : {waiting, stranded}) {
    ASSERT_TRUE(WaitForState(id, RequestState::kFailed)) << id;
    EXPECT_EQ(Entry(id)->m_Reply.m_HostErrorText, "Dial Backup Line Not Available.");
  }
  EXPECT_TRUE(
      test::LogShows("RESPONSE from VURERODORARUREV INTERFACE(5) ->[Dial Backup Line Not Available.] for " +
                     std::string(kPeerQ)));
  EXPECT_EQ(g_reversalStore.Count(), 0) << "nothing was sent";
}

TEST_F(HostDispatchTest, DialOutcomeWrittenAsTheHostLinkStopsIsFinishedNotOverwritten) {
  const struct {
    const char* name;
    int dial_state;
    int final_state;
    int reversals;
  } cases[] = {
      {"answered", RequestState::kDialAnswered, RequestState::kAnsweredDial, 0},
      {"sent without reply", RequestState::kDialSentNoReply, RequestState::kSentNoReply, 1},
      {"failed", RequestState::kDialFailed, RequestState::kFailed, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_reversalStore.Clear();
    StartHost();
    const int id = Add(Request(kPeerP));
    // The dial-backup thread answers, and the host link stops before its worker's next look.
    AnswerDial(id, c.dial_state);
    host_->Stop();
    EXPECT_TRUE(host_->WaitForWorkers());
    EXPECT_EQ(StateOf(id), c.final_state);
    EXPECT_EQ(g_reversalStore.Count(), c.reversals);
  }
}

// The dial path end to end: the dispatcher hands the sale over, the dial-backup thread
// sends it through the fake modem, and the worker finishes what the dial thread wrote.
TEST_F(HostDispatchTest, DialPathThroughTheModemAnswersASale) {
  test::FakeModemDevice& modem = StartDialClient();
  StartHost();
  const int sale = Add(Request(kPeerP));
  ASSERT_TRUE(WaitForState(sale, RequestState::kAnsweredDial));
  const CRequest answered = *Entry(sale);
  EXPECT_EQ(answered.m_Reply.m_HostReplyText, test::FakeModemDevice::ReplyText(1) + "\x03");
  const test::ModemLog log = modem.Log();
  ASSERT_EQ(log.frames.size(), 1u);
  EXPECT_NE(log.frames[0].find("D1C"), std::string::npos);
  EXPECT_EQ(log.commands.at(1), "ATDT18005550199");
  EXPECT_EQ(traffic_.Messages(), (std::vector<int>{WM_APP_DIAL_REQUEST_SENT, WM_APP_DIAL_RESPONSE}));
}

TEST_F(HostDispatchTest, DialPathThroughTheModemFailsWithTheModemsWord) {
  StartDialClient(test::FakeModemDevice::AnsweringHost(), {.dial_answer = "BUSY"});
  StartHost();
  const int sale = Add(Request(kPeerP));
  ASSERT_TRUE(WaitForState(sale, RequestState::kFailed));
  EXPECT_EQ(Entry(sale)->m_Reply.m_HostErrorText, "BUSY");
  EXPECT_EQ(g_reversalStore.Count(), 0);
}

TEST_F(HostDispatchTest, DialPathThroughTheModemRetriesAnUnansweredSaleOnceAndReversesIt) {
  // The host never answers the second frame; it answers the first and the third.
  test::FakeModemDevice& modem =
      StartDialClient([](test::HostEvent event, const std::string&, int frame) -> std::vector<std::string> {
        if (event == test::HostEvent::kConnected || event == test::HostEvent::kAck) return {"\x05"};
        if (event == test::HostEvent::kFrame && frame != 2) {
          return {test::FakeModemDevice::HostFrame(test::FakeModemDevice::ReplyText(frame))};
        }
        return {};
      });
  StartHost();
  ASSERT_TRUE(WaitForState(Add(Request(kPeerP)), RequestState::kAnsweredDial));
  ASSERT_TRUE(g_dialLineEvent.IsSet());
  const int sale = Add(Request(kPeerQ));  // handed over with the line up: one retry allowed
  // Only the reply wait is longer than the dial answer's 30000 ms.
  ASSERT_TRUE(clock_.AdvanceWhileWaiting(CDialModemClient::kDialAnswerMs + 1, CDialModemClient::kReplyMs));
  ASSERT_TRUE(WaitForState(sale, RequestState::kAnsweredDial));
  EXPECT_EQ(Entry(sale)->m_Reply.m_HostReplyText, test::FakeModemDevice::ReplyText(3) + "\x03");
  EXPECT_TRUE(test::LogShows("Sending Request Dial (retry)"));
  ASSERT_EQ(g_reversalStore.Count(), 1) << "the first attempt is reversed";
  CRequestList reversals;
  g_reversalStore.CopyAll(reversals);
  EXPECT_EQ(reversals.front().m_TranCodeNumber, TranCodeNumber::kTimeoutReversal);
  EXPECT_EQ(reversals.front().m_ClientAddress, kPeerQ);
  const test::ModemLog log = modem.Log();
  EXPECT_EQ(log.frames.size(), 3u);
  EXPECT_EQ(log.calls, 2) << "the line was dropped after the unanswered frame";
}

}  // namespace
}  // namespace qel
