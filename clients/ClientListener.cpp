#include "clients/ClientListener.h"

#include "clients/ClientConnection.h"

namespace qel {

CClientListener::CClientListener() { SetMaxConnections(kMaxConnections); }

CClientListener::~CClientListener() { ShutDownAndWait(); }

int CClientListener::Start(int port) {
  if (const int result = Listen(port); result != 0) return result;
  return CTcpServer::Start();
}

void CClientListener::SetSessionLimits(const ClientSessionLimits& limits) {
  idle_limit_.store(limits.idle.count());
  drain_limit_.store(limits.drain.count());
}

std::unique_ptr<CTcpConnection> CClientListener::CreateConnection() {
  return std::make_unique<CClientConnection>(ClientSessionLimits{std::chrono::seconds(idle_limit_.load()),
                                                                 std::chrono::seconds(drain_limit_.load())});
}

}  // namespace qel
