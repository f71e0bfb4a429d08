// The TCP server framework over loopback: limits, refusal, stop, teardown with
// running connections, accept retries, and the socket probes of a connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "clients/PeerText.h"
#include "clients/TcpConnection.h"
#include "clients/TcpServer.h"
#include "platform/Socket.h"
#include "tests/support/DescriptorStarvation.h"
#include "tests/support/PollUntil.h"

namespace qel {
namespace {

using namespace std::chrono_literals;

std::atomic<int> g_liveTestConnections{0};

// Serve: sends "SERVE <number>" and holds the connection until the peer closes or the
// server shuts down; a peer that sends "E" makes it established. Refuse (on the accept
// thread): sends "REFUSE".
class HoldingConnection : public CTcpConnection {
 public:
  HoldingConnection() { g_liveTestConnections.fetch_add(1); }
  ~HoldingConnection() override { g_liveTestConnections.fetch_sub(1); }
  void Serve() override { Hold("SERVE " + std::to_string(GetConnectionNumber()) + "\n"); }
  void Refuse() override { (void)SendText("REFUSE\n"); }  // the test's client reads it or fails

 private:
  void Hold(const std::string& greeting) {
    (void)SendText(greeting);  // the test's client reads it or fails
    char buffer[64];
    while (!GetServer()->IsShuttingDown()) {
      const int received = Receive(buffer, sizeof buffer, 1);
      if (received == 1 && buffer[0] == 'E') {
        (void)SendText(EstablishWithServer() ? "ESTABLISHED\n" : "FULL\n");  // as the greeting
        continue;
      }
      if (received != 0 || !IsConnected()) break;
    }
  }
};

class HoldingServer : public CTcpServer {
 public:
  ~HoldingServer() override { ShutDownAndWait(); }

