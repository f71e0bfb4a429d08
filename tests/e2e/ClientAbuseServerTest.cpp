// The real qel-server program under clients that misbehave: a client that reads no
// answers, a flood of abort requests, departed sessions, a flood of idle connections,
// a process out of descriptors, and client texts that carry secrets into the log.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/PosTestClient.h"
#include "tests/support/RequestFrame.h"
#include "tests/support/ServerProcess.h"

namespace qel::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr char kETX = 0x03;
constexpr char kFS = 0x1C;
constexpr char kSTX = 0x02;

const std::string kServerVersion = JoinFields(
    {{"TStream", "Admin"}, {"MerchantID", "x"}, {"ClientID", "C1"}, {"TranCode", "ServerVersion"}});

std::string Sale(std::vector<std::pair<std::string, std::string>> extra = {}) {
  std::vector<std::pair<std::string, std::string>> fields = {
      {"TStream", "Transaction"},     {"MerchantID", "1"}, {"ClientID", "C1"}, {"TranType", "Credit"},
      {"TranCode", "Sale"},           {"InvoiceNo", "1"},  {"RefNo", "12"},    {"Purchase", "10.00"},
      {"AcctNo", "4111111111111111"}, {"ExpDate", "1226"}};
  for (auto& field : extra) {
    bool replaced = false;
    for (auto& existing : fields) {
      if (existing.first == field.first) {
        existing.second = field.second;
        replaced = true;
      }
    }
    if (!replaced) fields.push_back(field);
  }
  return JoinFields(fields);
}

std::string Element(const ClientAnswer& answer, const char* name) {
  return PosTestClient::ElementValue(answer.document, name);
}

// A value (the first number) of a line of /proc/<pid>/status, or -1.
long ProcStatus(int pid, const std::string& key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
  }
  return -1;
}

long OpenDescriptors(int pid) {
  long count = 0;
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error);
       it != std::filesystem::directory_iterator(); ++it) {
    ++count;
  }
  return count;
}

// True once one of the process's threads waits for room in a socket's send buffer.
bool WaitForBlockedSend(int pid, std::chrono::seconds timeout = 60s) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto deadline = Clock::now() + timeout; Clock::now() < deadline; std::this_thread::sleep_for(20ms)) {
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(tasks, error); it != std::filesystem::directory_iterator();
         ++it) {
      std::ifstream wchan(it->path() / "wchan");
      std::string function;
      std::getline(wchan, function);
      // The kernel function a blocked send sleeps in, by kernel version.
      if (function == "sk_stream_wait_memory" || function == "wait_woken") return true;
    }
  }
  return false;
}

std::size_t Occurrences(const std::string& text, const std::string& needle) {
  std::size_t count = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
  return count;
}

// Polls the server's log until it holds the text; generous, only to avoid hanging.
bool WaitForLog(ServerProcess& server, const std::string& text, std::chrono::seconds timeout = 30s) {
  for (const auto deadline = Clock::now() + timeout; Clock::now() < deadline;
       std::this_thread::sleep_for(20ms)) {
    if (server.ReadLogs().find(text) != std::string::npos) return true;
  }
  return false;
}

std::unique_ptr<PosTestClient> LoggedIn(ServerProcess& server, int receive_buffer = 0,
                                        const std::string& password = "") {
  auto client = std::make_unique<PosTestClient>(server.Keys());
  EXPECT_TRUE(client->Connect(server.Port(), receive_buffer));
  EXPECT_TRUE(client->Login(password)) << client->LastError();
  return client;
}

// ServerVersion from a client of its own: the acknowledgement's text, and the time from
// the request to the acknowledgement.
std::string AcknowledgedServerVersion(ServerProcess& server, Clock::duration& took) {
  auto client = LoggedIn(server);
  const auto start = Clock::now();
  EXPECT_TRUE(client->SendRequest(kServerVersion));
  ClientAnswer ack;
  EXPECT_TRUE(client->ReadAnswer(ack));
  took = Clock::now() - start;
  ClientAnswer version;
  EXPECT_TRUE(client->ReadAnswer(version));
  EXPECT_EQ(Element(version, "QELXReturnCode"), "500000");
  return Element(ack, "TextResponse");
}

