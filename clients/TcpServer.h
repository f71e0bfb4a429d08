#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/Event.h"
#include "platform/Mutex.h"
#include "platform/Socket.h"

namespace qel {

class CTcpConnection;

// A listening socket with an accept thread that runs every admitted connection on a
// thread of its own and keeps a registry of the live connections. A connection starts
// "opening" (its client has not proved itself yet) and becomes "established" when it
// says so (EstablishConnection); each kind has its own limit. A connection whose client
// has gone leaves both counts (ReleaseConnection) while its thread finishes up.
// At accept, a connection is refused on the accept thread itself (the connection
// object's Refuse, with a short send time-out; no thread, no registry entry) when the
// established limit is reached, when the connection threads reach their cap (twice
// the connection limit plus the opening limit), or when the opening limit is reached
// and no opening connection has waited long enough to be cut for it (the oldest one
// that has waited kOpeningEvictableMs is cut: its socket is shut down).
// Listen, Start, Stop and the destructor belong to the owner's thread; the counters and
// flags may be read from any thread. A derived class must call ShutDownAndWait() first
// in its destructor: once that returns, no connection thread touches the server again.
class CTcpServer {
 public:
  static constexpr int kDefaultMaxConnections = 20;
  static constexpr int kStopWaitMs = 5000;
  static constexpr int kSocketTimeoutMs = 30000;
  // A refusal on the accept thread waits at most this long for its send.
  static constexpr int kRefusalSendTimeoutMs = 1000;
  // An opening connection that has waited this long may be cut for a new one.
  static constexpr int kOpeningEvictableMs = 1000;
  // After the shutting-down flag is set, connections get this long to end by
  // themselves; then their sockets are shut down (and each cut one is logged).
  static constexpr int kConnectionStopWaitMs = 5000;

  CTcpServer() = default;
  CTcpServer(const CTcpServer&) = delete;
  CTcpServer& operator=(const CTcpServer&) = delete;
  virtual ~CTcpServer();

  // OpenListeningSocket(port, kMaxListenBacklog, INADDR_ANY).
  [[nodiscard]] int Listen(int port);
  // 0 listening; 2 socket creation failed; 3 bind failed; 4 listen failed. Port 0
  // binds a free port, which GetPort then reports.
  [[nodiscard]] int OpenListeningSocket(int port, int backlog, std::uint32_t address);
  // 0 started; 1 already running or no accept thread.
  [[nodiscard]] int Start();
  // Ends the accepting (connections already running go on): 1 when the accept thread
  // had to be ended by force, 0 otherwise (also when it was not running).
  [[nodiscard]] int Stop();

  // The connections that hold a place: opening and established ones.
  int GetConnectionCount() const { return live_count_.load(); }
  int GetEstablishedCount() const { return established_count_.load(); }
  // Connection threads started and not yet ended.
  int GetThreadCount() const { return active_threads_.load(); }
  // Stores and returns a limit in 1..32000; -1 (limit kept) for any other. The limit of
  // established connections.
  [[nodiscard]] int SetMaxConnections(int limit);
  // As SetMaxConnections, for the connections still opening. The same as the
  // connection limit until set.
  [[nodiscard]] int SetMaxOpeningConnections(int limit);
  // -1 until the socket listens.
  int GetPort() const { return port_.load(); }
  bool IsRunning() const { return running_.load(); }

  // Connections read this flag and end their exchange once it is set.
  bool IsShuttingDown() const { return shutting_down_.load(); }
  void SetShuttingDown();
  // Waits up to timeout for the shutting-down flag (a connection's pause between two
  // looks at state nobody signals); true when it is set.
  [[nodiscard]] bool WaitForShuttingDown(std::chrono::milliseconds timeout);

  // For a connection, on its own thread. Moves it from opening to established; false
  // (and it stays opening) when the established limit is reached.
  [[nodiscard]] bool EstablishConnection(std::uint64_t connection_number) EXCLUDES(registry_mutex_);
  // Its client has gone: the connection no longer counts against either limit.
  void ReleaseConnection(std::uint64_t connection_number) EXCLUDES(registry_mutex_);
  // Waits until done(connection count) holds or the deadline passes; returns done(count)
  // at the end. Woken by every connection that registers or leaves.
  [[nodiscard]] bool WaitForConnectionCount(const std::function<bool(int)>& done,
                                            std::chrono::steady_clock::time_point deadline)
      EXCLUDES(registry_mutex_);
  // Shuts down the socket of every registered connection in both directions (one log
  // line each), so that an exchange blocked on its client ends at once. For a shut-down
  // that gave up waiting.
  void CutConnections() EXCLUDES(registry_mutex_);

