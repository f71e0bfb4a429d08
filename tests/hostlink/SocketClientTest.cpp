#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "hostlink/HostEvents.h"
#include "hostlink/SocketClient.h"
#include "platform/Socket.h"
#include "tests/support/PollUntil.h"
#include "tests/support/SilentListener.h"

namespace qel {
namespace {

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A plain listener on a loopback port of its own, with helpers to accept and close.
class LoopbackListener {
 public:
  explicit LoopbackListener(int backlog = 8) {
    socket_ = CreateStreamSocket();
    EXPECT_TRUE(BindSocket(socket_, {kLoopbackAddress, 0}));
    EXPECT_TRUE(ListenOnSocket(socket_, backlog));
    SocketAddress local;
    EXPECT_TRUE(GetLocalAddress(socket_, local));
    port_ = local.port;
  }
  ~LoopbackListener() {
    for (SocketHandle peer : accepted_) CloseSocket(peer);
    if (socket_ != kInvalidSocket) CloseSocket(socket_);
  }
  int Port() const { return port_; }
  SocketHandle Accept() {
    SocketAddress peer;
    accepted_.push_back(AcceptConnection(socket_, peer));
    return accepted_.back();
  }
  void CloseListener() {
    CloseSocket(socket_);
    socket_ = kInvalidSocket;
  }

 private:
  SocketHandle socket_ = kInvalidSocket;
  int port_ = 0;
  std::vector<SocketHandle> accepted_;
};

TEST(SocketClientTest, StartsWithoutError) {
  CSocketClient client;
  EXPECT_EQ(client.GetErrorCode(), 9999);
  EXPECT_EQ(client.GetErrorText(), "");
  char byte = 0;
  EXPECT_EQ(client.ReceiveWithTimeout(&byte, 1, Deadline::In(100)), 0);  // no socket
  EXPECT_EQ(client.SendRaw("", 0), 0);
}

TEST(SocketClientTest, UnresolvableNameFailsWithTheResolverError) {
  CSocketClient client;
  EXPECT_FALSE(client.ConnectToServerByHostName("", 443, 1000));
  EXPECT_EQ(client.GetErrorCode(), 11001);
  EXPECT_EQ(client.GetErrorText(), "DNS Lookup of '' Failed with Error 11001.");
}

TEST(SocketClientTest, RefusedConnectFailsAtOnceWith3006) {
  LoopbackListener listener;
  const int port = listener.Port();
  listener.CloseListener();
  CSocketClient client;
  const Clock::time_point start = Clock::now();
  EXPECT_FALSE(client.ConnectToServerByHostName("127.0.0.1", port, 20000));
  EXPECT_LT(MsSince(start), 5000);  // well before the time-out
  EXPECT_EQ(client.GetErrorCode(), 3006);
  EXPECT_EQ(client.GetErrorText(), "Socket Error Trying to Connect Error 3006");
}

TEST(SocketClientTest, ConnectGivesUpAfterItsTimeout) {
  // A listener whose accept queue is full drops further connection requests unanswered.
  LoopbackListener listener(0);
  std::vector<std::unique_ptr<CSocketClient>> fillers;
  bool unanswered = false;
  for (int i = 0; i < 8 && !unanswered; ++i) {
    auto client = std::make_unique<CSocketClient>();
    const Clock::time_point start = Clock::now();
    if (client->ConnectWithTimeout(kLoopbackAddress, listener.Port(), 700)) {
      fillers.push_back(std::move(client));
      continue;
    }
    unanswered = true;
    EXPECT_GE(MsSince(start), 700);
    EXPECT_LT(MsSince(start), 10000);
    EXPECT_EQ(client->GetErrorCode(), 3006);
    EXPECT_EQ(client->GetErrorText(), "Socket Error Trying to Connect Error 3006");
  }
  EXPECT_TRUE(unanswered) << "every connection request was answered";
}

TEST(SocketClientTest, AHostLinkStopEndsAConnectUnderWay) {
  test::SilentListener listener(test::SilentListener::Mode::kSynsDropped);
  ASSERT_TRUE(listener.Start()) << listener.LastError();
  g_hostShutdownEvent.Reset();
  CSocketClient client;
  auto connect = std::async(std::launch::async, [&] {
    return client.ConnectWithTimeout(kLoopbackAddress, listener.Port(), 60000);
  });
  ASSERT_TRUE(test::PollUntil([&] { return listener.ConnectAttempted(); }, std::chrono::seconds(20)));
  const Clock::time_point set_at = Clock::now();
  g_hostShutdownEvent.Set();
  ASSERT_EQ(connect.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_LT(MsSince(set_at), 2000);  // well before the time-out
  EXPECT_FALSE(connect.get());
  EXPECT_EQ(client.GetErrorCode(), 3006);
  EXPECT_EQ(client.GetErrorText(), "Socket Error Trying to Connect Error 3006");
  g_hostShutdownEvent.Reset();
}

class ConnectedClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_hostShutdownEvent.Reset();
    ASSERT_TRUE(client_.ConnectToServerByHostName("127.0.0.1", listener_.Port(), 5000));
    peer_ = listener_.Accept();
    ASSERT_NE(peer_, kInvalidSocket);
  }
  void TearDown() override { g_hostShutdownEvent.Reset(); }

