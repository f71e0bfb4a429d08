#include "clients/ClientListener.h"

#include "clients/ClientConnection.h"

namespace qel {

CClientListener::CClientListener() { SetMaxConnections(kMaxConnections); }

CClientListener::~CClientListener() { ShutDownAndWait(); }

int CClientListener::Start(int port) {
  if (const int result = Listen(port); result != 0) return result;
  return CTcpServer::Start();
}

std::unique_ptr<CTcpConnection> CClientListener::CreateConnection() {
  return std::make_unique<CClientConnection>();
}

}  // namespace qel
