/*
 * Runs CHostSslSession against fake processor hosts on the loopback address. The tests cover
 * connecting over TLS with or without certificate checks and failing over between the two
 * endpoints of the shared host list. They also cover sending an envelope and reading its reply,
 * and ending with the expected error code and text when a host misbehaves or the host link is
 * stopped. Each test loads a merchant configuration with a 5 s connect time-out into its own
 * folder, gives the session a provider that trusts the test CA, and points g_hostList at its
 * hosts. The shutdown event is process-wide, so fixtures clear it around each test, and timing
 * tests set it from another thread to end a wait.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ParamIndex.h"
#include "foundation/ParamSettings.h"
#include "hostlink/HostEvents.h"
#include "hostlink/HostList.h"
#include "hostlink/HostSslSession.h"
#include "hostlink/SecurityProvider.h"
#include "tests/support/FakeHostMessages.h"
#include "tests/support/FakeProcessorHost.h"
#include "tests/support/PollUntil.h"
#include "tests/support/ProcessServices.h"
#include "tests/support/SilentListener.h"
#include "tests/support/TempDirectory.h"
#include "transaction/Request.h"

namespace qel {
namespace {

using test::FakeProcessorHost;
using test::HostBehaviour;
using test::HostCertificate;
using Clock = std::chrono::steady_clock;

// The payload each exchange sends, fields split by 0x1C; the tests check that the host receives it
// as given.
constexpr char kHostRequest[] =
    "D1C\x1C"
    "003000\x1C"
    "4455667788\x1C"
    "1000\x1C";

// Elapsed whole milliseconds, for the tests that bound how long a stop or time-out takes.
long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The port goes in as its decimal text, the form CHostEndpoint holds.
CHostEndpoint EndpointOf(const std::string& host, std::uint16_t port) {
  return CHostEndpoint(host, std::to_string(port));
}

// Only the store id and the host request text are set; ApprovedExchange shows store id 42 going
// out as client reference 000042.
CRequest RequestWith(std::int32_t store_id, const std::string& host_request) {
  CRequest request;
  request.m_StoreId = store_id;
  request.m_Reply.m_HostRequestText = host_request;
  return request;
}

// The merchant configuration with VERIFY SSL CERTIFICATE as given and a 5 s connect time-out.
std::string MerchantConfig(bool verify_certificate) {
  // Defaults first, so every other parameter keeps its default value and only the two set below
  // differ.
  CParamSettings settings;
  (void)settings.SetDefaults();  // always true
  CParamSet params = settings.GetParamSet();
  EXPECT_TRUE(params.SetValue(ParamIndex::kVerifySslCertificate, verify_certificate ? "Y" : "N"));
  EXPECT_TRUE(params.SetValue(ParamIndex::kIpConnectTimeout, "5"));
  (void)settings.SetParamSet(params);  // always true
  return settings.ToCompactString();
}

// A security provider trusting the test CA, the process's merchant configuration and an
// empty shutdown event; each test sets the host list to its own hosts.
class HostSslSessionTest : public ::testing::Test {
 protected:
  // The event is cleared before anything connects, since a set event cuts connects and waits
  // short. UseConfig must run before the provider's first session reads the configuration.
  void SetUp() override {
    g_hostShutdownEvent.Reset();
    UseConfig(true);
    ASSERT_TRUE(provider_.Initialize());
    // The shared test PKI's CA; with checks on, the good fake-host certificate passes and the bad
    // kinds below are refused.
    const Status trusted = provider_.SetTrustAnchors(test::TestPki::Shared()->CaFile());
    ASSERT_TRUE(trusted.IsOk()) << trusted.ErrorText();
  }
  void TearDown() override { g_hostShutdownEvent.Reset(); }

  // Tests call this again after SetUp to switch checks off; the later load replaces the earlier
  // one.
  void UseConfig(bool verify_certificate) {
    ASSERT_TRUE(test::LoadMerchantConfig(folder_.Path(), MerchantConfig(verify_certificate)));
  }
  static void StartHost(FakeProcessorHost& host) { ASSERT_TRUE(host.Start()) << host.LastError(); }
  // Reset(true) makes the first endpoint current, so each test starts from a known side whatever
  // an earlier test left.
  static void UseHosts(const CHostEndpoint& a, const CHostEndpoint& b) {
    g_hostList.SetEndpoints(a, b);
    g_hostList.Reset(true);
  }
  // Both endpoints name the same host, so a failover after a failed try lands on it again; the
  // certificate cases count on that for their two connections.
  static void UseHost(const FakeProcessorHost& host, const std::string& name = "localhost") {
    UseHosts(EndpointOf(name, host.Port()), EndpointOf(name, host.Port()));
  }

  test::TempDirectory folder_;
  CSecurityProvider provider_;
};

// A full exchange. Once the reply is read, the request-sent flag reads false, and the error code
// reads 9999. The host sees exactly one envelope, carrying the store id as a six-digit client
// reference and the request unchanged.
TEST_F(HostSslSessionTest, ApprovedExchange) {
  FakeProcessorHost host;
  StartHost(host);
  UseHost(host);
  CHostSslSession session(provider_);
  ASSERT_TRUE(session.ConnectToHost(true)) << session.GetErrorText();
  EXPECT_TRUE(session.BuildEnvelope(RequestWith(42, kHostRequest)));
  ASSERT_TRUE(session.ExchangeWithHost()) << session.GetErrorText();
  session.Disconnect();

  const CHostResponseParser& reply = session.GetReply();
  EXPECT_FALSE(reply.IsRequestSent());
  EXPECT_EQ(reply.GetStatusCode(), 0);
  EXPECT_FALSE(reply.GetPayload().empty());
  EXPECT_EQ(session.GetErrorCode(), 9999);
  const std::vector<test::ReceivedEnvelope> received = host.Received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].envelope, test::BuildRequestEnvelope("000042", kHostRequest));
  EXPECT_EQ(received[0].client_ref_number, "000042");
  EXPECT_EQ(received[0].payload, kHostRequest);
}

// Connecting by address instead of name: the check compares the address with the good
// certificate's and passes.
TEST_F(HostSslSessionTest, IpAddressEndpointIsCheckedAgainstTheCertificatesAddress) {
  FakeProcessorHost host;
  StartHost(host);
  UseHost(host, "127.0.0.1");
  CHostSslSession session(provider_);
  ASSERT_TRUE(session.ConnectToHost(false)) << session.GetErrorText();
}

// Each bad certificate kind must fail the chain check with its own status and text. The code is
// the 32-bit status read as signed, so with the high bit set it prints negative in the error text.
TEST_F(HostSslSessionTest, CertificatesThatFailTheCheckAreRefused) {
  const struct {
    HostCertificate kind;
    std::uint32_t status;
    const char* text;
  } cases[] = {
      {HostCertificate::kExpired, 0x800B0101, "SSL Certificate is Expired."},
      {HostCertificate::kWrongHost, 0x800B010F, "SSL Certificate Common Name Does Not Match."},
      {HostCertificate::kSelfSigned, 0x800B0109, "SSL Certificate - Untrusted Root"},
      {HostCertificate::kWrongPurpose, 0x800B0110, "CERT_E_WRONG_USAGE"},
      // Names that look like the processor's and its certificate authority's earn nothing:
      // no trusted certificate signed it.
      {HostCertificate::kForgedNames, 0x800B010A, "CERT_E_CHAINING"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(test::HostCertificateName(c.kind));
    FakeProcessorHost host(c.kind);
    StartHost(host);
    UseHost(host);
    CHostSslSession session(provider_);
    EXPECT_FALSE(session.ConnectToHost(false));
    const auto code = static_cast<std::int32_t>(c.status);
    EXPECT_EQ(session.GetErrorCode(), code);
    EXPECT_EQ(session.GetErrorText(),
              "VerifyCertificateChain Failed (F) - Error = " + std::to_string(code) + " more: " + c.text);
    EXPECT_TRUE(host.WaitForConnections(2, std::chrono::seconds(20)));  // both tries, same host
    // A refused connection sends no envelope.
    EXPECT_TRUE(host.Received().empty());
  }
}

// The wrong-host certificate fails by address with the same status it gets by name in the table
// above.
TEST_F(HostSslSessionTest, WrongAddressForTheCertificateIsRefused) {
  FakeProcessorHost host(HostCertificate::kWrongHost);
  StartHost(host);
  UseHost(host, "127.0.0.1");
  CHostSslSession session(provider_);
  EXPECT_FALSE(session.ConnectToHost(false));
  EXPECT_EQ(session.GetErrorCode(), static_cast<std::int32_t>(0x800B010F));
}

// With VERIFY SSL CERTIFICATE N, even a self-signed or forged certificate connects and a full
// exchange runs.
TEST_F(HostSslSessionTest, VerifyNAcceptsAnyCertificate) {
  UseConfig(false);
  for (HostCertificate kind : {HostCertificate::kSelfSigned, HostCertificate::kForgedNames}) {
    SCOPED_TRACE(test::HostCertificateName(kind));
    FakeProcessorHost host(kind);
    StartHost(host);
    UseHost(host);
    CHostSslSession session(provider_);
    ASSERT_TRUE(session.ConnectToHost(false)) << session.GetErrorText();
    EXPECT_TRUE(session.BuildEnvelope(RequestWith(1, kHostRequest)));
    EXPECT_TRUE(session.ExchangeWithHost()) << session.GetErrorText();
  }
}

// The first endpoint has no listener, so the first session fails over to the second, and the list
// keeps it current. The next session goes straight there, so the host counts two connections, one
// for each session.
TEST_F(HostSslSessionTest, PrimaryDownSecondaryUsedAndKept) {
  FakeProcessorHost host;
  StartHost(host);
  const CHostEndpoint down = EndpointOf("localhost", test::UnusedLoopbackPort());
  const CHostEndpoint up = EndpointOf("localhost", host.Port());
  UseHosts(down, up);
  {
    CHostSslSession session(provider_);
    ASSERT_TRUE(session.ConnectToHost(false)) << session.GetErrorText();
  }
  EXPECT_EQ(g_hostList.GetCurrent(), up);
  {
    CHostSslSession session(provider_);
    ASSERT_TRUE(session.ConnectToHost(false)) << session.GetErrorText();
    EXPECT_TRUE(session.BuildEnvelope(RequestWith(2, kHostRequest)));
    EXPECT_TRUE(session.ExchangeWithHost()) << session.GetErrorText();
  }
  EXPECT_EQ(g_hostList.GetCurrent(), up);
  EXPECT_EQ(host.ConnectionCount(), 2);
}

// With true, the error text joins both endpoints' failures under Primary and Secondary labels,
// separated by CRLF. After both fail, the list makes the first endpoint current again.
TEST_F(HostSslSessionTest, BothDownGivesTheCombinedTextAndStartsOverWithTheFirst) {
  const CHostEndpoint first = EndpointOf("localhost", test::UnusedLoopbackPort());
  const CHostEndpoint second = EndpointOf("", 443);
  UseHosts(first, second);
  CHostSslSession session(provider_);
  EXPECT_FALSE(session.ConnectToHost(true));
  EXPECT_EQ(session.GetErrorText(),
            "Primary  - Socket Error Trying to Connect Error 3006\r\n"
            "Secondary - DNS Lookup of '' Failed with Error 11001.");
  EXPECT_EQ(g_hostList.GetCurrent(), first);

  CHostSslSession plain(provider_);
  EXPECT_FALSE(plain.ConnectToHost(false));
  // With false, only the failure of the endpoint tried last, the second, is kept.
  EXPECT_EQ(plain.GetErrorText(), "DNS Lookup of '' Failed with Error 11001.");
}

// Uses a listener that drops connection attempts and one that never finishes the handshake.
// Setting the shutdown event mid-connect must end ConnectToHost fast and fail it, leave the
// secondary untried, and keep the first endpoint current.
TEST_F(HostSslSessionTest, AStopEndsTheConnectionAtOnceAndTriesNoOtherHost) {
  for (const auto mode :
       {test::SilentListener::Mode::kSynsDropped, test::SilentListener::Mode::kHandshakeNeverComes}) {
    SCOPED_TRACE(mode == test::SilentListener::Mode::kSynsDropped ? "connect" : "handshake");
    test::SilentListener silent(mode);
    ASSERT_TRUE(silent.Start()) << silent.LastError();
    FakeProcessorHost secondary;
    StartHost(secondary);
    const CHostEndpoint first = EndpointOf("localhost", silent.Port());
    UseHosts(first, EndpointOf("localhost", secondary.Port()));
    // Cleared each round, because the previous round left it set.
    g_hostShutdownEvent.Reset();
    CHostSslSession session(provider_);
    // Connect runs on another thread so this one can set the event while it waits. The poll makes
    // sure an attempt has begun, so the stop falls inside the connect.
    auto connect = std::async(std::launch::async, [&] { return session.ConnectToHost(true); });
    ASSERT_TRUE(test::PollUntil([&] { return silent.ConnectAttempted(); }, std::chrono::seconds(20)));
    const Clock::time_point set_at = Clock::now();
    g_hostShutdownEvent.Set();
    ASSERT_EQ(connect.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_LT(MsSince(set_at), 2000);  // well before the 5 s connect time-out
    EXPECT_FALSE(connect.get());
    EXPECT_EQ(session.GetErrorText().find("Secondary"), std::string::npos) << session.GetErrorText();
    EXPECT_EQ(secondary.ConnectionCount(), 0);
    EXPECT_EQ(g_hostList.GetCurrent(), first);
  }
}

// Each exchange must fail after the host got the envelope, so these tests check the error and that
// the request counts as sent.
class ExchangeFailureTest : public HostSslSessionTest {
 protected:
  // Connects to a good host that behaves as told and runs one exchange, which must fail.
  void ExchangeWith(HostBehaviour behaviour, int reply_timeout_ms = 30000) {
    StartHost(host_);
    host_.SetScript({std::move(behaviour)});
    UseHost(host_);
    ASSERT_TRUE(session_.ConnectToHost(false)) << session_.GetErrorText();
    // Set after connecting and before the exchange; only the reply wait is shortened, so the
    // connect itself keeps its usual time-out.
    session_.SetReplyTimeout(reply_timeout_ms);
    EXPECT_TRUE(session_.BuildEnvelope(RequestWith(7, kHostRequest)));
    EXPECT_FALSE(session_.ExchangeWithHost());
    // The host must hold the envelope, so each failure came after sending.
    EXPECT_TRUE(host_.WaitForReceived(1, std::chrono::seconds(20)));
  }

  FakeProcessorHost host_;
  // provider_ lives in the base class, which is constructed before this member, so the reference
  // is to a built provider.
  CHostSslSession session_{provider_};
};

// With a 700 ms reply wait, the failure must come no sooner, with 3010 and the time-out text.
TEST_F(ExchangeFailureTest, SilentHostTimesOutWith3010) {
  const Clock::time_point start = Clock::now();
  ExchangeWith(HostBehaviour::NeverAnswer(), 700);
  EXPECT_GE(MsSince(start), 700);
  EXPECT_EQ(session_.GetErrorCode(), 3010);
  EXPECT_EQ(session_.GetErrorText(), "Timeout Waiting for Verifiable Packet from Host (ReceiveAndDecrypt)");
  EXPECT_TRUE(session_.GetReply().IsRequestSent());
}

// Another thread sets the shutdown event once the host holds the envelope; the default 30 s wait
// must end far earlier, still with 3010.
TEST_F(ExchangeFailureTest, HostLinkStopEndsTheReplyWait) {
  auto stop = std::async(std::launch::async, [this] {
    EXPECT_TRUE(host_.WaitForReceived(1, std::chrono::seconds(30)));
    g_hostShutdownEvent.Set();
  });
  const Clock::time_point start = Clock::now();
  ExchangeWith(HostBehaviour::NeverAnswer());
  stop.get();
  EXPECT_LT(MsSince(start), 25000);  // well before the 30 s reply wait
  EXPECT_EQ(session_.GetErrorCode(), 3010);
  EXPECT_TRUE(session_.GetReply().IsRequestSent());
}

// The host drops the connection partway through its reply record.
TEST_F(ExchangeFailureTest, ReplyCutMidRecordFailsWith3007) {
  ExchangeWith(HostBehaviour::CutMidReply());
  EXPECT_EQ(session_.GetErrorCode(), 3007);
  EXPECT_EQ(session_.GetErrorText(), "Host unexpectedly disconnected.(ReceiveAndDecrypt)");
  EXPECT_TRUE(session_.GetReply().IsRequestSent());
}

TEST_F(ExchangeFailureTest, HostEndingTheSessionBeforeReplyingCountsAsSentWithoutReply) {
  ExchangeWith(HostBehaviour::CloseWithoutReply());
  EXPECT_EQ(session_.GetErrorText(), "Host Signaled End of Session. (ReceiveAndDecrypt)");
  EXPECT_TRUE(session_.GetReply().IsRequestSent());
}

// The text is GA:, the gateway's code, a dash and its message, and the parser's status code holds
// the gateway's code.
TEST_F(ExchangeFailureTest, GatewayErrorGivesItsCodeAndMessage) {
  ExchangeWith(HostBehaviour::GatewayError(-5, "Invalid Merchant"));
  EXPECT_EQ(session_.GetErrorText(), "GA:-5-Invalid Merchant");
  EXPECT_EQ(session_.GetReply().GetStatusCode(), -5);
  EXPECT_TRUE(session_.GetReply().IsRequestSent());
}

// Hosts that send their reply, or no reply, in ways other TLS stacks and real networks
// do. Each exchange runs with 2 s waits; a watchdog stops the host link if one has not
// ended within kBound, so that a wait that never ends fails the test instead of hanging it.
class MisbehavingHostTest : public HostSslSessionTest {
 protected:
  // Each case must end well within this, or the watchdog ends it by setting the shutdown event.
  static constexpr auto kBound = std::chrono::seconds(20);
  static constexpr int kShortWaitMs = 2000;

  struct Outcome {
    bool connected = false;
    bool answered = false;
    int error_code = 0;
    std::string error_text;
    std::string payload;
    bool request_sent = false;
    Clock::duration took{};
  };

  // A fresh host and session for each case: connect, build, one exchange. Session values are read
  // only after the watchdog is joined and the event cleared.
  Outcome ExchangeWith(FakeProcessorHost::HandshakeStyle style, HostBehaviour behaviour) {
    FakeProcessorHost host;
    host.SetHandshakeStyle(std::move(style));
    StartHost(host);
    host.SetScript({std::move(behaviour)});
    UseHost(host);
    CHostSslSession session(provider_);
    session.SetReplyTimeout(kShortWaitMs);
    session.SetHandshakeTimeout(kShortWaitMs);

    // The watchdog owns the future moved into it; if kBound passes before set_value, it sets the
    // shutdown event to cut any wait short.
    std::promise<void> ended;
    auto watchdog = std::async(std::launch::async, [ended = ended.get_future()] {
      if (ended.wait_for(kBound) == std::future_status::timeout) g_hostShutdownEvent.Set();
    });
    Outcome outcome;
    const Clock::time_point start = Clock::now();
    outcome.connected = session.ConnectToHost(false);
    // Without a connect, or if the envelope cannot be built, no exchange runs and answered stays
    // false.
    if (outcome.connected && session.BuildEnvelope(RequestWith(9, kHostRequest))) {
      outcome.answered = session.ExchangeWithHost();
    }
    outcome.took = Clock::now() - start;
    // Signal, join, then clear: a late Set from the watchdog cannot stay set into the next case.
    ended.set_value();
    watchdog.get();
    g_hostShutdownEvent.Reset();
    outcome.error_code = session.GetErrorCode();
    outcome.error_text = session.GetErrorText();
    outcome.payload = session.GetReply().GetPayload();
    outcome.request_sent = session.GetReply().IsRequestSent();
    return outcome;
  }
};

// Replies mixed with TLS post-handshake traffic, or split into 1-byte pieces, must still be read
// in time, with the request-sent flag cleared. A reply sent in the host's first flight must be the
// payload the session gets.
TEST_F(MisbehavingHostTest, RepliesThatComeAmongHandshakeMessagesAreRead) {
  const std::string early_reply = test::BuildReplyEnvelope("EARLY", 0, "Success");
  const struct {
    const char* name;
    bool tls12_only;
    bool reply_in_first_flight;
    HostBehaviour behaviour;
  } cases[] = {
      // As hosts do that send their session ticket with their Finished.
      {"TLS 1.3 reply in the host's first flight", false, true, HostBehaviour::Answer()},
      {"TLS 1.3 key update then the reply", false, false, HostBehaviour::RekeyThenAnswer()},
      {"TLS 1.2 HelloRequest then the reply", true, false, HostBehaviour::RekeyThenAnswer()},
      {"reply in 1-byte segments", false, false, HostBehaviour::Trickle(std::chrono::milliseconds(1))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeProcessorHost::HandshakeStyle style;
    style.tls12_only = c.tls12_only;
    // The reply goes out with the handshake, before the session has sent anything.
    if (c.reply_in_first_flight) style.early_reply = early_reply;
    const Outcome outcome = ExchangeWith(style, c.behaviour);
    ASSERT_TRUE(outcome.connected) << outcome.error_text;
    EXPECT_TRUE(outcome.answered) << outcome.error_text;
    EXPECT_LT(outcome.took, kBound);
    EXPECT_FALSE(outcome.request_sent);
    if (c.reply_in_first_flight) {
      EXPECT_EQ(outcome.payload, "EARLY");
    } else {
      EXPECT_FALSE(outcome.payload.empty());
    }
  }
}

// Each host keeps the session waiting in its own way, and each case must end within kBound with
// the listed code and text. The request counts as sent exactly when the connect succeeded.
TEST_F(MisbehavingHostTest, HostsThatMissADeadlineEndTheExchange) {
  using std::chrono::milliseconds;
  const std::string no_reply = "Timeout Waiting for Verifiable Packet from Host (ReceiveAndDecrypt)";
  const struct {
    const char* name;
    bool tls12_only;
    milliseconds handshake_byte_gap;
    HostBehaviour behaviour;
    bool connected;
    int error_code;
    std::string error_text;
  } cases[] = {
      {"reply a byte every 100 ms", false, milliseconds(0), HostBehaviour::Trickle(milliseconds(100)), true,
       3010, no_reply},
      {"TLS 1.3 key update every 200 ms", false, milliseconds(0),
       HostBehaviour::RekeyForever(milliseconds(200)), true, 3010, no_reply},
      {"TLS 1.3 key updates without a pause", false, milliseconds(0),
       HostBehaviour::RekeyForever(milliseconds(0)), true, 3010, no_reply},
      {"TLS 1.2 renegotiation every 200 ms", true, milliseconds(0),
       HostBehaviour::RekeyForever(milliseconds(200)), true, 3010, no_reply},
      {"handshake a byte every 50 ms", false, milliseconds(50), HostBehaviour::Answer(), false, 3103,
       "Server disconnected unexpectedly."},
      // Longer than its envelope's 16-bit length can say: a reply cut short.
      {"endless reply", false, milliseconds(0), HostBehaviour::EndlessReply(), true, 3007,
       "Host unexpectedly disconnected.(ReceiveAndDecrypt)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeProcessorHost::HandshakeStyle style;
    style.tls12_only = c.tls12_only;
    style.byte_gap = c.handshake_byte_gap;
    const Outcome outcome = ExchangeWith(style, c.behaviour);
    EXPECT_LT(outcome.took, kBound);
    EXPECT_EQ(outcome.connected, c.connected);
    EXPECT_FALSE(outcome.answered);
    EXPECT_EQ(outcome.error_code, c.error_code);
    EXPECT_EQ(outcome.error_text, c.error_text);
    // A slow handshake fails the connect, so no envelope went out and the flag stays false.
    EXPECT_EQ(outcome.request_sent, c.connected);
  }
}

// Payload and message are decoded once, so an escaped &amp;amp; comes back as &amp;. The script
// holds one behaviour for each of the two sessions below.
TEST_F(HostSslSessionTest, AnEscapedReplyIsReadDecoded) {
  FakeProcessorHost host;
  StartHost(host);
  // A ReplyWith payload goes out as given, here escaped the way an XML writer does it; the
  // host escapes a StatusMsg itself.
  host.SetScript({HostBehaviour::ReplyWith(test::XmlEscape("APPROVAL & <done> &amp;")),
                  HostBehaviour::GatewayError(-5, "Merchant <7> & \"x\"")});
  UseHost(host);
  const struct {
    bool exchanged;
    std::string payload;
    std::string error_text;
  } expected[] = {
      {true, "APPROVAL & <done> &amp;", ""},
      {false, "", "GA:-5-Merchant <7> & \"x\""},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.payload + e.error_text);
    CHostSslSession session(provider_);
    ASSERT_TRUE(session.ConnectToHost(false)) << session.GetErrorText();
    EXPECT_TRUE(session.BuildEnvelope(RequestWith(3, kHostRequest)));
    EXPECT_EQ(session.ExchangeWithHost(), e.exchanged) << session.GetErrorText();
    if (e.exchanged) {
      EXPECT_EQ(session.GetReply().GetPayload(), e.payload);
    } else {
      EXPECT_EQ(session.GetErrorText(), e.error_text);
    }
  }
}

// A request one byte over the maximum fails with 3107 before anything goes out; one of exactly the
// maximum goes out whole.
TEST_F(HostSslSessionTest, RequestOverTheMaximumMessageIsNotSent) {
  FakeProcessorHost host;
  StartHost(host);
  UseHost(host);
  CHostSslSession session(provider_);
  ASSERT_TRUE(session.ConnectToHost(false)) << session.GetErrorText();
  const std::size_t maximum = session.GetMaximumMessage();
  ASSERT_GT(maximum, 0u);
  EXPECT_TRUE(session.BuildEnvelope(RequestWith(3, "")));
  // With an empty request, the envelope's size is the fixed frame, so maximum minus frame is the
  // longest request that fits. For example, a maximum of 1000 and a frame of 200 allow 800 bytes,
  // and 801 are refused.
  const std::size_t frame = session.GetRequestText().size();

  const std::string too_long(maximum - frame + 1, 'A');
  EXPECT_TRUE(session.BuildEnvelope(RequestWith(3, too_long)));
  EXPECT_FALSE(session.ExchangeWithHost());
  EXPECT_EQ(session.GetErrorCode(), 3107);
  EXPECT_EQ(session.GetErrorText(), "Message too large to Send!.");
  EXPECT_FALSE(session.GetReply().IsRequestSent());

  // The host takes one envelope per connection: the one it gets is the one of exactly
  // the maximum size, so nothing of the longer one went out.
  const std::string longest(maximum - frame, 'B');
  EXPECT_TRUE(session.BuildEnvelope(RequestWith(4, longest)));
  EXPECT_TRUE(session.ExchangeWithHost()) << session.GetErrorText();
  const std::vector<test::ReceivedEnvelope> received = host.Received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].envelope.size(), maximum);
  EXPECT_EQ(received[0].payload, longest);
}

// Eight sessions on their own threads share the provider and the host list; each must get a
// non-empty reply, and the host must count eight envelopes.
TEST_F(HostSslSessionTest, ParallelSessionsEachGetTheirReply) {
  FakeProcessorHost host;
  StartHost(host);
  UseHost(host);
  constexpr int kSessions = 8;
  std::vector<std::future<bool>> results;
  for (int i = 0; i < kSessions; ++i) {
    results.push_back(std::async(std::launch::async, [this, i] {
      CHostSslSession session(provider_);
      return session.ConnectToHost(false) && session.BuildEnvelope(RequestWith(100 + i, kHostRequest)) &&
             session.ExchangeWithHost() && !session.GetReply().GetPayload().empty();
    }));
  }
  for (auto& result : results) EXPECT_TRUE(result.get());
  EXPECT_EQ(host.Received().size(), static_cast<std::size_t>(kSessions));
}

}  // namespace
}  // namespace qel