 protected:
  // A new connection object for an accepted socket, or none.
  virtual std::unique_ptr<CTcpConnection> CreateConnection() = 0;

  // Sets the shutting-down flag, stops the accepting and waits until every connection
  // thread is done with this server; connections still running after
  // kConnectionStopWaitMs are cut.
  void ShutDownAndWait();

 private:
  enum class Phase { kOpening, kEstablished, kReleased };
  struct LiveConnection {
    std::uint64_t connection_number;  // the key
    SocketHandle socket;              // open while the node exists
    SocketAddress peer;
    Phase phase;
    std::chrono::steady_clock::time_point accepted;
    bool cut;  // its socket was shut down at shut-down
  };
  // Built by the accept thread for each accepted socket; owned by its connection thread.
  struct ConnectionRecord {
    SocketHandle socket;
    SocketAddress peer;
    std::uint64_t connection_number;
  };

  void AcceptThread();
  void ConnectionThread(ConnectionRecord record);
  // Registers an admitted connection as opening (cutting an older opening one when
  // needed); false when it is to be refused.
  [[nodiscard]] bool AdmitConnection(const ConnectionRecord& record) EXCLUDES(registry_mutex_);
  // The connection object's Refuse on the accept thread, then the socket is closed.
  void RefuseAtAccept(const ConnectionRecord& record);
  void UnregisterConnection(std::uint64_t connection_number) EXCLUDES(registry_mutex_);
  // Leaves the counts of its phase; kReleased afterwards.
  void ReleaseLocked(LiveConnection& node) REQUIRES(registry_mutex_);
  void ConnectionThreadEnded(std::uint64_t connection_number) EXCLUDES(registry_mutex_);
  // Joins the connection threads that have ended (all of them with every_thread), so
  // none runs on, not even its thread-exit clean-up, once the server is gone.
  void JoinEndedThreads(bool every_thread) EXCLUDES(registry_mutex_);
  void WakeAcceptThread();
  void CloseListeningSocket();

  SocketHandle listening_socket_ = kInvalidSocket;
  std::thread accept_thread_;
  Event accept_thread_ended_{Event::ResetMode::kManual};
  std::atomic<bool> running_{false};
  std::atomic<bool> stop_requested_{false};
  std::atomic<bool> shutting_down_{false};
  Event shutting_down_event_{Event::ResetMode::kManual};  // set with shutting_down_, never reset
  Event stop_event_{Event::ResetMode::kManual};           // set by Stop, reset by Start
  std::atomic<int> max_connections_{kDefaultMaxConnections};
  std::atomic<int> max_opening_{0};  // 0: the connection limit
  // Written under registry_mutex_ beside live_list_, read anywhere.
  std::atomic<int> live_count_{0};
  std::atomic<int> opening_count_{0};
  std::atomic<int> established_count_{0};
  // Connection threads started and not yet done with this server; the destructor
  // waits for 0, so no thread can call into a destroyed server.
  std::atomic<int> active_threads_{0};
  // Set when active_threads_ reaches 0; shared, so the last thread can still set it
  // while the server it counted on is already going.
  const std::shared_ptr<Event> threads_ended_ = std::make_shared<Event>(Event::ResetMode::kManual);
  std::atomic<int> port_{-1};

  Mutex registry_mutex_;
  std::list<LiveConnection> live_list_ GUARDED_BY(registry_mutex_);  // newest first
  // The connection threads by connection number, and the numbers of those that ended.
  std::unordered_map<std::uint64_t, std::thread> threads_ GUARDED_BY(registry_mutex_);
  std::vector<std::uint64_t> ended_threads_ GUARDED_BY(registry_mutex_);
  CondVar registry_changed_;  // signalled with registry_mutex_ held
};

}  // namespace qel
