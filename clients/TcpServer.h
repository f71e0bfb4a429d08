#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <thread>

#include "platform/Event.h"
#include "platform/Mutex.h"
#include "platform/Socket.h"

namespace qel {

class CTcpConnection;

// A listening socket with an accept thread that runs every accepted connection on a
// thread of its own, keeps a registry of the live connections and hands connections
// beyond the limit to the connection's refusal path. Listen, Start, Stop and the
// destructor belong to the owner's thread; the counters and flags may be read from
// any thread. A derived class must call ShutDownAndWait() first in its destructor:
// once that returns, no connection thread touches the server again.
class CTcpServer {
 public:
  static constexpr int kDefaultMaxConnections = 20;
  static constexpr int kStopWaitMs = 5000;
  static constexpr int kSocketTimeoutMs = 30000;

  CTcpServer() = default;
  CTcpServer(const CTcpServer&) = delete;
  CTcpServer& operator=(const CTcpServer&) = delete;
  virtual ~CTcpServer();

  // OpenListeningSocket(port, kMaxListenBacklog, INADDR_ANY).
  int Listen(int port);
  // 0 listening; 2 socket creation failed; 3 bind failed; 4 listen failed. Port 0
  // binds a free port, which GetPort then reports.
  int OpenListeningSocket(int port, int backlog, std::uint32_t address);
  // 0 started; 1 already running or no accept thread.
  int Start();
  // Ends the accepting (connections already running go on): 1 when the accept thread
  // had to be ended by force, 0 otherwise (also when it was not running).
  int Stop();

  int GetConnectionCount() const { return live_count_.load(); }
  // Stores and returns a limit in 1..32000; -1 (limit kept) for any other.
  int SetMaxConnections(int limit);
  // -1 until the socket listens.
  int GetPort() const { return port_.load(); }
  bool IsRunning() const { return running_.load(); }

  // Connections read this flag and end their exchange once it is set.
  bool IsShuttingDown() const { return shutting_down_.load(); }
  void SetShuttingDown() { shutting_down_.store(true); }

  // Waits until done(connection count) holds or the deadline passes; returns done(count)
  // at the end. Woken by every connection that registers or leaves.
  [[nodiscard]] bool WaitForConnectionCount(const std::function<bool(int)>& done,
                                            std::chrono::steady_clock::time_point deadline)
      EXCLUDES(registry_mutex_);
  // Shuts down the socket of every registered connection in both directions, so that
  // an exchange blocked on its client ends at once. For a shut-down that gave up waiting.
  void ShutDownLiveConnections() EXCLUDES(registry_mutex_);

 protected:
  // A new connection object for an accepted socket, or none.
  virtual std::unique_ptr<CTcpConnection> CreateConnection() = 0;

  // Sets the shutting-down flag, stops the accepting and waits, without limit, until
  // every connection thread is done with this server.
  void ShutDownAndWait();

 private:
  struct LiveConnection {
    CTcpConnection* connection;  // not owned
    std::thread::id thread_id;
    SocketHandle socket;
  };
  // Built by the accept thread for each accepted socket; owned by its connection thread.
  struct ConnectionRecord {
    SocketHandle socket;
    SocketAddress peer;
    bool refuse;
    std::uint64_t connection_number;
  };

  void AcceptThread();
  void ConnectionThread(ConnectionRecord record);
  void RegisterConnection(CTcpConnection* connection, std::thread::id thread_id, SocketHandle socket)
      EXCLUDES(registry_mutex_);
  void UnregisterConnection(std::thread::id thread_id) EXCLUDES(registry_mutex_);
  void WakeAcceptThread();
  void CloseListeningSocket();

  SocketHandle listening_socket_ = kInvalidSocket;
  std::thread accept_thread_;
  Event accept_thread_ended_{Event::ResetMode::kManual};
  std::atomic<bool> running_{false};
  std::atomic<bool> stop_requested_{false};
  std::atomic<bool> shutting_down_{false};
  std::atomic<int> max_connections_{kDefaultMaxConnections};
  std::atomic<int> live_count_{0};
  // Connection threads started and not yet done with this server; the destructor
  // waits for 0, so no thread can call into a destroyed server.
  std::atomic<int> active_threads_{0};
  std::atomic<int> port_{-1};

  Mutex registry_mutex_;
  std::list<LiveConnection> live_list_ GUARDED_BY(registry_mutex_);  // newest first
  CondVar registry_changed_;                                         // signalled with registry_mutex_ held
};

}  // namespace qel
