#pragma once

#include <memory>

#include "clients/ClientConnection.h"
#include "clients/TcpServer.h"
#include "platform/Mutex.h"

namespace qel {

// The point-of-sale listener: a CTcpServer on every local address with at most 200
// logged-in connections and at most 200 more still in their login exchange, running a
// CClientConnection on each admitted socket. Owned by the
// thread that starts and stops the interfaces; its destructor shuts the connections
// down and waits for all of them. The session limits may be changed from any thread;
// each connection takes them when it starts.
class CClientListener : public CTcpServer {
 public:
  static constexpr int kDefaultPort = 9000;
  static constexpr int kMaxConnections = 200;
  static constexpr int kMaxLoginConnections = 200;

  CClientListener();
  ~CClientListener() override;

  // Listen on the port, then start accepting: 0, or the first non-zero result.
  [[nodiscard]] int Start(int port = kDefaultPort);

  void SetSessionLimits(const ClientSessionLimits& limits) EXCLUDES(limits_mutex_);

 protected:
  std::unique_ptr<CTcpConnection> CreateConnection() override EXCLUDES(limits_mutex_);

 private:
  Mutex limits_mutex_;
  ClientSessionLimits limits_ GUARDED_BY(limits_mutex_);
};

}  // namespace qel
