// The clients' part of a stop: connections that end on the shutting-down flag are waited
// for, and ones that never end make the wait give up at its limit, say so, and cut them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "app/ClientShutdown.h"
#include "clients/TcpConnection.h"
#include "platform/Socket.h"
#include "tests/app/AppTestSupport.h"

namespace qel {
namespace {

using namespace std::chrono_literals;

// Serve: with obeys_flag, ends within a second of the shutting-down flag; without, waits
// for its client in one blocking read that only the client or a cut socket ends.
class TestConnection : public CTcpConnection {
 public:
  explicit TestConnection(bool obeys_flag) : obeys_flag_(obeys_flag) {}
  void Serve() override {
    (void)SendText("hello\n");  // the test's client reads it or fails
    char buffer[16];
    if (!obeys_flag_) {
      // No time-out: only the peer or a shutdown ends the read (a bad socket ends it at once).
      (void)SetReceiveTimeout(0);
      (void)Receive(buffer, sizeof buffer, 0);  // what comes does not matter
      return;
    }
    while (!GetServer()->IsShuttingDown()) {
      if (Receive(buffer, sizeof buffer, 1) != 0) return;
    }
  }
  void Refuse() override {}

 private:
  const bool obeys_flag_;
};

class TestServer : public CTcpServer {
 public:
  explicit TestServer(bool obeys_flag) : obeys_flag_(obeys_flag) {}
  ~TestServer() override { ShutDownAndWait(); }

 protected:
  std::unique_ptr<CTcpConnection> CreateConnection() override {
    return std::make_unique<TestConnection>(obeys_flag_);
  }

 private:
  const bool obeys_flag_;
};

// A client that connected and read the greeting, so its connection is registered.
SocketHandle ConnectedClient(const CTcpServer& server) {
  const SocketHandle socket = CreateStreamSocket();
  EXPECT_TRUE(
      ConnectSocket(socket, SocketAddress{kLoopbackAddress, static_cast<std::uint16_t>(server.GetPort())}));
  char greeting[6];
  EXPECT_EQ(WaitReadable(socket, 10000), 1);
  EXPECT_EQ(ReceiveBytes(socket, greeting, sizeof greeting), 6);
  return socket;
}

TEST(ClientShutdownTest, ClientsThatEndOnTheFlagAreWaitedFor) {
  test::WorkingDirectory work_dir;
  TestServer server(true);
  ASSERT_EQ(server.Listen(0), 0);
  ASSERT_EQ(server.Start(), 0);
  const SocketHandle first = ConnectedClient(server);
  const SocketHandle second = ConnectedClient(server);
  ASSERT_EQ(server.Stop(), 0);
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_TRUE(EndClientConnections(server, ClientStopWaits{.watch = 200ms, .limit = 60s}));
  EXPECT_EQ(server.GetConnectionCount(), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - begin, 200ms) << "the watch after the last client";
  CloseSocket(first);
  CloseSocket(second);
}

TEST(ClientShutdownTest, AClientThatNeverEndsIsCutAfterTheLimit) {
  test::WorkingDirectory work_dir;
  TestServer server(false);
  ASSERT_EQ(server.Listen(0), 0);
  ASSERT_EQ(server.Start(), 0);
  const SocketHandle client = ConnectedClient(server);
  ASSERT_EQ(server.Stop(), 0);
  EXPECT_FALSE(EndClientConnections(server, ClientStopWaits{.watch = 100ms, .limit = 300ms}));
  EXPECT_TRUE(server.WaitForConnectionCount([](int count) { return count == 0; },
                                            std::chrono::steady_clock::now() + 20s))
      << "the cut socket ends the connection";
  EXPECT_TRUE(work_dir.LogShows("Clients still connected after 300 ms: their connections are closed."));
  CloseSocket(client);
}

}  // namespace
}  // namespace qel
