// The real qel-server program with its host link on TLS to the fake processor host:
// sales answered by the processor, debit, EBT and batch close, a host that never
// answers (1007 to the client, a timeout reversal sent and answered), a reply without
// end, a reply in 1-byte segments, a TLS 1.2 host that renegotiates right before its
// reply, and a stop while a sale is in flight.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include "foundation/ParamIndex.h"
#include "tests/support/FakeProcessorHost.h"
#include "tests/support/PosTestClient.h"
#include "tests/support/RequestFrame.h"
#include "tests/support/ServerProcess.h"

namespace qel::test {
namespace {

using namespace std::chrono_literals;

using Fields = std::vector<std::pair<std::string, std::string>>;

// Reads one element's value from an answer's document, whether the answer is a plain
// acknowledgement or an encrypted reply.
std::string Element(const ClientAnswer& answer, const char* name) {
  return PosTestClient::ElementValue(answer.document, name);
}

// Puts the five fields every transaction shares first and the case's own fields after them, in the
// given order, so TranType and TranCode always come from `specific`.
std::string Request(const Fields& specific) {
  Fields fields = {{"TStream", "Transaction"},
                   {"MerchantID", "1"},
                   {"ClientID", "C1"},
                   {"InvoiceNo", "1"},
                   {"RefNo", "12"}};
  fields.insert(fields.end(), specific.begin(), specific.end());
  return JoinFields(fields);
}

// Built once, so every test that sends a credit sale sends the same body, and the log checks on
// its masked account refer to that body.
const std::string kCreditSale = CreditSaleBody();

class HostLinkServerTest : public ::testing::Test {
 protected:
  // The order matters. The host must be listening before ProcessorConf(host_) names it in
  // processor.conf, and the server must be running before the client connects to its port and logs
  // in. An ASSERT failing here ends the test before its body runs.
  void SetUp() override {
    ASSERT_TRUE(host_.Start()) << host_.LastError();
    ASSERT_TRUE(server_.WriteFile("processor.conf", ProcessorConf(host_, nullptr)));
    ASSERT_TRUE(server_.Start()) << server_.Output();
    ASSERT_TRUE(client_.Connect(server_.Port()));
    ASSERT_TRUE(client_.Login()) << client_.LastError();
  }

  // Sends the request, checks its "Queued" acknowledgement and reads the answer after it.
  ClientAnswer Exchange(const std::string& body) {
    ClientAnswer ack, answer;
    EXPECT_TRUE(client_.SendRequest(body));
    EXPECT_TRUE(client_.ReadAnswer(ack));
    // rfind with position 0 only checks that the text starts with "Queued:045:". The rest of the
    // acknowledgement is not compared.
    EXPECT_EQ(Element(ack, "TextResponse").rfind("Queued:045:", 0), 0u) << ack.document;
    // The 60 s limit is longer than the server's 35000 ms reply wait, so a timeout answer from a
    // silent host still arrives within it. EXPECT rather than ASSERT lets the caller get whatever
    // answer was read.
    EXPECT_TRUE(client_.ReadAnswer(answer, 60s));
    return answer;
  }