 protected:
  std::unique_ptr<CTcpConnection> CreateConnection() override {
    return std::make_unique<HoldingConnection>();
  }
};

// A plain blocking client socket connected to 127.0.0.1:port.
SocketHandle ConnectTo(int port) {
  const SocketHandle socket = CreateStreamSocket();
  if (!ConnectSocket(socket, SocketAddress{kLoopbackAddress, static_cast<std::uint16_t>(port)})) {
    CloseSocket(socket);
    return kInvalidSocket;
  }
  return socket;
}

// One line from the socket, or empty after the timeout / on close.
std::string ReadLine(SocketHandle socket, int timeout_ms = 10000) {
  std::string line;
  char c = 0;
  while (WaitReadable(socket, timeout_ms) == 1 && ReceiveBytes(socket, &c, 1) == 1) {
    if (c == '\n') return line;
    line += c;
  }
  return {};
}

template <typename Predicate>
bool WaitUntil(Predicate predicate, std::chrono::milliseconds timeout = 10s) {
  return test::PollUntil(predicate, timeout);  // the server's counters signal nobody
}

std::unique_ptr<HoldingServer> StartedServer() {
  auto server = std::make_unique<HoldingServer>();
  EXPECT_EQ(server->OpenListeningSocket(0, 5, kLoopbackAddress), 0);
  EXPECT_EQ(server->Start(), 0);
  return server;
}

TEST(TcpServerTest, MaxConnectionsAcceptsOnlyOneToThirtyTwoThousand) {
  HoldingServer server;
  struct Case {
    int limit;
    int result;
  };
  for (const Case& c : {Case{0, -1}, Case{-5, -1}, Case{32001, -1}, Case{1, 1}, Case{32000, 32000}}) {
    EXPECT_EQ(server.SetMaxConnections(c.limit), c.result) << c.limit;
  }
}

TEST(TcpServerTest, StopWithoutStartAndSecondStart) {
  HoldingServer idle;
  EXPECT_EQ(idle.Stop(), 0);
  EXPECT_FALSE(idle.IsRunning());

  auto server = StartedServer();
  EXPECT_EQ(server->Start(), 1);
  EXPECT_EQ(server->Stop(), 0);
  EXPECT_FALSE(server->IsRunning());
}

TEST(TcpServerTest, ListenOnAHeldPortFailsWithThree) {
  HoldingServer first;
  ASSERT_EQ(first.OpenListeningSocket(0, 5, kLoopbackAddress), 0);
  HoldingServer second;
  EXPECT_EQ(second.OpenListeningSocket(first.GetPort(), 5, kLoopbackAddress), 3);
}

TEST(TcpServerTest, ListenerIsReusableWhileOldConnectionsLinger) {
  int port = 0;
  {
    auto server = StartedServer();
    port = server->GetPort();
    const SocketHandle client = ConnectTo(port);
    ASSERT_EQ(ReadLine(client).rfind("SERVE", 0), 0u);
    CloseSocket(client);  // the server side closes too and may sit in TIME_WAIT
  }
  HoldingServer again;
  EXPECT_EQ(again.OpenListeningSocket(port, 5, kLoopbackAddress), 0);
}

// True when the server closed the connection (after any bytes) within the time.
bool ClosedByServer(SocketHandle socket) {
  char buffer[64];
  while (WaitReadable(socket, 10000) == 1) {
    if (ReceiveBytes(socket, buffer, sizeof buffer) <= 0) return true;
  }
  return false;
}

TEST(TcpServerTest, ConnectionOverTheLimitIsRefusedAtOnceWithoutAThread) {
  auto server = StartedServer();
  ASSERT_EQ(server->SetMaxConnections(1), 1);
  const SocketHandle served = ConnectTo(server->GetPort());
  ASSERT_EQ(ReadLine(served).rfind("SERVE", 0), 0u);
  ASSERT_EQ(SendBytes(served, "E", 1), 1);
  ASSERT_EQ(ReadLine(served), "ESTABLISHED");
  EXPECT_EQ(server->GetEstablishedCount(), 1);

  const SocketHandle refused = ConnectTo(server->GetPort());
  EXPECT_EQ(ReadLine(refused), "REFUSE");
  EXPECT_TRUE(ClosedByServer(refused));
  EXPECT_EQ(server->GetConnectionCount(), 1);
  EXPECT_EQ(server->GetThreadCount(), 1);

  CloseSocket(refused);
  CloseSocket(served);
  EXPECT_TRUE(WaitUntil([&] { return server->GetConnectionCount() == 0 && server->GetThreadCount() == 0; }));
}

TEST(TcpServerTest, OpeningConnectionsHaveTheirOwnLimitAndTheOldestMakesRoom) {
  auto server = StartedServer();
  ASSERT_EQ(server->SetMaxConnections(2), 2);
  ASSERT_EQ(server->SetMaxOpeningConnections(1), 1);
  const SocketHandle first = ConnectTo(server->GetPort());
  ASSERT_EQ(ReadLine(first).rfind("SERVE", 0), 0u);
  // The only opening place is taken by a connection that has not waited its time.
  const SocketHandle early = ConnectTo(server->GetPort());
  EXPECT_EQ(ReadLine(early), "REFUSE");
  CloseSocket(early);

  // Real time: an opening connection may be cut only once it has waited this long.
  std::this_thread::sleep_for(std::chrono::milliseconds(CTcpServer::kOpeningEvictableMs + 100));
  const SocketHandle second = ConnectTo(server->GetPort());
  EXPECT_EQ(ReadLine(second).rfind("SERVE", 0), 0u);
  EXPECT_TRUE(ClosedByServer(first)) << "the oldest opening connection is cut for the new one";

  // Established connections do not count against the opening limit.
  ASSERT_EQ(SendBytes(second, "E", 1), 1);
  ASSERT_EQ(ReadLine(second), "ESTABLISHED");
  const SocketHandle third = ConnectTo(server->GetPort());
  EXPECT_EQ(ReadLine(third).rfind("SERVE", 0), 0u);
  ASSERT_EQ(SendBytes(third, "E", 1), 1);
  EXPECT_EQ(ReadLine(third), "ESTABLISHED");
  EXPECT_EQ(server->GetEstablishedCount(), 2);
  for (SocketHandle socket : {first, second, third}) CloseSocket(socket);
}

// A connection that does not end by itself (a client that never reads, a send that
// waits) is cut once the stop has waited its time.
class StuckConnection : public CTcpConnection {
 public:
  void Serve() override {
    const std::string block(64 * 1024, 'x');
    while (SendText(block) > 0) {
    }
  }
  void Refuse() override {}
};

class StuckServer : public CTcpServer {
 public:
  ~StuckServer() override { ShutDownAndWait(); }

