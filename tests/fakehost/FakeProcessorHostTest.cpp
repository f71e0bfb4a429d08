// The fake processor host seen by a plain OpenSSL client: its certificates verify (or
// fail) as each kind intends, and each behaviour does what it says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string>
#include <vector>

#include "tests/fakehost/TlsTestClient.h"
#include "tests/support/FakeProcessorHost.h"

namespace qel::test {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::steady_clock;

// The sale payload: seven fields, each ended by the \x1c separator, so Fields returns the seven
// plus a trailing empty one; every request here carries it, and the host's records are compared
// with it byte for byte.
const std::string kCreditSale =
    "*02000042000042\x1c"
    "1234564445550001\x1c"
    "D1C003000\x1c"
    "212100702000\x1c"
    "4111111111111111\x1c"
    "2912\x1c"
    "1000\x1c";

// Splitting starts from one empty field, so the result is never empty and a trailing separator
// yields a trailing empty field: "a\x1cb\x1c" gives {"a", "b", ""}; callers index fields[5] or
// fields[8] only after the size or completeness is checked or assumed.
std::vector<std::string> Fields(const std::string& text) {
  std::vector<std::string> fields(1);
  for (const char c : text) {
    if (c == '\x1c') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

std::string Lower(std::string text) {
  // The cast to unsigned char keeps std::tolower defined for bytes above 0x7f, which a plain char
  // may hold as a negative value.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Sends the credit sale on a fresh trusted connection and reads what comes back.
TlsTestClient::Reply ExchangeSale(const FakeProcessorHost& host) {
  TlsTestClient client;
  // A failed connect or send returns a default Reply whose complete is false, so the callers'
  // checks on complete catch both failures.
  if (!client.Connect(host.Port(), host.CaFile())) return {};
  if (!client.Send(BuildRequestEnvelope("000042", kCreditSale))) return {};
  return client.ReadEnvelope();
}

TEST(FakeProcessorHostTest, ApprovesACreditSaleForAClientThatTrustsItsCa) {
  FakeProcessorHost host;
  ASSERT_TRUE(host.Start()) << host.LastError();
  TlsTestClient client;
  ASSERT_TRUE(client.Connect(host.Port(), host.CaFile()));
  // Connect verifies by default, so success already means the chain and the name "localhost"
  // passed; this also pins the exact result code.
  EXPECT_EQ(client.VerifyResult(), X509_V_OK);
  const std::string request = BuildRequestEnvelope("000042", kCreditSale);
  ASSERT_TRUE(client.Send(request));
  const TlsTestClient::Reply reply = client.ReadEnvelope();
  ASSERT_TRUE(reply.complete) << reply.ssl_error;
  EXPECT_EQ(XmlElementValue(reply.bytes, "StatusCode"), "0");
  const std::vector<std::string> fields = Fields(XmlElementValue(reply.bytes, "Payload"));
  ASSERT_EQ(fields.size(), 15u);
  EXPECT_EQ(fields[0], "*02000042000042");
  EXPECT_EQ(fields[1], "APPROVAL");
  // Only the length of field 5 and its last three characters are fixed; the later tests read the
  // same three characters to tell a decline ("005") or a partial approval ("010") from an approval
  // ("000").
  EXPECT_EQ(fields[5].size(), 15u);
  EXPECT_EQ(fields[5].substr(12), "000");
  EXPECT_EQ(fields[7], "A00042");

  // Received() is read only after the host reports one envelope, so the check does not depend on
  // when the host records it relative to sending the reply.
  ASSERT_TRUE(host.WaitForReceived(1, seconds(20)));
  const std::vector<ReceivedEnvelope> received = host.Received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].envelope, request);
  EXPECT_EQ(received[0].client_ref_number, "000042");
  EXPECT_EQ(received[0].payload, kCreditSale);
  EXPECT_EQ(received[0].kind.layout, HostReplyLayout::kCredit);
  EXPECT_EQ(received[0].certificate, HostCertificate::kGood);
  EXPECT_EQ(received[0].connection, 1);
  EXPECT_EQ(host.ConnectionCount(), 1);
}

TEST(FakeProcessorHostTest, EachCertificateKindVerifiesAsIntended) {
  struct Case {
    HostCertificate kind;
    const char* host_name;
    long verify_result;
  };
  const Case cases[] = {
      {HostCertificate::kGood, "localhost", X509_V_OK},
      {HostCertificate::kExpired, "localhost", X509_V_ERR_CERT_HAS_EXPIRED},
      {HostCertificate::kWrongHost, "localhost", X509_V_ERR_HOSTNAME_MISMATCH},
      {HostCertificate::kWrongHost, kWrongHostName, X509_V_OK},  // only the name is wrong
      {HostCertificate::kSelfSigned, "localhost", X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT},
      {HostCertificate::kWrongPurpose, "localhost", X509_V_ERR_INVALID_PURPOSE},
      {HostCertificate::kForgedNames, "localhost", X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY},
  };
  // Each case starts its own host with that certificate, so one case's failed handshake cannot
  // affect the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(HostCertificateName(c.kind));
    FakeProcessorHost host(c.kind);
    ASSERT_TRUE(host.Start()) << host.LastError();
    TlsTestClient client;
    // With verification on, Connect succeeds exactly when the expected result is X509_V_OK; the
    // wrong-host certificate passes once the client checks kWrongHostName instead of "localhost".
    EXPECT_EQ(client.Connect(host.Port(), host.CaFile(), c.host_name), c.verify_result == X509_V_OK);
    EXPECT_EQ(client.VerifyResult(), c.verify_result) << X509_verify_cert_error_string(client.VerifyResult());
    // The host must count the connection even when the client ended the handshake.
    EXPECT_TRUE(host.WaitForConnections(1, seconds(20)));
  }
}

TEST(FakeProcessorHostTest, ForgedNamesLookRightButAreRefused) {
  const ForgedNames defaults;
  const ForgedNames custom{"txn-gateway2.payments-processor.example.net",
                           "Example Trusted Certificate Authority"};
  for (const ForgedNames& names : {defaults, custom}) {
    FakeProcessorHost host(names);
    ASSERT_TRUE(host.Start()) << host.LastError();
    TlsTestClient unchecked;
    // Verification is off here only so the handshake completes and the peer certificate can be
    // read.
    ASSERT_TRUE(unchecked.Connect(host.Port(), host.CaFile(), "localhost", false));
    EXPECT_EQ(unchecked.PeerName(false), names.subject);
    EXPECT_EQ(unchecked.PeerName(true), names.issuer);
    EXPECT_NE(Lower(unchecked.PeerName(true)).find("certificate authority"), std::string::npos);
    TlsTestClient checked;
    // The same certificate fails once the client checks it against the host's CA file, however
    // plausible its names look.
    EXPECT_FALSE(checked.Connect(host.Port(), host.CaFile()));
    EXPECT_NE(checked.VerifyResult(), X509_V_OK);
  }
}

TEST(FakeProcessorHostTest, ScriptThenDefaultBehaviour) {
  FakeProcessorHost host;
  // Behaviours are used one per envelope in script order, and the default applies once the script
  // runs out, so the sixth connection here (the fifth exchange) gets the partial approval.
  host.SetScript({HostBehaviour::Decline(), HostBehaviour::GatewayError(7, "Gateway <busy> & down"),
                  HostBehaviour::CloseWithoutReply(), HostBehaviour::CutMidReply()});
  host.SetDefaultBehaviour(HostBehaviour::PartialApproval("700"));
  ASSERT_TRUE(host.Start()) << host.LastError();
  {
    // A connection that sends no envelope (a start-up test) uses up no behaviour.
    TlsTestClient test_connection;
    ASSERT_TRUE(test_connection.Connect(host.Port(), host.CaFile()));
  }

  const TlsTestClient::Reply declined = ExchangeSale(host);
  ASSERT_TRUE(declined.complete);
  EXPECT_EQ(XmlElementValue(declined.bytes, "StatusCode"), "0");
  // A decline still carries status 0; only the last three characters of field 5 tell it apart.
  EXPECT_EQ(Fields(XmlElementValue(declined.bytes, "Payload"))[5].substr(12), "005");

  const TlsTestClient::Reply gateway_error = ExchangeSale(host);
  ASSERT_TRUE(gateway_error.complete);
  EXPECT_EQ(XmlElementValue(gateway_error.bytes, "StatusCode"), "7");
  // The host escapes <, > and & in the status message as XML entities.
  EXPECT_EQ(XmlElementValue(gateway_error.bytes, "StatusMsg"), "Gateway &lt;busy&gt; &amp; down");
  EXPECT_EQ(XmlElementValue(gateway_error.bytes, "Payload"), "");

  // A close notification, no reply.
  const TlsTestClient::Reply closed = ExchangeSale(host);
  EXPECT_FALSE(closed.complete);
  // SSL_ERROR_ZERO_RETURN means the host sent a TLS close notification before any reply byte.
  EXPECT_EQ(closed.ssl_error, SSL_ERROR_ZERO_RETURN);
  EXPECT_EQ(closed.bytes, "");

  // Half a record, then the connection ends without a close notification.
  TlsTestClient cut_client;
  ASSERT_TRUE(cut_client.Connect(host.Port(), host.CaFile()));
  ASSERT_TRUE(cut_client.Send(BuildRequestEnvelope("000042", kCreditSale)));
  const TlsTestClient::Reply cut = cut_client.ReadEnvelope();
  EXPECT_FALSE(cut.complete);
  // Not a clean close: the read ended inside a record the host never finished.
  EXPECT_NE(cut.ssl_error, SSL_ERROR_ZERO_RETURN);
  EXPECT_EQ(cut.bytes, "");
  EXPECT_TRUE(cut_client.HoldsPartialRecord());

  const TlsTestClient::Reply partial = ExchangeSale(host);
  ASSERT_TRUE(partial.complete);
  const std::vector<std::string> fields = Fields(XmlElementValue(partial.bytes, "Payload"));
  EXPECT_EQ(fields[5].substr(12), "010");
  EXPECT_EQ(fields[8], "700");

  // The test connection plus five exchanges.
  EXPECT_EQ(host.ConnectionCount(), 6);
  // Five, since the test connection sent no envelope.
  ASSERT_TRUE(host.WaitForReceived(5, seconds(20)));
  for (const ReceivedEnvelope& envelope : host.Received()) EXPECT_EQ(envelope.payload, kCreditSale);
}

TEST(FakeProcessorHostTest, DelayedAnswerComesAfterTheDelay) {
  FakeProcessorHost host;
  host.SetDefaultBehaviour(HostBehaviour::Delay(300));
  ASSERT_TRUE(host.Start()) << host.LastError();
  TlsTestClient client;
  ASSERT_TRUE(client.Connect(host.Port(), host.CaFile()));
  // The clock starts after the handshake, so only the wait for the reply is measured against the
  // 300 ms delay.
  const auto sent = steady_clock::now();
  ASSERT_TRUE(client.Send(BuildRequestEnvelope("000042", kCreditSale)));
  const TlsTestClient::Reply reply = client.ReadEnvelope();
  EXPECT_GE(steady_clock::now() - sent, milliseconds(300));
  ASSERT_TRUE(reply.complete);
  EXPECT_EQ(Fields(XmlElementValue(reply.bytes, "Payload"))[5].substr(12), "000");
}

TEST(FakeProcessorHostTest, NeverAnswerHoldsTheConnectionUntilStop) {
  FakeProcessorHost host;
  host.SetDefaultBehaviour(HostBehaviour::NeverAnswer());
  ASSERT_TRUE(host.Start()) << host.LastError();
  TlsTestClient client;
  ASSERT_TRUE(client.Connect(host.Port(), host.CaFile()));
  ASSERT_TRUE(client.Send(BuildRequestEnvelope("000042", kCreditSale)));
  // Waiting until the host holds the envelope makes Stop meet a connection it is deliberately not
  // answering.
  ASSERT_TRUE(host.WaitForReceived(1, seconds(20)));
  const auto stopping = steady_clock::now();
  host.Stop();
  // Stop must not wait on the held connection; the bound is well below the client's 20 s socket
  // limit.
  EXPECT_LT(steady_clock::now() - stopping, seconds(10));
  // Had the host answered, the reply would be waiting here.
  const TlsTestClient::Reply reply = client.ReadEnvelope();
  EXPECT_FALSE(reply.complete);
  EXPECT_EQ(reply.bytes, "");
}

TEST(FakeProcessorHostTest, ProcessorConfNamesBothHostsAndTheCa) {
  FakeProcessorHost a, b;
  ASSERT_TRUE(a.Start() && b.Start());
  // Each host line names localhost with that host's port, and the CA file comes from the first
  // host.
  EXPECT_EQ(ProcessorConf(a, &b), "HOST_A=localhost:" + std::to_string(a.Port()) + "\nHOST_B=localhost:" +
                                      std::to_string(b.Port()) + "\nCA_FILE=" + a.CaFile() + "\n");
  const std::string single = ProcessorConf(a, nullptr);
  const std::uint16_t unused = UnusedLoopbackPort();
  // Without a second host, HOST_B names a loopback port where nothing listens, as the refused
  // connection shows.
  EXPECT_NE(single.find("HOST_B=localhost:" + std::to_string(unused) + "\n"), std::string::npos);
  TlsTestClient refused;
  EXPECT_FALSE(refused.Connect(unused, a.CaFile()));
}

}  // namespace
}  // namespace qel::test
