// The host dispatcher's own logic against the real store, with no TLS host: abort
// requests, the rejections while stopping or without a worker, the bound on the workers
// in flight, the stop's drain, the request answered from the built-in tables and the
// hand-over to the dial path (the test plays the dial-backup thread in the store).
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ParamIndex.h"
#include "hostlink/HostInterface.h"
#include "hostlink/HostList.h"
#include "hostlink/TrafficMessages.h"
#include "platform/Mutex.h"
#include "tests/hostlink/HostLinkTestSupport.h"

namespace qel {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr char kPeerP[] = "127.0.0.1:0011";
constexpr char kPeerQ[] = "127.0.0.1:0012";

class TrafficRecorder : public CTrafficSink {
 public:
  void Post(int message) override {
    MutexLock lock(mutex_);
    messages_.push_back(message);
  }
  std::vector<int> Messages() {
    MutexLock lock(mutex_);
    return messages_;
  }

 private:
  Mutex mutex_;
  std::vector<int> messages_ GUARDED_BY(mutex_);
};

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

int Add(CRequest request, bool at_head = false) {
  if (at_head) {
    g_transactionStore.AddHead(request);
  } else {
    g_transactionStore.AddTail(request);
  }
  return request.m_StoreId;
}

// A loopback port nothing listens on: connects to it are refused at once.
int ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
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

  TrafficRecorder traffic_;
  WorkerGate gate_;
  std::unique_ptr<CHostInterface> host_;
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
  EXPECT_EQ(ReadLog().find("Sending Request"), std::string::npos);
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
  ASSERT_TRUE(LogShows("Sending Request Dial (retry)"));
  EXPECT_EQ(g_reversalStore.Count(), 1);
  EXPECT_TRUE(
      LogShows("RESPONSE (reverse handler)from VURERODORARUREV INTERFACE ->[No Carrier] for 127.0.0.1:0011"));
  const CRequest retried = *Entry(sale);
  EXPECT_EQ(retried.m_RequestState, RequestState::kDialPending);
  EXPECT_EQ(retried.m_DialRetry, 0);
  EXPECT_TRUE(retried.m_Reply.m_HostErrorText.empty());
  EXPECT_FALSE(retried.m_Reply.m_HostRequestText.empty());  // the message sent is kept
  AnswerDial(sale, RequestState::kDialAnswered);
  ASSERT_TRUE(WaitForState(sale, RequestState::kAnsweredDial));
  EXPECT_EQ(traffic_.Messages(),
            (std::vector<int>{WM_APP_DIAL_REQUEST_SENT, WM_APP_DIAL_REQUEST_SENT, WM_APP_DIAL_RESPONSE}));
  EXPECT_EQ(ReadLog().find("Sending Request IP"), std::string::npos);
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
  g_hostList.SetEndpoints(CHostEndpoint("127.0.0.1", std::to_string(ClosedPort())),
                          CHostEndpoint("127.0.0.1", std::to_string(ClosedPort())));
  UseTransportMethod("0");
  StartHost();
  const int ip_only = Add(Request(kPeerP));
  ASSERT_TRUE(WaitForState(ip_only, RequestState::kFailed));
  EXPECT_FALSE(Entry(ip_only)->m_Reply.m_HostErrorText.empty());
  EXPECT_TRUE(LogShows("RESPONSE from VURERODORARUREV INTERFACE(3) ->["));
  host_->Stop();

  g_transactionStore.Clear();
  UseTransportMethod("1");  // the line down: IP first, then the dial path
  StartHost();
  const int with_backup = Add(Request(kPeerQ));
  ASSERT_TRUE(WaitForState(with_backup, RequestState::kDialPending));
  std::istringstream log(ReadLog());
  for (std::string line; std::getline(log, line);) {
    EXPECT_FALSE(line.find("INTERFACE(3)") != std::string::npos && line.find(kPeerQ) != std::string::npos)
        << line;
  }
}

}  // namespace
}  // namespace qel