TEST(ClientAbuseServerTest, StopIsBoundedWhileAClientReadsNoAnswers) {
  ServerProcess server(QEL_SERVER_BINARY);
  ASSERT_TRUE(server.Start()) << server.Output();
  auto silent = LoggedIn(server, 4096);
  // Each bare ETX is answered at once with an error; the answers pile up unread.
  ASSERT_TRUE(silent->SendRaw(std::string(40000, kETX)));
  ASSERT_TRUE(WaitForBlockedSend(server.Pid()));

  const auto start = Clock::now();
  EXPECT_EQ(server.Stop(SIGTERM, 90s), 0) << server.Output();
  // Without a bound the stop waited 30 s for every blocked send; the bound is generous.
  EXPECT_LT(Clock::now() - start, 45s);
  const std::string log = server.ReadLogs();
  EXPECT_NE(log.find(" cut at shut-down"), std::string::npos);
  EXPECT_NE(log.find("Server Shutdown . . ."), std::string::npos);
}

TEST(ClientAbuseServerTest, AbortFloodIsRefusedPastTheWaitingLimit) {
  constexpr int kLimit = 50;
  constexpr int kAborts = 2000;
  ServerProcess server(QEL_SERVER_BINARY);
  ASSERT_TRUE(server.Start("--max-pending " + std::to_string(kLimit))) << server.Output();
  auto flooding = LoggedIn(server);
  std::string aborts;
  for (int i = 0; i < kAborts; ++i) aborts += std::string("T") + kFS + "A" + kSTX + kETX;  // 5 bytes each
  ASSERT_TRUE(flooding->SendRaw(aborts));
  for (int i = 0; i < kAborts - kLimit; ++i) {  // an abort in the store gets no answer
    ClientAnswer refusal;
    ASSERT_TRUE(flooding->ReadAnswer(refusal)) << i;
    ASSERT_EQ(Element(refusal, "QELXReturnCode"), "004024") << i;
  }
  Clock::duration took{};
  EXPECT_EQ(AcknowledgedServerVersion(server, took), "Queued:045:050");  // the store holds no more
  EXPECT_LT(took, 1s);
  EXPECT_LT(ProcStatus(server.Pid(), "VmHWM"), 300 * 1024) << "kB";
  EXPECT_EQ(server.Stop(SIGTERM), 0) << server.Output();
}

TEST(ClientAbuseServerTest, DepartedSessionsLeaveTheirPlacesToNewLogins) {
  constexpr int kPlaces = 3;
  constexpr int kSessions = 10;
  ServerProcess server(QEL_SERVER_BINARY);
  ASSERT_TRUE(server.Start("--max-connections " + std::to_string(kPlaces))) << server.Output();
  for (int i = 0; i < kSessions; ++i) {
    auto lane = LoggedIn(server);
    ASSERT_TRUE(lane->SendRequest(Sale()));  // no host link: its answer stays on its way
    ClientAnswer ack;
    ASSERT_TRUE(lane->ReadAnswer(ack));
    ASSERT_EQ(Element(ack, "QELXReturnCode"), "000000");
  }  // each lane closes; its connection drains its sale for up to 300 s
  Clock::duration took{};
  EXPECT_EQ(AcknowledgedServerVersion(server, took), "Queued:045:010");
  EXPECT_EQ(server.ReadLogs().find("REFUSED - Max Connections"), std::string::npos);
  EXPECT_EQ(server.Stop(SIGTERM), 0) << server.Output();
}

