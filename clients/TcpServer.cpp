#include "clients/TcpServer.h"

#include <algorithm>
#include <chrono>

#include "clients/PeerText.h"
#include "clients/TcpConnection.h"
#include "foundation/Logger.h"
#include "platform/SocketErrors.h"
#include "platform/SystemErrorText.h"
#include "platform/ThreadStart.h"

namespace qel {
namespace {

constexpr auto kAcceptPause = std::chrono::milliseconds(100);
constexpr auto kCutWaitStep = std::chrono::milliseconds(1000);
constexpr int kMaxLimit = 32000;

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
  (void)SetReuseAddress(listening_socket_);  // without it a bind that cannot reuse the port fails below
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
  stop_event_.Reset();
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
  stop_event_.Set();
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
  if (limit < 1 || limit > kMaxLimit) return -1;
  max_connections_.store(limit);
  return limit;
}

int CTcpServer::SetMaxOpeningConnections(int limit) {
  if (limit < 1 || limit > kMaxLimit) return -1;
  max_opening_.store(limit);
  return limit;
}

void CTcpServer::SetShuttingDown() {
  shutting_down_.store(true);
  shutting_down_event_.Set();
}

bool CTcpServer::WaitForShuttingDown(std::chrono::milliseconds timeout) {
  return shutting_down_event_.Wait(timeout);
}

void CTcpServer::ShutDownAndWait() {
  SetShuttingDown();
  (void)Stop();  // a forced end of the accept thread ends it too; the connections are waited for below
  // No thread starts any more: the count only goes down. A set event is believed only
  // once the count reads 0, so a stale one does no harm.
  const auto wait_for_threads = [this](std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (active_threads_.load() > 0) {
      threads_ended_->Reset();
      if (active_threads_.load() == 0) break;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left <= std::chrono::milliseconds::zero()) return false;
      threads_ended_->Wait(left);
    }
    return true;
  };
  if (!wait_for_threads(std::chrono::milliseconds(kConnectionStopWaitMs))) {
    // Exchanges that did not end by themselves (a client that does not read blocks a
    // send): their sockets are shut down, which ends every wait on them at once.
    do {
      CutConnections();
    } while (!wait_for_threads(kCutWaitStep));
  }
  JoinEndedThreads(true);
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
      // The pause ends early for a stop, which the next accept's check then sees.
      if (retry == AcceptRetry::kRetryAfterPause) (void)stop_event_.Wait(kAcceptPause);
      continue;
    }
    last_logged_error = 0;
    JoinEndedThreads(false);  // the threads of connections that ended meanwhile
    const ConnectionRecord record{socket, peer, g_nextConnectionNumber.fetch_add(1)};
    if (!AdmitConnection(record)) {
      RefuseAtAccept(record);
      continue;
    }
    if (active_threads_.fetch_add(1) == 0) threads_ended_->Reset();
    std::thread thread;
    if (!StartThread(thread, SignalEndLast([this, record] { ConnectionThread(record); },
                                           [this, number = record.connection_number] {
                                             ConnectionThreadEnded(number);  // last use of the server
                                           }))) {
      UnregisterConnection(record.connection_number);
      ConnectionThreadEnded(0);
      ShutdownSocket(socket);
      CloseSocket(socket);
      continue;
    }
    MutexLock lock(registry_mutex_);
    threads_.emplace(record.connection_number, std::move(thread));
  }
  running_.store(false);
  stop_requested_.store(false);
  accept_thread_ended_.Set();
}

bool CTcpServer::AdmitConnection(const ConnectionRecord& record) {
  const int max_connections = max_connections_.load();
  const int max_opening = max_opening_.load() > 0 ? max_opening_.load() : max_connections;
  if (established_count_.load() >= max_connections ||
      active_threads_.load() >= 2 * max_connections + max_opening) {
    return false;
  }
  const auto now = std::chrono::steady_clock::now();
  MutexLock lock(registry_mutex_);
  if (opening_count_.load() >= max_opening) {
    // The oldest opening connection makes room, if it has had its chance to log in.
    LiveConnection* oldest = nullptr;
    for (LiveConnection& node : live_list_) {
      if (node.phase == Phase::kOpening) oldest = &node;  // newest first: the last is the oldest
    }
    if (oldest == nullptr || now - oldest->accepted < std::chrono::milliseconds(kOpeningEvictableMs)) {
      return false;
    }
    Log(GetLogger(), "Too many connections logging in: login wait of %s cut",
        FormatPeerText(Ipv4ToText(oldest->peer.ipv4), oldest->connection_number).c_str());
    ShutdownSocket(oldest->socket);
    ReleaseLocked(*oldest);
  }
  live_list_.push_front(
      LiveConnection{record.connection_number, record.socket, record.peer, Phase::kOpening, now, false});
  opening_count_.fetch_add(1);
  live_count_.fetch_add(1);
  registry_changed_.SignalAll();
  return true;
}

