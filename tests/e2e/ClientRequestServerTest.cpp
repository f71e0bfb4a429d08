// Requests to the real qel-server program: the answer the server gives itself, and
// card data that never reaches the log in clear.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "tests/support/PosTestClient.h"
#include "tests/support/RequestFrame.h"
#include "tests/support/ServerProcess.h"

namespace qel::test {
namespace {

std::string Element(const ClientAnswer& answer, const char* name) {
  return PosTestClient::ElementValue(answer.document, name);
}

std::string Sale(const std::vector<std::pair<std::string, std::string>>& card_fields) {
  std::vector<std::pair<std::string, std::string>> fields = {
      {"TStream", "Transaction"}, {"MerchantID", "1"}, {"ClientID", "C1"}, {"TranType", "Credit"},
      {"TranCode", "Sale"},       {"InvoiceNo", "1"},  {"RefNo", "12"},    {"Purchase", "10.00"}};
  fields.insert(fields.end(), card_fields.begin(), card_fields.end());
  return JoinFields(fields);
}

TEST(ClientRequestServerTest, ServerVersionIsAnsweredAndNoCardNumberIsLogged) {
  ServerProcess server(QEL_SERVER_BINARY);
  ASSERT_TRUE(server.Start()) << server.Output();
  PosTestClient client(server.Keys());
  ASSERT_TRUE(client.Connect(server.Port()));
  ASSERT_TRUE(client.Login()) << client.LastError();

  ASSERT_TRUE(client.SendRequest(JoinFields(
      {{"TStream", "Admin"}, {"MerchantID", "x"}, {"ClientID", "C1"}, {"TranCode", "ServerVersion"}})));
  ClientAnswer ack;
  ASSERT_TRUE(client.ReadAnswer(ack));
  EXPECT_EQ(Element(ack, "TextResponse"), "Queued:045:000");
  ClientAnswer version;
  ASSERT_TRUE(client.ReadAnswer(version));
  ASSERT_TRUE(version.encrypted);
  EXPECT_EQ(Element(version, "QELXReturnCode"), "500000");
  EXPECT_EQ(Element(version, "ProductName"), "Sorvane");
  EXPECT_EQ(Element(version, "ProductVersion"), "GH 5.16");

  // Mistyped numbers (wrong check digit): only the masking of the request hides them;
  // the log writer's own net catches valid card numbers only.
  const std::vector<std::string> cards = {"4111111111111112", "5454545454545455", "4012888888881882",
                                          "6011000990139425"};
  const std::vector<std::string> requests = {
      client.Requests().Frame(Sale({{"Track2", cards[1] + "=2612101"}, {"AcctNo", cards[0]}})),
      client.Requests().Frame(Sale({{"AcctNo", cards[2]}, {"ExpDate", "1226"}, {"AcctNo", cards[0]}})),
      client.Requests().Frame(Sale(
          {{"Track1", "%B" + cards[3] + "^DOE/JOHN^2612101?"}, {"AcctNo", cards[2]}, {"CVVData", "123"}})),
      // Refused before decryption: the received text itself is logged.
      "TRACE\x1C"
      "000\x02" +
          Sale({{"AcctNo", cards[3]}, {"ExpDate", "1226"}}),
  };
  for (const std::string& request : requests) {
    ASSERT_TRUE(client.SendRaw(request + '\x03'));
    ClientAnswer answer;
    ASSERT_TRUE(client.ReadAnswer(answer));  // an acknowledgement or a refusal
  }
  EXPECT_EQ(server.Stop(SIGTERM), 0) << server.Output();

  const std::string log = server.ReadLogs();
  EXPECT_NE(log.find("AcctNo=XXXXXXXXXXXX1112"), std::string::npos) << "the requests are logged";
  for (const std::string& card : cards) EXPECT_EQ(log.find(card), std::string::npos) << card;
}

}  // namespace
}  // namespace qel::test