 protected:
  std::unique_ptr<CTcpConnection> CreateConnection() override { return std::make_unique<StuckConnection>(); }
};

TEST(TcpServerTest, StopCutsConnectionsThatDoNotEnd) {
  auto server = std::make_unique<StuckServer>();
  ASSERT_EQ(server->OpenListeningSocket(0, 5, kLoopbackAddress), 0);
  ASSERT_EQ(server->Start(), 0);
  const SocketHandle silent = ConnectTo(server->GetPort());  // never reads
  ASSERT_TRUE(WaitUntil([&] { return server->GetThreadCount() == 1; }));
  const auto start = std::chrono::steady_clock::now();
  server.reset();
  // The send time-out alone is 30 s per send, endless here; the bound is generous.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 25s);
  CloseSocket(silent);
}

TEST(TcpServerTest, ClientAfterStopIsNotAnsweredAndIsResetWhenTheServerGoes) {
  auto server = StartedServer();
  ASSERT_EQ(server->Stop(), 0);
  const SocketHandle late = ConnectTo(server->GetPort());  // waits in the backlog
  ASSERT_NE(late, kInvalidSocket);
  EXPECT_EQ(WaitReadable(late, 300), 0);
  server.reset();
  char byte = 0;
  EXPECT_EQ(WaitReadable(late, 5000), 1);
  EXPECT_LE(ReceiveBytes(late, &byte, 1), 0);
  CloseSocket(late);
}

TEST(TcpServerTest, DestroyingTheServerWaitsForEveryConnectionThread) {
  auto server = StartedServer();
  std::vector<SocketHandle> clients;
  for (int i = 0; i < 8; ++i) {
    clients.push_back(ConnectTo(server->GetPort()));
    ASSERT_EQ(ReadLine(clients.back()).rfind("SERVE", 0), 0u);
  }
  // Connections still being accepted while the server goes must not outlive it either.
  for (int i = 0; i < 4; ++i) clients.push_back(ConnectTo(server->GetPort()));
  server.reset();
  EXPECT_EQ(g_liveTestConnections.load(), 0);
  for (SocketHandle client : clients) CloseSocket(client);
}

TEST(TcpServerTest, ConnectionNumbersNeverRepeatAcrossReconnects) {
  auto server = StartedServer();
  std::set<std::string> greetings;
  for (int i = 0; i < 6; ++i) {
    const SocketHandle client = ConnectTo(server->GetPort());
    greetings.insert(ReadLine(client));
    CloseSocket(client);
    // The closed descriptor is free again before the next client comes.
    ASSERT_TRUE(WaitUntil([&] { return server->GetConnectionCount() == 0; }));
  }
  EXPECT_EQ(greetings.size(), 6u);
}

TEST(TcpServerTest, PeerTextHasAtLeastFourDigits) {
  EXPECT_EQ(FormatPeerText("10.0.0.5", 5), "10.0.0.5:0005");
  EXPECT_EQ(FormatPeerText("10.0.0.5", 123456), "10.0.0.5:123456");
}

TEST(TcpServerTest, AcceptGoesOnAfterRunningOutOfDescriptors) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer runtime itself needs free descriptors for its checks";
#endif
  HoldingServer server;
  ASSERT_EQ(server.OpenListeningSocket(0, 5, kLoopbackAddress), 0);
  const SocketAddress address{kLoopbackAddress, static_cast<std::uint16_t>(server.GetPort())};
  const SocketHandle clients[] = {CreateStreamSocket(), CreateStreamSocket()};
  {
    // Starved before the accept thread starts: an accept that is already blocked holds
    // a descriptor of its own and would take the first connection in.
    test::DescriptorStarvation starvation(clients[0]);
    ASSERT_TRUE(starvation.Starved());
    ASSERT_EQ(server.Start(), 0);
    for (SocketHandle client : clients) ASSERT_TRUE(ConnectSocket(client, address));
    // A window to show that nothing is accepted while starved (the accept thread meets
    // EMFILE meanwhile): what must NOT happen has no event to wait on.
    std::this_thread::sleep_for(300ms);
    for (SocketHandle client : clients) EXPECT_EQ(WaitReadable(client, 0), 0);
  }
  for (SocketHandle client : clients) {
    EXPECT_EQ(ReadLine(client).rfind("SERVE", 0), 0u);
    CloseSocket(client);
  }
}

// A connection object on a socket pair made by hand, without a server.
class ProbeConnection : public CTcpConnection {
 public:
  void Serve() override {}
  void Refuse() override {}
};

class ConnectionProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    listener_ = CreateStreamSocket();
    ASSERT_TRUE(BindSocket(listener_, SocketAddress{kLoopbackAddress, 0}));
    ASSERT_TRUE(ListenOnSocket(listener_, 1));
    SocketAddress bound;
    ASSERT_TRUE(GetLocalAddress(listener_, bound));
    client_ = ConnectTo(bound.port);
    SocketAddress peer;
    const SocketHandle accepted = AcceptConnection(listener_, peer);
    ASSERT_NE(accepted, kInvalidSocket);
    connection_.Attach(accepted, peer, nullptr, 1);
  }
  void TearDown() override {
    CloseSocket(connection_.GetSocket());
    if (client_ != kInvalidSocket) CloseSocket(client_);
    CloseSocket(listener_);
  }

  SocketHandle listener_ = kInvalidSocket;
  SocketHandle client_ = kInvalidSocket;
  ProbeConnection connection_;
};