TEST(ClientAbuseServerTest, IdleConnectionFloodKeepsThreadsBoundedAndLanesLoggingIn) {
  constexpr int kStrangers = 60;
  constexpr int kLoginPlaces = 4;
  ServerProcess server(QEL_SERVER_BINARY);
  ASSERT_TRUE(server.Start("--max-connections 4 --max-login-connections " + std::to_string(kLoginPlaces)))
      << server.Output();
  const long base_threads = ProcStatus(server.Pid(), "Threads");
  std::vector<std::unique_ptr<PosTestClient>> strangers;
  int refused = 0;
  for (int i = 0; i < kStrangers; ++i) {
    strangers.push_back(std::make_unique<PosTestClient>(server.Keys()));
    ASSERT_TRUE(strangers.back()->Connect(server.Port()));
    std::string frame;
    ASSERT_TRUE(strangers.back()->ReadFrame(frame, 5s)) << i;  // at once: greeting or refusal
    if (PosTestClient::ElementValue(frame, "QELXReturnCode") == "002006") ++refused;
  }
  // Strangers that come within a second of each other do not push each other out; on a
  // slow machine some may, which only ends their wait sooner.
  EXPECT_GT(refused, 0);
  EXPECT_LE(ProcStatus(server.Pid(), "Threads"), base_threads + kLoginPlaces + 4);
  EXPECT_LT(OpenDescriptors(server.Pid()), 40);

  // A lane still logs in: the stranger that waited longest makes room.
  std::this_thread::sleep_for(1100ms);
  Clock::duration took{};
  EXPECT_EQ(AcknowledgedServerVersion(server, took), "Queued:045:000");
  EXPECT_NE(server.ReadLogs().find("Too many connections logging in: login wait of "), std::string::npos);
  EXPECT_EQ(server.Stop(SIGTERM), 0) << server.Output();
}

TEST(ClientAbuseServerTest, EveryConnectionIsLoggedWhenDescriptorsRunOut) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer runtime itself needs free descriptors for its checks";
#endif
  ServerProcess server(QEL_SERVER_BINARY);
  server.SetDescriptorLimit(64);
  ASSERT_TRUE(server.Start()) << server.Output();
  // Connections are held until one is no longer greeted: the server is out of
  // descriptors, and that one waits in the listen queue.
  std::vector<std::unique_ptr<PosTestClient>> held;
  std::size_t greeted = 0;
  for (int i = 0; i < 100; ++i) {
    held.push_back(std::make_unique<PosTestClient>(server.Keys()));
    ASSERT_TRUE(held.back()->Connect(server.Port())) << i;
    std::string frame;
    if (!held.back()->ReadFrame(frame, 1s)) break;
    ++greeted;
  }
  ASSERT_LT(greeted, held.size()) << "the descriptors never ran out";
  ASSERT_TRUE(WaitForLog(server, "Accept failed, retrying: [10024]"));
  held.front()->Close();  // frees a descriptor: the waiting connection is taken in
  std::string frame;
  EXPECT_TRUE(held.back()->ReadFrame(frame, 20s));
  ++greeted;
  held.clear();
  for (int i = 0; i < 5; ++i, ++greeted) LoggedIn(server);
  ASSERT_EQ(server.Stop(SIGTERM), 0) << server.Output();
  EXPECT_EQ(Occurrences(server.ReadLogs(), "Socket Connect from "), greeted);
}

