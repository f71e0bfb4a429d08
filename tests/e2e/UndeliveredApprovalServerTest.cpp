// The real qel-server program with its host link on TLS to the fake processor host: an
// approval is delivered to its client, reversed at the host, or named in the log. Clients
// that close before their approval, an approval that comes after its entry is gone, a
// reversal given up, and a stop with more requests than workers.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/FakeProcessorHost.h"
#include "tests/support/PosTestClient.h"
#include "tests/support/RequestFrame.h"
#include "tests/support/ServerProcess.h"

namespace qel::test {
namespace {

using namespace std::chrono_literals;

std::string Code(const ClientAnswer& answer) {
  return PosTestClient::ElementValue(answer.document, "QELXReturnCode");
}

// A credit Sale of 10.00 on the test card with its own invoice number.
std::string SaleWithInvoice(const std::string& invoice) { return CreditSaleBody("4111111111111111", invoice); }

// The invoice number the log names beside this ClientRefNumber ("" when none).
std::string InvoiceNamedWith(const std::string& log, const std::string& client_ref) {
  const std::string key = "ClientRefNumber:" + client_ref + " InvoiceNo:";
  const std::size_t at = log.find(key);
  if (at == std::string::npos) return "";
  const std::size_t begin = at + key.size();
  return log.substr(begin, log.find(' ', begin) - begin);
}

std::vector<ReceivedEnvelope> OfLayout(const std::vector<ReceivedEnvelope>& received, HostReplyLayout layout) {
  std::vector<ReceivedEnvelope> found;
  for (const ReceivedEnvelope& envelope : received) {
    if (envelope.kind.layout == layout) found.push_back(envelope);
  }
  return found;
}

class UndeliveredApprovalServerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(host_.Start()) << host_.LastError(); }

  // A fresh server on the fake host, started with extra_args.
  std::unique_ptr<ServerProcess> StartServer(const std::string& extra_args = "") {
    auto server = std::make_unique<ServerProcess>(QEL_SERVER_BINARY);
    EXPECT_TRUE(server->WriteFile("processor.conf", ProcessorConf(host_, nullptr)));
    EXPECT_TRUE(server->Start(extra_args)) << server->Output();
    return server;
  }

  // A logged-in client that sent the sale and read its "Queued" acknowledgement.
  std::unique_ptr<PosTestClient> SendSale(const ServerProcess& server, const std::string& invoice) {
    auto client = std::make_unique<PosTestClient>(server.Keys());
    EXPECT_TRUE(client->Connect(server.Port()));
    EXPECT_TRUE(client->Login()) << client->LastError();
    EXPECT_TRUE(client->SendRequest(SaleWithInvoice(invoice)));
    ClientAnswer ack;
    EXPECT_TRUE(client->ReadAnswer(ack));
    EXPECT_EQ(PosTestClient::ElementValue(ack.document, "TextResponse").rfind("Queued:045:", 0), 0u);
    return client;
  }

  // The invoice numbers the log names beside the ClientRefNumbers the host received sales with.
  std::vector<std::string> InvoicesNamedForSales(const std::string& log) const {
    std::vector<std::string> invoices;
    for (const ReceivedEnvelope& envelope : OfLayout(host_.Received(), HostReplyLayout::kCredit)) {
      invoices.push_back(InvoiceNamedWith(log, envelope.client_ref_number));
    }
    std::sort(invoices.begin(), invoices.end());
    return invoices;
  }

  FakeProcessorHost host_;
};

TEST_F(UndeliveredApprovalServerTest, ApprovalsForClientsThatClosedNormallyAreReversed) {
  host_.SetDefaultBehaviour(HostBehaviour::Delay(2000ms));  // approvals after the clients closed
  auto server = StartServer();
  const std::vector<std::string> invoices = {"501", "502", "503"};
  std::vector<std::unique_ptr<PosTestClient>> clients;
  for (const std::string& invoice : invoices) clients.push_back(SendSale(*server, invoice));
  for (auto& client : clients) client->Close();  // an ordinary close: FIN, no reset

  ASSERT_TRUE(host_.WaitForReceived(2 * invoices.size(), 60s)) << "every approval comes back as a reversal";
  EXPECT_EQ(OfLayout(host_.Received(), HostReplyLayout::kReversal).size(), invoices.size());
  EXPECT_EQ(server->Stop(SIGTERM), 0) << server->Output();
  const std::string log = server->ReadLogs();
  EXPECT_EQ(InvoicesNamedForSales(log), invoices) << log;  // each sale named by its host number
  EXPECT_NE(log.find("Approved answer not delivered: "), std::string::npos);
  EXPECT_NE(log.find("-- because 4013"), std::string::npos);
  EXPECT_EQ(log.find("4111111111111111"), std::string::npos);
}

