#include "clients/TcpServer.h"

#include <algorithm>
#include <chrono>

#include "clients/TcpConnection.h"
#include "foundation/Logger.h"
#include "platform/SocketErrors.h"
#include "platform/SystemErrorText.h"
#include "platform/ThreadStart.h"

namespace qel {
namespace {

constexpr auto kAcceptPause = std::chrono::milliseconds(100);
constexpr auto kConnectionWaitStep = std::chrono::milliseconds(50);

// Numbers connections for the life of the process, so a peer text never repeats
// even when the system hands out a closed socket's descriptor again.
std::atomic<std::uint64_t> g_nextConnectionNumber{1};

}  // namespace

CTcpServer::~CTcpServer() {
  ShutDownAndWait();
  if (accept_thread_.joinable()) accept_thread_.join();
  CloseListeningSocket();
}

// A burst of clients (a store's lanes starting together) waits in the backlog instead
// of having its connection attempts dropped and retried seconds later.
int CTcpServer::Listen(int port) { return OpenListeningSocket(port, kMaxListenBacklog, kAnyAddress); }

int CTcpServer::OpenListeningSocket(int port, int backlog, std::uint32_t address) {
  listening_socket_ = CreateStreamSocket();
  if (listening_socket_ == kInvalidSocket) return 2;
  SetReuseAddress(listening_socket_);
  if (!BindSocket(listening_socket_, SocketAddress{address, static_cast<std::uint16_t>(port)})) {
    return 3;
  }
  if (!ListenOnSocket(listening_socket_, backlog)) return 4;
  SocketAddress bound;
  port_.store(GetLocalAddress(listening_socket_, bound) ? bound.port : port);
  return 0;
}

int CTcpServer::Start() {
  if (running_.load()) return 1;
  if (accept_thread_.joinable()) accept_thread_.join();  // an earlier run that ended by itself
  accept_thread_ended_.Reset();
  stop_requested_.store(false);
  running_.store(true);
  if (!StartThread(accept_thread_, [this] { AcceptThread(); })) {
    running_.store(false);
    return 1;
  }
  return 0;
}

int CTcpServer::Stop() {
  if (!running_.load()) return 0;
  running_.store(false);
  stop_requested_.store(true);
  WakeAcceptThread();
  int result = 0;
  if (!accept_thread_ended_.Wait(std::chrono::milliseconds(kStopWaitMs))) {
    // Shutting the listening socket down makes a blocked accept fail at once.
    ShutdownSocket(listening_socket_);
    result = 1;
  }
  accept_thread_.join();
  return result;
}

int CTcpServer::SetMaxConnections(int limit) {
  if (limit < 1 || limit > 32000) return -1;
  max_connections_.store(limit);
  return limit;
}

void CTcpServer::ShutDownAndWait() {
  SetShuttingDown();
  Stop();
  while (active_threads_.load() > 0) std::this_thread::sleep_for(kConnectionWaitStep);
}

void CTcpServer::AcceptThread() {
  std::uint32_t last_logged_error = 0;
  for (;;) {
    SocketAddress peer;
    const SocketHandle socket = AcceptConnection(listening_socket_, peer);
    if (stop_requested_.load()) {
      if (socket != kInvalidSocket) {
        ShutdownSocket(socket);
        CloseSocket(socket);
      }
      break;
    }
    if (socket == kInvalidSocket) {
      const std::uint32_t error = LastSocketError();
      const AcceptRetry retry = AcceptRetryFor(error);
      if (retry == AcceptRetry::kStop) {
        Log(GetLogger(), "Accept failed, no longer accepting connections: [%u] %s", error,
            SystemErrorText(error).c_str());
        break;
      }
      if (error != last_logged_error) {  // one line per run of the same failure
        Log(GetLogger(), "Accept failed, retrying: [%u] %s", error, SystemErrorText(error).c_str());
        last_logged_error = error;
      }
      if (retry == AcceptRetry::kRetryAfterPause) std::this_thread::sleep_for(kAcceptPause);
      continue;
    }
    last_logged_error = 0;
    ConnectionRecord record{socket, peer, live_count_.load() >= max_connections_.load(),
                            g_nextConnectionNumber.fetch_add(1)};
    active_threads_.fetch_add(1);
    std::thread thread;
    if (!StartThread(thread, [this, record] { ConnectionThread(record); })) {
      active_threads_.fetch_sub(1);
      ShutdownSocket(socket);
      CloseSocket(socket);
      continue;
    }
    thread.detach();
  }
  running_.store(false);
  stop_requested_.store(false);
  accept_thread_ended_.Set();
}

void CTcpServer::ConnectionThread(ConnectionRecord record) {
  if (std::unique_ptr<CTcpConnection> connection = CreateConnection()) {
    connection->Attach(record.socket, record.peer, this, record.connection_number);
    const std::thread::id thread_id = std::this_thread::get_id();
    RegisterConnection(connection.get(), thread_id, record.socket);
    connection->SetReceiveTimeout(kSocketTimeoutMs);
    connection->SetSendTimeout(kSocketTimeoutMs);
    if (record.refuse) {
      connection->Refuse();
    } else {
      connection->Serve();
    }
    // The object goes while the server still counts this thread; afterwards the thread
    // only leaves the registry and never touches the server again.
    connection.reset();
    UnregisterConnection(thread_id);
  }
  active_threads_.fetch_sub(1);  // last use of the server
  ShutdownSocket(record.socket);
  CloseSocket(record.socket);
}

void CTcpServer::RegisterConnection(CTcpConnection* connection, std::thread::id thread_id,
                                    SocketHandle socket) {
  MutexLock lock(registry_mutex_);
  live_list_.push_front(LiveConnection{connection, thread_id, socket});
  live_count_.fetch_add(1);
  registry_changed_.SignalAll();
}

void CTcpServer::UnregisterConnection(std::thread::id thread_id) {
  MutexLock lock(registry_mutex_);
  const auto it = std::find_if(live_list_.begin(), live_list_.end(),
                               [&](const LiveConnection& node) { return node.thread_id == thread_id; });
  if (it != live_list_.end()) live_list_.erase(it);
  live_count_.fetch_sub(1);
  registry_changed_.SignalAll();
}

bool CTcpServer::WaitForConnectionCount(const std::function<bool(int)>& done,
                                        std::chrono::steady_clock::time_point deadline) {
  MutexLock lock(registry_mutex_);
  while (!done(live_count_.load())) {
    if (!registry_changed_.WaitUntil(registry_mutex_, deadline) &&
        std::chrono::steady_clock::now() >= deadline) {
      break;
    }
  }
  return done(live_count_.load());
}

void CTcpServer::ShutDownLiveConnections() {
  MutexLock lock(registry_mutex_);
  for (const LiveConnection& node : live_list_) ShutdownSocket(node.socket);
}

void CTcpServer::WakeAcceptThread() {
  const SocketHandle socket = CreateStreamSocket();
  if (socket == kInvalidSocket) return;
  ConnectSocket(socket, SocketAddress{kLoopbackAddress, static_cast<std::uint16_t>(port_.load())});
  ShutdownSocket(socket);
  CloseSocket(socket);
}

void CTcpServer::CloseListeningSocket() {
  if (listening_socket_ == kInvalidSocket) return;
  ShutdownSocket(listening_socket_);
  CloseSocket(listening_socket_);
  listening_socket_ = kInvalidSocket;
}

}  // namespace qel