TEST(ClientAbuseServerTest, NoSecretOfAClientTextReachesTheLog) {
  const std::string password = "Pw7secret";
  ServerProcess server(QEL_SERVER_BINARY);
  DemoMerchantOptions merchant;
  merchant.use_password = true;
  merchant.password = password;
  ASSERT_TRUE(server.WriteFile("merchant.cfg", DemoMerchantConfig(merchant)));
  ASSERT_TRUE(server.Start()) << server.Output();
  auto client = LoggedIn(server, 0, password);

  // An FS but no STX: the whole text comes back as the trace of a 4010 answer.
  ASSERT_TRUE(client->SendRaw("TRACE" + std::string(1, kFS) + "ExpDate=1230" + kFS + "CVVData=987" + kETX));
  ClientAnswer echoed;
  ASSERT_TRUE(client->ReadAnswer(echoed));
  EXPECT_EQ(Element(echoed, "QELXReturnCode"), "004010");
  // The login reply once more, password and all, handled as a request.
  LoginReplyOptions again;
  again.password = password;
  ASSERT_TRUE(client->SendRaw(client->BuildLoginReply(again)));
  ASSERT_TRUE(client->ReadAnswer(echoed));
  EXPECT_EQ(Element(echoed, "QELXReturnCode"), "004010");
  // Card numbers in free text, spaced, dashed, inside longer runs, and in the trace.
  const std::vector<std::string> written = {"4111 1111 1111 1111", "5500-0000-0000-0004", "6011000990139424",
                                            "3782 822463 10005", "4012888888881881"};
  ASSERT_TRUE(client->SendRequest(Sale({{"Memo", written[0]},
                                        {"InvoiceNo", written[1]},
                                        {"RefNo", "77" + written[2] + "55"},
                                        {"ClientID", written[3]}}),
                                  '2', written[4]));
  ClientAnswer ack;
  ASSERT_TRUE(client->ReadAnswer(ack));
  EXPECT_EQ(Element(ack, "UserTraceData"), written[4]);
  ASSERT_EQ(server.Stop(SIGTERM), 0) << server.Output();

  const std::string log = server.ReadLogs();
  EXPECT_NE(log.find("ExpDate=XXXX"), std::string::npos) << "the echoed request is logged";
  for (const std::string& secret : {std::string("ExpDate=1230"), std::string("CVVData=987"), password}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  }
  for (const std::string& card : written) EXPECT_EQ(log.find(card), std::string::npos) << card;
  EXPECT_NE(log.find("Memo=4111 11** **** 1111"), std::string::npos);
}

TEST(ClientAbuseServerTest, SecretsInEveryFormAreMaskedInTheLog) {
  const std::string password = "Pw7secret";
  struct Case {
    const char* name;
    std::string request;  // sent encrypted, or as it stands when not
    bool encrypted;
    std::string secret;  // never in the log
    std::string logged;  // in the log instead
  };
  const Case cases[] = {
      {"card with digits after it", Sale({{"Memo", "4111111111111111737"}}), true, "4111111111111111737",
       "Memo=411111*********1737"},
      {"card with a digit before it", Sale({{"RefNo", "14111111111111111"}}), true, "14111111111111111",
       "RefNo=1411111******1111"},
      {"card written with dots", Sale({{"Memo", "4111.1111.1111.1111"}}), true, "4111.1111.1111.1111",
       "Memo=4111.11**.****.1111"},
      {"lower-case card verification value", Sale({{"cvvdata", "987"}}), true, "cvvdata=987", "cvvdata=XXX"},
      {"lower-case expiry date", Sale({{"expdate", "1230"}}), true, "expdate=1230", "expdate=XXXX"},
      {"a frame of the password alone", password, false, password, "[********] from 127.0.0.1:"},
  };
  ServerProcess server(QEL_SERVER_BINARY);
  ASSERT_TRUE(
      server.WriteFile("merchant.cfg", DemoMerchantConfig({.use_password = true, .password = password})));
  ASSERT_TRUE(server.Start()) << server.Output();
  auto client = LoggedIn(server, 0, password);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.encrypted) {
      ASSERT_TRUE(client->SendRequest(c.request));
    } else {
      ASSERT_TRUE(client->SendRaw(c.request + kETX));
    }
    EXPECT_TRUE(server.WaitForLog(c.logged)) << server.ReadLogs();
  }
  ASSERT_EQ(server.Stop(SIGTERM), 0) << server.Output();

  const std::string log = server.ReadLogs();
  for (const Case& c : cases) EXPECT_EQ(log.find(c.secret), std::string::npos) << c.name;
}

}  // namespace
}  // namespace qel::test