TEST_F(UndeliveredApprovalServerTest, ApprovalAfterItsEntryWasRemovedIsReversed) {
  // The client's entry is removed when its one-second drain ends; the host approves later.
  host_.SetScript({HostBehaviour::Delay(5000ms)});
  auto server = StartServer("--drain-s 1");
  SendSale(*server, "601")->Close();
  ASSERT_TRUE(host_.WaitForReceived(2, 60s)) << "the late approval is reversed";
  EXPECT_EQ(host_.Received()[1].kind.layout, HostReplyLayout::kReversal);
  EXPECT_EQ(server->Stop(SIGTERM), 0) << server->Output();
  const std::string log = server->ReadLogs();
  EXPECT_NE(log.find("Approved answer not delivered: "), std::string::npos);
  EXPECT_EQ(InvoicesNamedForSales(log), std::vector<std::string>{"601"}) << log;
}

TEST_F(UndeliveredApprovalServerTest, TheLogNamesTheSaleOfAnUndeliveredApprovalAndOfItsReversals) {
  // The approval reaches no client, and each of its three reversals meets a gateway error.
  host_.SetDefaultBehaviour(HostBehaviour::GatewayError(5, "Gateway busy"));
  host_.SetScript({HostBehaviour::Delay(1500ms)});
  auto server = StartServer();
  SendSale(*server, "701")->Close();
  ASSERT_TRUE(host_.WaitForReceived(4, 60s)) << "the sale and three reversals";
  ASSERT_TRUE(server->WaitForLog("FAILED for this Transaction")) << server->ReadLogs();
  EXPECT_EQ(server->Stop(SIGTERM), 0) << server->Output();
  const std::string log = server->ReadLogs();
  const std::string names =
      "ClientRefNumber:" + host_.Received()[0].client_ref_number + " InvoiceNo:701 RefNo:";
  for (const char* line : {"Approved answer not delivered: ", "Reversal (Attempt# 3) FAILED "}) {
    SCOPED_TRACE(line);
    const std::size_t at = log.find(line);
    ASSERT_NE(at, std::string::npos) << log;
    const std::string logged = log.substr(at, log.find('\n', at) - at);
    EXPECT_NE(logged.find(names), std::string::npos) << logged;
    EXPECT_NE(logged.find("Acct:XXX...1111 PurchAmt:1000"), std::string::npos) << logged;
  }
  EXPECT_EQ(log.find("4111111111111111"), std::string::npos);
}

TEST_F(UndeliveredApprovalServerTest, StopBeyondTheWorkerCapAnswersEverySaleBeforeGoingOffLine) {
  constexpr int kWorkers = 2;
  constexpr int kClients = 3;
  constexpr int kSalesEach = 3;
  host_.SetDefaultBehaviour(HostBehaviour::NeverAnswer());
  // The race between the last dispatch pass and the stop showed only in some runs.
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    const std::size_t received_before = host_.Received().size();
    auto server = StartServer("--max-workers " + std::to_string(kWorkers));
    std::vector<std::unique_ptr<PosTestClient>> clients;
    for (int c = 0; c < kClients; ++c) {
      clients.push_back(std::make_unique<PosTestClient>(server->Keys()));
      ASSERT_TRUE(clients.back()->Connect(server->Port()));
      ASSERT_TRUE(clients.back()->Login()) << clients.back()->LastError();
      for (int s = 0; s < kSalesEach; ++s) {
        ASSERT_TRUE(clients.back()->SendRequest(SaleWithInvoice(std::to_string(100 * c + s))));
        ClientAnswer ack;
        ASSERT_TRUE(clients.back()->ReadAnswer(ack));
      }
    }
    ASSERT_TRUE(host_.WaitForReceived(received_before + kWorkers, 30s));
    EXPECT_EQ(server->Stop(SIGTERM), 0) << server->Output();
    int timeouts = 0;
    int refused = 0;
    for (auto& client : clients) {
      std::vector<std::string> codes;  // up to the off-line message
      for (ClientAnswer answer; codes.empty() || codes.back() != "002003";) {
        if (!client->ReadAnswer(answer, 5s)) break;
        codes.push_back(Code(answer));
        timeouts += codes.back() == "001007" ? 1 : 0;
        refused += codes.back() == "004027" ? 1 : 0;
      }
      ASSERT_FALSE(codes.empty());
      EXPECT_EQ(codes.back(), "002003") << "the off-line message comes last";
      EXPECT_EQ(codes.size(), kSalesEach + 1u) << "every sale answered before it";
    }
    EXPECT_EQ(timeouts, kWorkers) << "in flight";
    EXPECT_EQ(refused, kClients * kSalesEach - kWorkers) << "still queued";
  }
}

}  // namespace
}  // namespace qel::test
