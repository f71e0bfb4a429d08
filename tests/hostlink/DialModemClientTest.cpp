/*
 * Drives CDialModemClient against a FakeModemDevice and a test clock, following entries through
 * the shared transaction store. A test puts an entry in the kDialPending state. The client's
 * thread dials, sends the message as a frame after the host's ENQ, and settles the entry as
 * kDialAnswered, kDialFailed or kDialSentNoReply with a reply or an error text. Because the store
 * sends no notice of changes, the tests poll it. The fake modem logs the commands, frames, control
 * bytes, calls, hang-ups and DTR drops, and the test clock can be warped or advanced so modem
 * timeouts pass without real waiting.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ParamIndex.h"
#include "hostlink/DialBackupStatus.h"
#include "hostlink/DialModemClient.h"
#include "hostlink/HostEvents.h"
#include "tests/support/FakeModem.h"
#include "tests/support/PollUntil.h"
#include "tests/support/ProcessServices.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/TestServerFiles.h"
#include "tests/support/TestWaitClock.h"
#include "transaction/TransactionStore.h"

namespace qel {
namespace {

using test::FakeModemDevice;
using test::HostEvent;
using test::HostScript;
using test::ModemBehaviour;
using test::ModemLog;

// Framing bytes the fake host's scripts send, held as one-byte strings so they can be joined into
// a single read.
const std::string kFs(1, '\x1C');
const std::string kStx(1, '\x02');
const std::string kEtx(1, '\x03');
const std::string kEnq(1, '\x05');
const std::string kNak(1, '\x15');
// Plain chars for comparing with log.controls, which holds the bytes the client sends back.
constexpr char kAck = 0x06;
constexpr char kNakByte = 0x15;
// The init command the client must send first, compared byte for byte.
constexpr char kInitCommand[] = "AT&FE0Q0V1&C1&Q6X4$F1&D2S7=23S12=4S25=8";

// A host message of a sale with processing code 003000, as the builders make it.
std::string SaleMessage(int id) {
  char header[32];
  // The id fills two six-digit fields, so id 42 gives *02000042000042.
  std::snprintf(header, sizeof header, "*02%06d%06d", id, id);
  // The third field, D1C003000, is the processing code the dial path sends as 003001.
  return header + kFs + "0004455667788" + kFs + "D1C003000" + kFs + "212100002000" + kFs + "1000" + kFs;
}

// A host that asks for the frame (ENQ) and then never answers it.
HostScript SilentHost() {
  // ENQ on connect makes the client send its frame; after that the host stays silent, which keeps
  // a request waiting on the line.
  return [](HostEvent event, const std::string&, int) -> std::vector<std::string> {
    if (event == HostEvent::kConnected) return {kEnq};
    return {};
  };
}

// A dial-backup client on a fake modem, the store emptied around each test.
class DialModemClientTest : public testing::Test {
 protected:
  void SetUp() override {
    // The folder must exist before UseDialPrefix writes the merchant config into it.
    ASSERT_FALSE(folder_.Path().empty());
    // With an empty prefix, the dial command is ATDT and the number alone.
    UseDialPrefix("");
    g_transactionStore.Clear();
    g_reversalStore.Clear();
  }
  void TearDown() override {
    // The client is stopped first, so the check after it sees the line state a stop leaves behind.
    if (client_) client_->Stop();
    EXPECT_FALSE(g_dialLineEvent.IsSet()) << "a stopped client leaves no line up";
    client_.reset();
    g_transactionStore.Clear();
    g_reversalStore.Clear();
  }

  // Loads the demo merchant config with only the dial prefix replaced.
  void UseDialPrefix(const std::string& prefix) {
    ASSERT_TRUE(test::LoadMerchantConfig(
        folder_.Path(),
        test::WithParameters(test::DemoMerchantConfig(), {{ParamIndex::kDialPrefix, prefix}})));
  }

  void MakeClient(ModemBehaviour behaviour = {}, HostScript host = FakeModemDevice::AnsweringHost()) {
    auto device = std::make_unique<FakeModemDevice>(behaviour, std::move(host));
    // The raw pointer is taken before ownership moves into the client, and it stays valid only
    // until client_ is reset or replaced.
    modem_ = device.get();
    // The client's waits run on clock_, which is how SetWarp and Advance in the tests shorten
    // them.
    client_ = std::make_unique<CDialModemClient>(std::move(device), clock_);
  }
  void StartClient(ModemBehaviour behaviour = {}, HostScript host = FakeModemDevice::AnsweringHost()) {
    MakeClient(behaviour, std::move(host));
    // Port 1 opens /dev/ttyS0, as the first sale test checks.
    ASSERT_TRUE(client_->Start(1)) << client_->GetLastErrorText();
  }

  // Appends a request handed to the dial path; returns its store id. Its host message
  // holds the store id, so the entry is added first in a state the dial thread passes
  // over and handed to it whole in one replace, as the host worker does: a running dial
  // thread would otherwise send the entry without its message in between.
  static int AddDialPending(int reversal_attempts = 0) {
    CRequest request;
    request.m_TranCodeNumber = TranCodeNumber::kCreditSale;
    request.m_RequestMode = RequestMode::kEncrypted;
    request.m_RequestState = RequestState::kNone;
    request.m_ReversalAttemptCount = reversal_attempts;
    // AddTail fills in m_StoreId on the local copy, which the message below then uses.
    g_transactionStore.AddTail(request);
    request.m_Reply.m_HostRequestText = SaleMessage(request.m_StoreId);
    request.m_RequestState = RequestState::kDialPending;
    // EXPECT and not ASSERT, because ASSERT cannot return from a function that returns int.
    EXPECT_TRUE(g_transactionStore.ReplaceById(request.m_StoreId, request));
    return request.m_StoreId;
  }

  // The entry once the dial thread has settled it (left DialPending), or nothing.
  static std::optional<CRequest> WaitSettled(int id,
                                             std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    // The store tells nobody about changes: look again shortly.
    CRequest request;
    bool found = true;
    const bool settled = test::PollUntil(
        [&] {
          found = g_transactionStore.FindById(id, request);
          // An entry that disappears also ends the wait; it then yields nullopt instead of a
          // settled entry.
          return !found || request.m_RequestState != RequestState::kDialPending;
        },
        timeout);
    if (!settled || !found) return std::nullopt;
    return request;
  }

  bool WaitForLog(const std::function<bool(const ModemLog&)>& predicate) const {
    return modem_->WaitFor(predicate);
  }

  static std::string DialFrameOf(const std::string& message) {
    std::string changed = message;
    // Index 8 of D1C003000 is its last digit, the same place that ApplyDialProcessingCode changes.
    changed[changed.find("D1C003000") + 8] = '1';
    return FakeModemDevice::HostFrame(changed);
  }

  test::TempDirectory folder_;
  test::TestWaitClock clock_;
  FakeModemDevice* modem_ = nullptr;  // owned by the client
  std::unique_ptr<CDialModemClient> client_;
};

// Every failure is reported for COM 3, the port passed to Start.
TEST_F(DialModemClientTest, StartFailsWithTheReasonWhenThePortOrItsLinesAreMissing) {
  struct Case {
    ModemBehaviour behaviour;
    std::string text;
  } const cases[] = {
      {{.open_fails = true}, "Could not Open Com Port 3."},
      {{.dsr = false},
       "DSR found Inactive on Com Port 3.\r\nMake Sure Velmora Device is Connected and Powered."},
      {{.cts = false},
       "CTS found Inactive on Com Port 3.\r\nYou may have a defective COM Port.\r\nIf you are emulating a "
       "COM "
       "Port,(USB to Serial Converter or equivalent)\r\nthe emulation may not fully support Flow Control.\r\n"
       "Flow Control is required.\r\n"},
  };
  for (const Case& c : cases) {
    // Each loop makes a fresh client in place of the last one, so one case's state cannot leak
    // into the next.
    MakeClient(c.behaviour);
    EXPECT_FALSE(client_->Start(3));
    EXPECT_EQ(client_->GetLastErrorText(), c.text);
    EXPECT_EQ(client_->GetComLabel(), "COM 03");
    EXPECT_FALSE(modem_->IsOpen()) << "a failed start leaves the port closed";
    EXPECT_FALSE(IsDialBackupServing());
    // Stop is also called here so the next MakeClient replaces a client that has already been
    // stopped.
    client_->Stop();  // stopping a client that never started costs nothing
  }
}

TEST_F(DialModemClientTest, SaleGoesOutWithTheDialProcessingCodeAndItsReplyIsKept) {
  StartClient();
  EXPECT_TRUE(IsDialBackupServing());
  const int id = AddDialPending();
  const std::optional<CRequest> settled = WaitSettled(id);
  ASSERT_TRUE(settled);
  EXPECT_EQ(settled->m_RequestState, RequestState::kDialAnswered);
  // The kept reply ends with its ETX but has lost its STX and LRC.
  EXPECT_EQ(settled->m_Reply.m_HostReplyText, FakeModemDevice::ReplyText(1) + kEtx) << "without STX and LRC";
  EXPECT_TRUE(g_dialLineEvent.IsSet()) << "the line stays up for the next request";
  const ModemLog log = modem_->Log();
  // Only init and dial: the line stays up after the reply, so no hang-up command follows.
  ASSERT_EQ(log.commands.size(), 2u);
  EXPECT_EQ(log.commands[0], kInitCommand);
  EXPECT_EQ(log.commands[1], "ATDT18005550199");
  ASSERT_EQ(log.frames.size(), 1u);
  EXPECT_EQ(log.frames[0], DialFrameOf(SaleMessage(id))) << "003000 goes out as 003001, LRC over the change";
  // A single ACK is sent for the one good reply.
  EXPECT_EQ(log.controls, std::vector<char>{kAck});
  EXPECT_EQ(log.opened_paths, std::vector<std::string>{"/dev/ttyS0"});
}

TEST_F(DialModemClientTest, DialStringTakesThePrefixWhenThereIsOne) {
  UseDialPrefix("9W");
  StartClient();
  ASSERT_TRUE(WaitSettled(AddDialPending()));
  EXPECT_EQ(modem_->Log().commands.at(1), "ATDT9W18005550199");
}

// A modem answer to init or dial becomes the error text as it stands. RINGING, and CONNECT without
// carrier, become "Failed To Connect.", and silence gets a "No Response" text.
TEST_F(DialModemClientTest, InitAndDialFailuresEndTheRequestDialFailedWithTheirReason) {
  struct Case {
    ModemBehaviour behaviour;
    std::string text;
  } const cases[] = {
      {{.init_answer = "ERROR"}, "ERROR"},
      {{.init_answer = ""}, "Modem Failed - No Response to Init Command"},
      {{.dial_answer = "NO CARRIER"}, "NO CARRIER"},
      {{.dial_answer = "ERROR"}, "ERROR"},
      {{.dial_answer = "NO DIALTONE"}, "NO DIALTONE"},
      {{.dial_answer = "BUSY"}, "BUSY"},
      {{.dial_answer = "NO ANSWER"}, "NO ANSWER"},
      {{.dial_answer = "LINE IN USE"}, "LINE IN USE"},
      {{.dial_answer = "DIGITAL LINE DETECTED"}, "DIGITAL LINE DETECTED"},
      {{.dial_answer = "RINGING"}, "Failed To Connect."},
      {{.dial_answer = "CONNECT 19200", .carrier_on_connect = false}, "Failed To Connect."},
      {{.dial_answer = ""}, "Modem Failed - No Response to Dial Command"},
      {{.fail_writes = true}, "Com Port Transmit Failed!"},
  };
  for (const Case& c : cases) {
    StartClient(c.behaviour);
    // Warp is turned off again before the checks, so the next case starts with a normal clock.
    clock_.SetWarp(true);  // a silent modem times out at once
    const std::optional<CRequest> settled = WaitSettled(AddDialPending());
    clock_.SetWarp(false);
    ASSERT_TRUE(settled) << c.text;
    EXPECT_EQ(settled->m_RequestState, RequestState::kDialFailed) << c.text;
    EXPECT_EQ(settled->m_Reply.m_HostErrorText, c.text);
    EXPECT_FALSE(g_dialLineEvent.IsSet()) << c.text;
    const ModemLog log = modem_->Log();
    EXPECT_TRUE(log.frames.empty()) << c.text;
    // Where a case changes the init answer from OK, the two logged commands are both init tries
    // and no dial follows.
    if (c.behaviour.init_answer != "OK") {
      EXPECT_EQ(log.commands.size(), 2u) << "the init string is tried twice";
    }
    // Stopping here lets the next StartClient open the port again.
    client_->Stop();
  }
}

TEST_F(DialModemClientTest, BadLrcIsRefusedWithNakAndTheGoodResendAccepted) {
  // The first frame from the host carries a bad LRC, and the good frame comes only after the
  // client's NAK.
  StartClient({}, [](HostEvent event, const std::string&, int) -> std::vector<std::string> {
    if (event == HostEvent::kConnected) return {kEnq};
    if (event == HostEvent::kFrame) return {FakeModemDevice::HostFrame("GARBLED", false)};
    if (event == HostEvent::kNak) return {FakeModemDevice::HostFrame("APPROVED")};
    return {};
  });
  const std::optional<CRequest> settled = WaitSettled(AddDialPending());
  ASSERT_TRUE(settled);
  EXPECT_EQ(settled->m_RequestState, RequestState::kDialAnswered);
  EXPECT_EQ(settled->m_Reply.m_HostReplyText, "APPROVED" + kEtx);
  // NAK for the garbled frame, then ACK for the resend, while the client's own frame goes out only
  // once.
  EXPECT_EQ(modem_->Log().controls, (std::vector<char>{kNakByte, kAck}));
  EXPECT_EQ(modem_->Log().frames.size(), 1u);
}

TEST_F(DialModemClientTest, HostNakThenEnqMakesTheFrameGoOutAgain) {
  // The NAK and the ENQ in one read, and in two.
  const std::vector<std::vector<std::string>> refusals = {{kNak + kEnq}, {kNak, kEnq}};
  for (const std::vector<std::string>& refusal : refusals) {
    StartClient({}, [refusal](HostEvent event, const std::string&, int frame) -> std::vector<std::string> {
      if (event == HostEvent::kConnected) return {kEnq};
      // frame counts the client's frames, so only the first one is refused.
      if (event == HostEvent::kFrame && frame == 1) return refusal;
      if (event == HostEvent::kFrame) return {FakeModemDevice::HostFrame("APPROVED")};
      return {};
    });
    const int id = AddDialPending();
    const std::optional<CRequest> settled = WaitSettled(id);
    ASSERT_TRUE(settled) << refusal.size();
    EXPECT_EQ(settled->m_RequestState, RequestState::kDialAnswered) << refusal.size();
    const ModemLog log = modem_->Log();
    ASSERT_EQ(log.frames.size(), 2u) << refusal.size();
    // The resend is byte for byte the first frame, code change and LRC included.
    EXPECT_EQ(log.frames[1], log.frames[0]);
    EXPECT_EQ(log.frames[1], DialFrameOf(SaleMessage(id)));
    client_->Stop();
  }
}

TEST_F(DialModemClientTest, EnqInTheReadOfTheConnectLineIsNotLost) {
  // The fake modem delivers the connect line and the host's ENQ in one read.
  StartClient({.merge_connect_with_host = true});
  const std::int64_t start = clock_.NowMs();
  const int id = AddDialPending();
  ASSERT_TRUE(WaitForLog([](const ModemLog& log) { return log.frames.size() == 1; }));
  // A lost ENQ shows as the 3000 ms ENQ wait running out before the frame goes out.
  EXPECT_LT(clock_.NowMs() - start, CDialModemClient::kEnqMs);
  ASSERT_TRUE(WaitSettled(id));
}

TEST_F(DialModemClientTest, CarrierLostWhileWaitingEndsTheRequestSentNoReply) {
  StartClient({}, SilentHost());
  const int id = AddDialPending();
  ASSERT_TRUE(WaitForLog([](const ModemLog& log) { return log.frames.size() == 1; }));
  // Carrier drops only after the frame is out, so the request ends as sent with no reply and not
  // as failed.
  modem_->DropCarrier();
  clock_.SetWarp(true);  // the modem says NO CARRIER, not OK: the hang-up tries its escape too
  const std::optional<CRequest> settled = WaitSettled(id);
  clock_.SetWarp(false);
  ASSERT_TRUE(settled);
  EXPECT_EQ(settled->m_RequestState, RequestState::kDialSentNoReply);
  EXPECT_EQ(settled->m_Reply.m_HostErrorText, "Lost Carrier Waiting for Response.");
  EXPECT_FALSE(g_dialLineEvent.IsSet());
}

TEST_F(DialModemClientTest, ReplyThatNeverComesHasAReasonOfItsOwn) {
  // A failed dial first leaves "BUSY" as the last reason.
  StartClient({.dial_answer = "BUSY"}, SilentHost());
  const std::optional<CRequest> busy = WaitSettled(AddDialPending());
  ASSERT_TRUE(busy);
  EXPECT_EQ(busy->m_Reply.m_HostErrorText, "BUSY");
  // From here the modem answers normally, but the silent host still never replies.
  modem_->SetBehaviour({});
  const int id = AddDialPending();
  // Only the reply wait is longer than the dial answer's 30000 ms.
  ASSERT_TRUE(clock_.AdvanceWhileWaiting(CDialModemClient::kDialAnswerMs + 1, CDialModemClient::kReplyMs));
  // The frame has gone out, and the wait that remains is the one for the reply.
  ASSERT_EQ(modem_->Log().frames.size(), 1u);
  const std::optional<CRequest> settled = WaitSettled(id);
  ASSERT_TRUE(settled);
  EXPECT_EQ(settled->m_RequestState, RequestState::kDialSentNoReply);
  EXPECT_EQ(settled->m_Reply.m_HostErrorText, "Timed Out Waiting for Response.");
  // The timeout also hangs up the line.
  EXPECT_TRUE(WaitForLog([](const ModemLog& log) { return log.hang_ups == 1; })) << "the line is hung up";
}

TEST_F(DialModemClientTest, TwoRequestsGoOutOnOneCallAndTheIdleLineIsHungUpAfter30000Ms) {
  // Both entries are queued before Start, so the client finds them already waiting.
  const int first = AddDialPending();
  const int second = AddDialPending();
  StartClient();
  for (const int id : {first, second}) {
    const std::optional<CRequest> settled = WaitSettled(id);
    ASSERT_TRUE(settled);
    EXPECT_EQ(settled->m_RequestState, RequestState::kDialAnswered);
  }
  // Short of the idle time (with room for a slow machine) a new request still uses the line.
  clock_.Advance(CDialModemClient::kIdleHangUpMs - 5000);
  const int third_id = AddDialPending();
  const std::optional<CRequest> third = WaitSettled(third_id);
  ASSERT_TRUE(third);
  EXPECT_EQ(third->m_RequestState, RequestState::kDialAnswered);
  ModemLog log = modem_->Log();
  // One call serves all three requests: the line was still up when the third arrived.
  EXPECT_EQ(log.calls, 1);
  const std::vector<std::string> expected_frames = {
      DialFrameOf(SaleMessage(first)), DialFrameOf(SaleMessage(second)), DialFrameOf(SaleMessage(third_id))};
  EXPECT_EQ(log.frames, expected_frames) << "each request goes out once, with its message";
  EXPECT_EQ(log.hang_ups, 0);
  // 30000 ms after the last good exchange the line drops.
  clock_.Advance(CDialModemClient::kIdleHangUpMs + 1);
  ASSERT_TRUE(WaitForLog([](const ModemLog& log) { return log.hang_ups == 1; }));
  // The idle hang-up drops DTR once.
  EXPECT_EQ(modem_->Log().dtr_drops, 1);
}

TEST_F(DialModemClientTest, TimeoutReversalGoesOutOnAFreshCall) {
  StartClient();
  ASSERT_TRUE(WaitSettled(AddDialPending()));
  ASSERT_EQ(modem_->Log().calls, 1);
  // A reversal attempt count of 1 marks a timeout reversal, which needs a new call even while the
  // line is up.
  const std::optional<CRequest> reversal = WaitSettled(AddDialPending(1));
  ASSERT_TRUE(reversal);
  EXPECT_EQ(reversal->m_RequestState, RequestState::kDialAnswered);
  const ModemLog log = modem_->Log();
  // The open line is dropped by DTR before the second call is placed.
  EXPECT_EQ(log.dtr_drops, 1);
  EXPECT_EQ(log.calls, 2);
  EXPECT_EQ(log.frames.size(), 2u);
}

TEST_F(DialModemClientTest, ReversalThatCannotHangUpTheLineFails) {
  StartClient();
  ASSERT_TRUE(WaitSettled(AddDialPending()));
  // With all three hang-up methods disabled, the reversal cannot get its fresh call.
  modem_->SetBehaviour({.dtr_drop_hangs_up = false, .escape_works = false, .ath_works = false});
  const int id = AddDialPending(1);
  clock_.SetWarp(true);  // the escape's guard times
  const std::optional<CRequest> settled = WaitSettled(id);
  clock_.SetWarp(false);
  ASSERT_TRUE(settled);
  EXPECT_EQ(settled->m_RequestState, RequestState::kDialFailed);
  EXPECT_EQ(settled->m_Reply.m_HostErrorText, "Failed to Hang up Modem!");
  // Two or more drops show that the hang-up was tried again before the request was failed.
  EXPECT_GE(modem_->Log().dtr_drops, 2) << "tried twice";
}

TEST_F(DialModemClientTest, StopWithARequestOnTheLineEndsItAtOnce) {
  // With a silent host the request sits waiting for its reply when Stop comes.
  StartClient({}, SilentHost());
  const int id = AddDialPending();
  ASSERT_TRUE(WaitForLog([](const ModemLog& log) { return log.frames.size() == 1; }));
  const auto start = std::chrono::steady_clock::now();
  client_->Stop();
  // Generous: the reply wait would have lasted 35000 ms.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  CRequest request;
  // Stop has already settled the entry; there is no need to poll for it.
  ASSERT_TRUE(g_transactionStore.FindById(id, request));
  EXPECT_EQ(request.m_RequestState, RequestState::kDialSentNoReply);
  EXPECT_EQ(request.m_Reply.m_HostErrorText, "Dial Backup Server Shutting Down.");
  // Stop also closes the port and ends dial-backup service.
  EXPECT_FALSE(modem_->IsOpen());
  EXPECT_FALSE(IsDialBackupServing());
}

TEST_F(DialModemClientTest, ReplyThatArrivedAsTheStopCameIsKept) {
  StartClient({}, SilentHost());
  const int id = AddDialPending();
  ASSERT_TRUE(WaitForLog([](const ModemLog& log) { return log.frames.size() == 1; }));
  // The reply is delivered just before Stop, and the client keeps it instead of discarding it.
  modem_->Deliver(FakeModemDevice::HostFrame("APPROVED"));
  client_->Stop();
  CRequest request;
  ASSERT_TRUE(g_transactionStore.FindById(id, request));
  EXPECT_EQ(request.m_RequestState, RequestState::kDialAnswered);
  EXPECT_EQ(request.m_Reply.m_HostReplyText, "APPROVED" + kEtx);
}

TEST_F(DialModemClientTest, RequestsNotStartedAtTheStopStayDialPending) {
  StartClient({}, SilentHost());
  const int first = AddDialPending();
  ASSERT_TRUE(WaitForLog([](const ModemLog& log) { return log.frames.size() == 1; }));
  const int second = AddDialPending();
  // The second entry is still waiting behind the first when Stop comes.
  client_->Stop();
  CRequest request;
  ASSERT_TRUE(g_transactionStore.FindById(first, request));
  EXPECT_EQ(request.m_RequestState, RequestState::kDialSentNoReply);
  ASSERT_TRUE(g_transactionStore.FindById(second, request));
  // An entry that was never sent keeps its DialPending state, and only the first frame ever went
  // out.
  EXPECT_EQ(request.m_RequestState, RequestState::kDialPending);
  EXPECT_EQ(modem_->Log().frames.size(), 1u);
}

}  // namespace
}  // namespace qel