  LoopbackListener listener_;
  CSocketClient client_;
  SocketHandle peer_ = kInvalidSocket;
  char buffer_[64] = {};
};

TEST_F(ConnectedClientTest, TimeoutZeroReturnsOnlyWhatIsWaiting) {
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(client_.ReceiveWithTimeout(buffer_, sizeof buffer_, Deadline::In(0)), 0);
  EXPECT_LT(MsSince(start), 1000);
  ASSERT_EQ(SendBytes(peer_, "abc", 3), 3);
  // Loopback hands the bytes over at once; the loop only guards against a slow machine.
  int received = 0;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
  while (received == 0 && Clock::now() < deadline)
    received = client_.ReceiveWithTimeout(buffer_, sizeof buffer_, Deadline::In(0));
  ASSERT_EQ(received, 3);
  EXPECT_EQ(std::string(buffer_, 3), "abc");
  EXPECT_EQ(client_.SendRaw("xyz", 3), 3);
  char echoed[3];
  EXPECT_EQ(ReceiveBytes(peer_, echoed, sizeof echoed), 3);
}

TEST_F(ConnectedClientTest, WaitingReceiveTimesOutWithZero) {
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(client_.ReceiveWithTimeout(buffer_, sizeof buffer_, Deadline::In(300)), 0);
  EXPECT_GE(MsSince(start), 300);
  EXPECT_LT(MsSince(start), 5000);
}

TEST_F(ConnectedClientTest, ShutdownEventEndsAWaitingReceive) {
  std::promise<void> waiting;
  auto receive = std::async(std::launch::async, [&] {
    waiting.set_value();
    return client_.ReceiveWithTimeout(buffer_, sizeof buffer_, Deadline::In(60000));
  });
  waiting.get_future().wait();
  const Clock::time_point set_at = Clock::now();
  g_hostShutdownEvent.Set();
  ASSERT_EQ(receive.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_LT(MsSince(set_at), 2000);
  EXPECT_EQ(receive.get(), 0);
}

TEST_F(ConnectedClientTest, PeerCloseEndsAWaitingReceiveWithZero) {
  std::promise<void> waiting;
  auto receive = std::async(std::launch::async, [&] {
    waiting.set_value();
    return client_.ReceiveWithTimeout(buffer_, sizeof buffer_, Deadline::In(60000));
  });
  waiting.get_future().wait();
  const Clock::time_point closed_at = Clock::now();
  ShutdownSocket(peer_);
  ASSERT_EQ(receive.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_LT(MsSince(closed_at), 2000);
  EXPECT_EQ(receive.get(), 0);
  EXPECT_FALSE(client_.IsConnectionAlive());
}

TEST_F(ConnectedClientTest, DataEndsAWaitingReceive) {
  auto receive = std::async(std::launch::async, [&] {
    return client_.ReceiveWithTimeout(buffer_, sizeof buffer_, Deadline::In(60000));
  });
  ASSERT_EQ(SendBytes(peer_, "hello", 5), 5);
  ASSERT_EQ(receive.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(receive.get(), 5);
  EXPECT_EQ(std::string(buffer_, 5), "hello");
  EXPECT_TRUE(client_.IsConnectionAlive());
}

}  // namespace
}  // namespace qel