TEST_F(ConnectionProbeTest, IsConnectedSeesAnIdlePeerAndAClosedOne) {
  EXPECT_EQ(connection_.GetPeerAddressText(), "127.0.0.1");
  EXPECT_EQ(connection_.IsConnected(), 1);
  EXPECT_FALSE(IsNonBlocking(connection_.GetSocket()));
  CloseSocket(client_);
  client_ = kInvalidSocket;
  ASSERT_EQ(connection_.WaitForRead(5, 0), 0);
  EXPECT_EQ(connection_.IsConnected(), 0);
  EXPECT_FALSE(IsNonBlocking(connection_.GetSocket()));
}

TEST_F(ConnectionProbeTest, IsConnectedLeavesWaitingBytesUnread) {
  ASSERT_EQ(SendBytes(client_, "x", 1), 1);
  ASSERT_EQ(connection_.WaitForRead(5, 0), 0);
  EXPECT_EQ(connection_.IsConnected(), 1);
  char byte = 0;
  EXPECT_EQ(connection_.Receive(&byte, 1, 1), 1);
  EXPECT_EQ(byte, 'x');
}

TEST_F(ConnectionProbeTest, ReceiveWithATimeoutReturnsZeroOnAnIdleConnection) {
  char buffer[16];
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(connection_.Receive(buffer, sizeof buffer, 1), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 900ms);
  EXPECT_EQ(connection_.WaitForRead(0, 1000), 1);
}

TEST_F(ConnectionProbeTest, SendToAResetPeerFailsWithoutASignal) {
  ASSERT_TRUE(SetLinger(client_, true, 0));
  CloseSocket(client_);  // reset
  client_ = kInvalidSocket;
  ASSERT_EQ(connection_.WaitForRead(5, 0), 0);
  const std::string text(4096, 'a');
  int result = 0;
  for (int i = 0; i < 10 && result != -1; ++i) result = connection_.SendText(text);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(LastSocketError(), 10054u);
  EXPECT_EQ(connection_.IsConnected(), 0);
}

}  // namespace
}  // namespace qel