  FakeProcessorHost host_;
  ServerProcess server_{QEL_SERVER_BINARY};
  // client_ is built from server_.Keys(), so server_ must stay declared before it; members are
  // initialised in declaration order.
  PosTestClient client_{server_.Keys()};
};

TEST_F(HostLinkServerTest, CreditSalesAreApprovedAndDeclinedByTheProcessor) {
  // The script is used in request order: the first sale is answered and the second declined,
  // matching the loop's "Approved" then "Declined".
  host_.SetScript({HostBehaviour::Answer(), HostBehaviour::Decline()});
  for (const char* status : {"Approved", "Declined"}) {
    SCOPED_TRACE(status);
    const ClientAnswer answer = Exchange(kCreditSale);
    EXPECT_TRUE(answer.encrypted);
    EXPECT_EQ(Element(answer, "ResponseOrigin"), "Processor");
    EXPECT_EQ(Element(answer, "CmdStatus"), status);
    EXPECT_EQ(Element(answer, "UserTraceData"), "TRACE");
  }
  ASSERT_EQ(host_.Received().size(), 2u);
  EXPECT_EQ(host_.Received()[0].kind.layout, HostReplyLayout::kCredit);
  EXPECT_EQ(server_.Stop(SIGTERM), 0) << server_.Output();
  const std::string log = server_.ReadLogs();
  EXPECT_NE(log.find("Sending Request IP"), std::string::npos);
  // The processor's reply is logged truncated, not in full.
  EXPECT_NE(log.find("RESPONSE from VURERODORARUREV ->[{Truncated}] for 127.0.0.1:"), std::string::npos);
  EXPECT_NE(log.find("Interfaces Stopped."), std::string::npos);
  // The clear card number of the sale must not appear anywhere in the log.
  EXPECT_EQ(log.find("4111111111111111"), std::string::npos);
}

TEST_F(HostLinkServerTest, DebitEbtAndBatchCloseAreAnswered) {
  // Each case pairs a request body with the reply layout the host must see it as and the CmdStatus
  // the client must get. Batch close is an Admin stream and expects "Success", not "Approved".
  const struct {
    const char* name;
    std::string body;
    HostReplyLayout layout;
    const char* status;
  } cases[] = {
      {"debit sale",
       Request({{"TranType", "Debit"},
                {"TranCode", "Sale"},
                {"Track2", "4111111111111111=2612101"},
                {"Purchase", "10.00"},
                {"PINBlock", "0123456789ABCDEF"},
                {"DervdKey", "FFFF9876543210E00001"}}),
       HostReplyLayout::kDebit, "Approved"},
      {"EBT food stamp sale",
       Request({{"TranType", "EBT"},
                {"CardType", "Foodstamp"},
                {"TranCode", "Sale"},
                {"Track2", "6010561234567890=2612"},
                {"Purchase", "10.00"},
                {"PINBlock", "0123456789ABCDEF"},
                {"DervdKey", "FFFF9876543210E00001"}}),
       HostReplyLayout::kEbt, "Approved"},
      {"batch close",
       JoinFields({{"TStream", "Admin"},
                   {"MerchantID", "1"},
                   {"ClientID", "C1"},
                   {"TranCode", "BatchClose"},
                   {"BatchNo", "7"},
                   {"BatchItemCount", "3"},
                   {"CreditPurchaseCount", "3"},
                   {"CreditPurchaseAmount", "12.34"}}),
       HostReplyLayout::kBatchClose, "Success"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ClientAnswer answer = Exchange(c.body);
    EXPECT_TRUE(answer.encrypted) << answer.document;
    EXPECT_EQ(Element(answer, "ResponseOrigin"), "Processor");
    EXPECT_EQ(Element(answer, "CmdStatus"), c.status) << answer.document;
    ASSERT_FALSE(host_.Received().empty());
    // back() is the newest request the host received. The count of three after the loop shows that
    // each case reached the host exactly once.
    EXPECT_EQ(host_.Received().back().kind.layout, c.layout);
  }
  EXPECT_EQ(host_.Received().size(), 3u);
}

TEST_F(HostLinkServerTest, SilentHostGives1007AndItsSaleIsReversed) {
  // The sale gets no reply. The timeout reversal that follows is the host's second request, and
  // the host answers it.
  host_.SetScript({HostBehaviour::NeverAnswer(), HostBehaviour::Answer()});
  const ClientAnswer answer = Exchange(kCreditSale);  // after the 35000 ms reply wait
  // The 1007 answer is made by the server itself, so unlike a processor answer it is sent
  // unencrypted.
  EXPECT_FALSE(answer.encrypted);
  EXPECT_EQ(Element(answer, "QELXReturnCode"), "001007");
  EXPECT_EQ(Element(answer, "TextResponse"), "Timeout on Response");
  ASSERT_TRUE(host_.WaitForReceived(2, 60s));
  EXPECT_EQ(host_.Received()[1].kind.layout, HostReplyLayout::kReversal);
  ClientAnswer nothing;
  // The reversal's answer is consumed by the server, so nothing more reaches the client within 1.5
  // s.
  EXPECT_FALSE(client_.ReadAnswer(nothing, 1500ms)) << "the reversal is never the client's";
  EXPECT_EQ(server_.Stop(SIGTERM), 0) << server_.Output();
  const std::string log = server_.ReadLogs();
  // The reversal names the masked account, the amount in cents and reason 4021.
  EXPECT_NE(log.find("Adding Reversal (Attempt# 1) for this Transaction Acct:XXX...1111 PurchAmt:1000 -- "
                     "because 4021"),
            std::string::npos);
  EXPECT_EQ(log.find("NOT completed"), std::string::npos) << "the reversal was answered";
}

TEST_F(HostLinkServerTest, StopWithASaleInFlightAnswersItAndEnds) {
  // With NeverAnswer as the default, neither the sale nor any reversal ever gets a reply.
  host_.SetDefaultBehaviour(HostBehaviour::NeverAnswer());
  ASSERT_TRUE(client_.SendRequest(kCreditSale));
  ClientAnswer ack;
  ASSERT_TRUE(client_.ReadAnswer(ack));
  // Waiting until the host has the sale makes the stop arrive while the server is waiting for the
  // reply.
  ASSERT_TRUE(host_.WaitForReceived(1, 30s));
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(server_.Stop(SIGTERM), 0) << server_.Output();
  // 15 s is well below the 35000 ms reply wait, so the stop must cut that wait short.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 15s) << "neither the reply wait nor the whole drain";
  ClientAnswer answer;
  ASSERT_TRUE(client_.ReadAnswer(answer));
  EXPECT_EQ(Element(answer, "QELXReturnCode"), "001007");  // sent, and no reply came before the stop
  // A second answer follows the 1007: code 002003, which the server sends as it stops.
  ASSERT_TRUE(client_.ReadAnswer(answer));
  EXPECT_EQ(Element(answer, "QELXReturnCode"), "002003");
  const std::string log = server_.ReadLogs();
  EXPECT_NE(log.find("-- because 4021"), std::string::npos);
  EXPECT_NE(
      log.find("Reversal (Attempt# 1) NOT completed for this Transaction Acct:XXX...1111 PurchAmt:1000"),
      std::string::npos)
      << "the reversal left when the server stopped is named";
  // The client_ref_number the host received ties this log line to the sale that was actually sent.
  EXPECT_NE(log.find("-- server stopped -- sale ClientRefNumber:" + host_.Received()[0].client_ref_number +
                     " InvoiceNo:1 RefNo:12 Acct:XXX...1111 PurchAmt:1000"),
            std::string::npos)
      << "with the sale it reverses";
  EXPECT_NE(log.find("Server Shutdown . . ."), std::string::npos);
}

TEST_F(HostLinkServerTest, EndlessReplyGives1007AndItsSaleIsReversed) {
  // The first reply never ends. The server must give up on it and still send a reversal, which the
  // second script step answers.
  host_.SetScript({HostBehaviour::EndlessReply(), HostBehaviour::Answer()});
  const ClientAnswer answer = Exchange(kCreditSale);
  EXPECT_EQ(Element(answer, "QELXReturnCode"), "001007");
  ASSERT_TRUE(host_.WaitForReceived(2, 60s));
  EXPECT_EQ(host_.Received()[1].kind.layout, HostReplyLayout::kReversal);
  EXPECT_EQ(server_.Stop(SIGTERM), 0) << server_.Output();
  EXPECT_NE(server_.ReadLogs().find("Host unexpectedly disconnected.(ReceiveAndDecrypt)"), std::string::npos);
}

TEST_F(HostLinkServerTest, ReplyInOneByteSegmentsIsApprovedAndLoggedIncompleteOnce) {
  // The reply comes in one-byte segments 1 ms apart, so the server sees an incomplete message many
  // times while reading it.
  host_.SetScript({HostBehaviour::Trickle(1ms)});
  EXPECT_EQ(Element(Exchange(kCreditSale), "CmdStatus"), "Approved");
  EXPECT_EQ(server_.Stop(SIGTERM), 0) << server_.Output();
  const std::string log = server_.ReadLogs();
  const std::string incomplete = "Got incomplete message going to read some more....";
  const std::size_t first = log.find(incomplete);
  ASSERT_NE(first, std::string::npos);
  // Searching again from just past the first match must find nothing, so the line is logged once
  // for the reply, not once per segment.
  EXPECT_EQ(log.find(incomplete, first + 1), std::string::npos) << "once per reply";
}

// The same server with a processor host that speaks only TLS 1.2.
class Tls12HostLinkServerTest : public HostLinkServerTest {
 protected:
  // The handshake style must be set before the base SetUp starts the host, because the host is
  // started there.
  void SetUp() override {
    FakeProcessorHost::HandshakeStyle style;
    style.tls12_only = true;
    host_.SetHandshakeStyle(style);
    HostLinkServerTest::SetUp();
  }
};

TEST_F(Tls12HostLinkServerTest, ReplyRightBehindAHelloRequestIsApproved) {
  // The host sends a TLS 1.2 HelloRequest just before its reply. The reply must still be read, and
  // the log must hold no "Renegotiate" line.
  host_.SetScript({HostBehaviour::RekeyThenAnswer()});
  const ClientAnswer answer = Exchange(kCreditSale);
  EXPECT_EQ(Element(answer, "ResponseOrigin"), "Processor");
  EXPECT_EQ(Element(answer, "CmdStatus"), "Approved") << answer.document;
  EXPECT_EQ(server_.Stop(SIGTERM), 0) << server_.Output();
  EXPECT_EQ(server_.ReadLogs().find("Renegotiate"), std::string::npos);
}

// No fake host and no fixture here. The server's own processor.conf is used, and the server tries
// both the primary and the secondary host before answering.
TEST(HostLinkDownTest, BothHostsDownGive4003AndBothReasonsAreLogged) {
  ServerProcess server(QEL_SERVER_BINARY);  // its processor.conf names hosts that refuse
  ASSERT_TRUE(server.Start()) << server.Output();
  PosTestClient client(server.Keys());
  ASSERT_TRUE(client.Connect(server.Port()));
  ASSERT_TRUE(client.Login()) << client.LastError();
  ASSERT_TRUE(client.SendRequest(CreditSaleBody()));
  ClientAnswer ack, answer;
  ASSERT_TRUE(client.ReadAnswer(ack));
  ASSERT_TRUE(client.ReadAnswer(answer));
  EXPECT_FALSE(answer.encrypted);
  // When both connects fail, the client gets 004003 in an unencrypted answer, and the text carries
  // the 3006 connect error.
  EXPECT_EQ(Element(answer, "QELXReturnCode"), "004003");
  EXPECT_EQ(Element(answer, "TextResponse"), "Socket Error Trying to Connect Error 3006");
  EXPECT_EQ(server.Stop(SIGTERM), 0) << server.Output();
  const std::string log = server.ReadLogs();
  EXPECT_NE(log.find("Connect Failed Primary  - Socket Error Trying to Connect Error 3006"),
            std::string::npos);
  EXPECT_NE(log.find("Connect Failed Secondary - Socket Error Trying to Connect Error 3006"),
            std::string::npos);
  // The INTERFACE(3) response line logs the same connect error that was returned to the client.
  EXPECT_NE(
      log.find("RESPONSE from VURERODORARUREV INTERFACE(3) ->[Socket Error Trying to Connect Error 3006]"),
      std::string::npos);
}

}  // namespace
}  // namespace qel::test
