// The real qel-server program with its host link on TLS to a processor host on another TLS
// stack: Go's crypto/tls (go-processor-host), which in TLS 1.3 sends its session ticket in
// the same flight as its Finished. Over TLS 1.2 and 1.3, with an RSA and an ECDSA host
// certificate: sales approved and declined, the secondary host approving when the primary
// refuses, and a host that never answers (1007 to the client, its reversal reaching the
// host).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <ostream>
#include <string>

#include "tests/support/FakeProcessorHost.h"
#include "tests/support/GoProcessorHost.h"
#include "tests/support/PosTestClient.h"
#include "tests/support/RequestFrame.h"
#include "tests/support/ServerProcess.h"

namespace qel::test {
namespace {

using namespace std::chrono_literals;

struct Stack {
  const char* name;
  const char* tls_version;
  HostCertificate certificate;
};

// Named in test output by its name alone.
void PrintTo(const Stack& stack, std::ostream* out) { *out << stack.name; }

std::string Element(const ClientAnswer& answer, const char* name) {
  return PosTestClient::ElementValue(answer.document, name);
}

class SecondTlsStackServerTest : public ::testing::TestWithParam<Stack> {
 protected:
  // Starts the Go host with these answers, and the server with it as the secondary host
  // behind a primary that refuses, or as the primary; then logs a client in.
  void StartWith(const std::string& answers, bool primary_refuses = false) {
    const TestPki* pki = TestPki::Shared();
    ASSERT_NE(pki, nullptr);
    ASSERT_TRUE(host_.Start(pki->Files(GetParam().certificate), GetParam().tls_version, answers))
        << host_.Output();
    const std::string go_host = "localhost:" + std::to_string(host_.Port());
    const std::string refusing = "localhost:" + std::to_string(UnusedLoopbackPort());
    ASSERT_TRUE(server_.WriteFile("processor.conf", "HOST_A=" + (primary_refuses ? refusing : go_host) +
                                                        "\nHOST_B=" + (primary_refuses ? go_host : refusing) +
                                                        "\nCA_FILE=" + pki->CaFile() + "\n"));
    ASSERT_TRUE(server_.Start()) << server_.Output();
    ASSERT_TRUE(client_.Connect(server_.Port()));
    ASSERT_TRUE(client_.Login()) << client_.LastError();
  }

  // Sends a credit sale, checks its "Queued" acknowledgement and reads the answer after it.
  ClientAnswer Sale() {
    ClientAnswer ack, answer;
    EXPECT_TRUE(client_.SendRequest(CreditSaleBody()));
    EXPECT_TRUE(client_.ReadAnswer(ack));
    EXPECT_EQ(Element(ack, "TextResponse").rfind("Queued:045:", 0), 0u) << ack.document;
    EXPECT_TRUE(client_.ReadAnswer(answer, 60s));
    return answer;
  }

  GoProcessorHost host_{GO_PROCESSOR_HOST_BINARY};
  ServerProcess server_{QEL_SERVER_BINARY};
  PosTestClient client_{server_.Keys()};
};

TEST_P(SecondTlsStackServerTest, SalesAreApprovedAndDeclined) {
  ASSERT_NO_FATAL_FAILURE(StartWith("approve,decline"));
  for (const char* status : {"Approved", "Declined"}) {
    SCOPED_TRACE(status);
    const ClientAnswer answer = Sale();
    EXPECT_TRUE(answer.encrypted) << answer.document;
    EXPECT_EQ(Element(answer, "ResponseOrigin"), "Processor") << answer.document;
    EXPECT_EQ(Element(answer, "CmdStatus"), status) << answer.document;
  }
  ASSERT_TRUE(host_.WaitForReceived(2, 10s)) << host_.Output();
  EXPECT_EQ(host_.Received().size(), 2u) << "no reversal: " << host_.Output();
  EXPECT_EQ(server_.Stop(SIGTERM), 0) << server_.Output();
}

TEST_P(SecondTlsStackServerTest, SecondaryHostApprovesWhenThePrimaryRefuses) {
  ASSERT_NO_FATAL_FAILURE(StartWith("approve", /*primary_refuses=*/true));
  const ClientAnswer answer = Sale();
  EXPECT_TRUE(answer.encrypted) << answer.document;
  EXPECT_EQ(Element(answer, "CmdStatus"), "Approved") << answer.document;
  EXPECT_EQ(server_.Stop(SIGTERM), 0) << server_.Output();
  EXPECT_NE(server_.ReadLogs().find("Connect Failed Primary  - Socket Error Trying to Connect Error 3006"),
            std::string::npos);
}

// The reversal goes after the whole 35000 ms reply wait of the binary.
class SecondTlsStackSilentHostTest : public SecondTlsStackServerTest {};

TEST_P(SecondTlsStackSilentHostTest, SilentHostGives1007AndTheReversalReachesIt) {
  ASSERT_NO_FATAL_FAILURE(StartWith("silent,approve"));
  const ClientAnswer answer = Sale();
  EXPECT_FALSE(answer.encrypted);
  EXPECT_EQ(Element(answer, "QELXReturnCode"), "001007") << answer.document;
  EXPECT_EQ(Element(answer, "TextResponse"), "Timeout on Response") << answer.document;
  ASSERT_TRUE(host_.WaitForReceived(2, 60s)) << host_.Output();
  const std::vector<GoHostRequest> received = host_.Received();
  EXPECT_EQ(received[0].layout, "credit");
  EXPECT_EQ(received[1].layout, "reversal");
  // The reply to the reversal read (the sale's own reply line names the timeout instead).
  EXPECT_TRUE(server_.WaitForLog("RESPONSE from VURERODORARUREV ->[{Truncated}]", 30s)) << server_.ReadLogs();
  EXPECT_EQ(server_.Stop(SIGTERM), 0) << server_.Output();
}

std::string StackName(const ::testing::TestParamInfo<Stack>& info) { return info.param.name; }

const Stack kTls12Rsa{"Tls12Rsa", "1.2", HostCertificate::kGoodRsa};
const Stack kTls12Ecdsa{"Tls12Ecdsa", "1.2", HostCertificate::kGood};
const Stack kTls13Rsa{"Tls13Rsa", "1.3", HostCertificate::kGoodRsa};
const Stack kTls13Ecdsa{"Tls13Ecdsa", "1.3", HostCertificate::kGood};

INSTANTIATE_TEST_SUITE_P(Stacks, SecondTlsStackServerTest,
                         ::testing::Values(kTls12Rsa, kTls12Ecdsa, kTls13Rsa, kTls13Ecdsa), StackName);
// Each version and each key kind once: a case waits out the reply wait.
INSTANTIATE_TEST_SUITE_P(Stacks, SecondTlsStackSilentHostTest, ::testing::Values(kTls13Rsa, kTls12Ecdsa),
                         StackName);

}  // namespace
}  // namespace qel::test