void CTcpServer::RefuseAtAccept(const ConnectionRecord& record) {
  if (std::unique_ptr<CTcpConnection> connection = CreateConnection()) {
    connection->Attach(record.socket, record.peer, this, record.connection_number);
    // Setting a time-out on an accepted socket fails only for a bad descriptor, on which
    // every send fails too.
    (void)connection->SetSendTimeout(kRefusalSendTimeoutMs);
    connection->Refuse();
  }
  ShutdownSocket(record.socket);
  CloseSocket(record.socket);
}

void CTcpServer::ConnectionThread(ConnectionRecord record) {
  if (std::unique_ptr<CTcpConnection> connection = CreateConnection()) {
    connection->Attach(record.socket, record.peer, this, record.connection_number);
    // As in RefuseAtAccept: only a bad descriptor refuses these, and it fails every call after.
    (void)connection->SetReceiveTimeout(kSocketTimeoutMs);
    (void)connection->SetSendTimeout(kSocketTimeoutMs);
    connection->Serve();
    // The object goes while the server still counts this thread.
    connection.reset();
  }
  // The socket stays open while it is registered, so a cut never hits another socket.
  UnregisterConnection(record.connection_number);
  ShutdownSocket(record.socket);
  CloseSocket(record.socket);
}

void CTcpServer::ConnectionThreadEnded(std::uint64_t connection_number) {
  if (connection_number != 0) {
    MutexLock lock(registry_mutex_);
    ended_threads_.push_back(connection_number);
  }
  const std::shared_ptr<Event> ended = threads_ended_;
  if (active_threads_.fetch_sub(1) == 1) ended->Set();  // the server may be gone from here on
}

void CTcpServer::JoinEndedThreads(bool every_thread) {
  std::vector<std::thread> ended;
  {
    MutexLock lock(registry_mutex_);
    if (every_thread) {
      for (auto& [number, thread] : threads_) ended.push_back(std::move(thread));
      threads_.clear();
      ended_threads_.clear();
    } else {
      // A number whose thread is not filed yet waits for the next round.
      std::vector<std::uint64_t> unfiled;
      for (const std::uint64_t number : ended_threads_) {
        const auto thread = threads_.find(number);
        if (thread == threads_.end()) {
          unfiled.push_back(number);
          continue;
        }
        ended.push_back(std::move(thread->second));
        threads_.erase(thread);
      }
      ended_threads_.swap(unfiled);
    }
  }
  for (std::thread& thread : ended) thread.join();
}

bool CTcpServer::EstablishConnection(std::uint64_t connection_number) {
  MutexLock lock(registry_mutex_);
  const auto node = std::find_if(live_list_.begin(), live_list_.end(), [&](const LiveConnection& live) {
    return live.connection_number == connection_number;
  });
  if (node == live_list_.end() || node->phase != Phase::kOpening) return false;
  if (established_count_.load() >= max_connections_.load()) return false;
  node->phase = Phase::kEstablished;
  opening_count_.fetch_sub(1);
  established_count_.fetch_add(1);
  return true;
}

void CTcpServer::ReleaseConnection(std::uint64_t connection_number) {
  MutexLock lock(registry_mutex_);
  for (LiveConnection& node : live_list_) {
    if (node.connection_number == connection_number) ReleaseLocked(node);
  }
}

void CTcpServer::ReleaseLocked(LiveConnection& node) {
  if (node.phase == Phase::kReleased) return;
  (node.phase == Phase::kOpening ? opening_count_ : established_count_).fetch_sub(1);
  live_count_.fetch_sub(1);
  node.phase = Phase::kReleased;
  registry_changed_.SignalAll();
}

void CTcpServer::UnregisterConnection(std::uint64_t connection_number) {
  MutexLock lock(registry_mutex_);
  const auto node = std::find_if(live_list_.begin(), live_list_.end(), [&](const LiveConnection& live) {
    return live.connection_number == connection_number;
  });
  if (node == live_list_.end()) return;
  ReleaseLocked(*node);
  live_list_.erase(node);
}

void CTcpServer::CutConnections() {
  MutexLock lock(registry_mutex_);
  for (LiveConnection& node : live_list_) {
    if (node.cut) continue;
    Log(GetLogger(), "Connection %s cut at shut-down",
        FormatPeerText(Ipv4ToText(node.peer.ipv4), node.connection_number).c_str());
    ShutdownSocket(node.socket);
    node.cut = true;
  }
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

void CTcpServer::WakeAcceptThread() {
  const SocketHandle socket = CreateStreamSocket();
  if (socket == kInvalidSocket) return;
  // A failed connect means the listener is gone already: nothing left to wake.
  (void)ConnectSocket(socket, SocketAddress{kLoopbackAddress, static_cast<std::uint16_t>(port_.load())});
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
