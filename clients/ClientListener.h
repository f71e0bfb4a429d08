#pragma once

#include <atomic>
#include <chrono>
#include <memory>

#include "clients/ClientConnection.h"
#include "clients/TcpServer.h"

namespace qel {

// The point-of-sale listener: a CTcpServer on every local address with at most 200
// connections, running a CClientConnection on each accepted socket. Owned by the
// thread that starts and stops the interfaces; its destructor shuts the connections
// down and waits for all of them. The session limits may be changed from any thread;
// each connection takes them when it starts.
class CClientListener : public CTcpServer {
 public:
  static constexpr int kDefaultPort = 9000;
  static constexpr int kMaxConnections = 200;

  CClientListener();
  ~CClientListener() override;

  // Listen on the port, then start accepting: 0, or the first non-zero result.
  int Start(int port = kDefaultPort);

  void SetSessionLimits(const ClientSessionLimits& limits);

 protected:
  std::unique_ptr<CTcpConnection> CreateConnection() override;

 private:
  std::atomic<std::chrono::seconds::rep> idle_limit_{ClientSessionLimits{}.idle.count()};
  std::atomic<std::chrono::seconds::rep> drain_limit_{ClientSessionLimits{}.drain.count()};
};

}  // namespace qel
